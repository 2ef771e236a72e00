// What the terminal's session code asks of its windows: the classes, the
// option window that ends the opening exchange, the reader, the outcome
// dialogs, the attachment upload, and the close at unload.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeb::terminal {

// Registers the six window classes in order and fills their creation
// records; false when one could not be registered.
bool RegisterWindowClasses();
// Unregisters them in the same order; the result of the last.
std::int16_t UnregisterWindowClasses();

// Opens the option window, maximised when the active MDI child is.
void OpenOptionWindow();
// A close request to the option window when it exists (module unload): it
// closes every window without asking.
void CloseOptionWindow();

// Shows the record's message in the reader; 0 when its file cannot be opened.
std::int16_t ShowMessage(std::uint16_t record);
// Fills the open composer as a reply to the record's message; 0 (and the
// composer left as it was) when its file cannot be opened.
std::int16_t FillReply(std::uint16_t record);

// The confirmation dialog with confirmText, owned by the MDI client.
void ShowConfirmation();
// The message box for a refused fetch: "Not enough balance", with what the
// message costs and the caller's balance when the server's refusal names
// them (proto/fetch_outcome.h).
void ShowFetchRefusal(std::string_view text);
// A refused NetID change: the rule it broke, when the server's answer names
// it (proto/netid_outcome.h), in a message box; else the confirmation
// dialog with "Your UserID could NOT be changed".
void ShowNetIdRefusal(std::string_view reason, std::string_view netId);
// The reader closes when it waits for the refused message and shows none:
// it was opened for that message alone.
void CloseReaderLeftEmpty(std::string_view messageName);
// The message box for a refused posting: the sentence for the reason the
// server's PostEnd answer names (proto/post_outcome.h); "Not enough
// balance" for the balance, which an answer without a text means.
void ShowPostingRefusal(std::string_view reason);

// The next piece of the attachment being uploaded, or the end of the posting
// (each AttachNext; an AttachNext while no upload runs is ignored).
void SendNextChunk(std::uint32_t session);
// The server's answer to a posting (PostEnd): an upload whose end went out
// is over, and the caller may post again.
void EndUpload();

}  // namespace zeb::terminal
