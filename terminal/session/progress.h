// Talking to the server and to the caller: every packet the terminal sends
// is built in the session's one outgoing packet and handed to the host; the
// progress display turns through eight texts, one per chunk received or
// sent, and ends by showing the caption the active window had when the
// module started; a notice is a message box with the module's caption.
//
// The display turns once per step, but the status line is told at most a
// few dozen times a second: a burst of up to kSpinBurst texts is shown as
// it comes, after that one text every 1/kSpinRate second, and the texts in
// between are skipped. The position moves on all the same, so the display
// goes on from where it would have been; a text left unshown is shown by
// the next host step that may show one (ShowHiddenSpin), and the display's
// end always shows.
#pragma once

#include <cstdint>
#include <string_view>

#include "proto/commands.h"

namespace zeb::terminal {

// Sends code, value and text (6 + its length) with the given session value.
void SendPacketAs(std::uint32_t session, proto::Command code, std::uint16_t value,
                  std::string_view text = {});
// The same with the session value kept from PLUGINIT (window procedures).
void SendPacket(proto::Command code, std::uint16_t value, std::string_view text = {});

inline constexpr int kSpinBurst = 48;  // texts shown at once before the rate holds
inline constexpr int kSpinRate = 16;   // texts a second after a burst

// The next progress text: "|", "/", "--", "\", "--", "/", "--", "\".
void SpinStep();
// Shows the progress text a SpinStep skipped, once the allowance lets it
// (PLUGPROCESS).
void ShowHiddenSpin();
// Ends the progress display.
void EndProgress();
void ShowStatus(const char* text);
// A message box "ZEB Mail" with an OK button, owned by the MDI client.
void ShowNotice(const char* text);

}  // namespace zeb::terminal
