// What the caller reads when the server refuses a fetch or a NetID change:
// the refusal's reason, as the server's answer names it, in a message box
// "ZEB Mail". An answer without a reason (an older server) shows what the
// terminal always showed: "Not enough balance" for a fetch, the
// confirmation dialog's "Your UserID could NOT be changed" for a NetID.
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/text.h"
#include "proto/fetch_outcome.h"
#include "proto/netid_outcome.h"
#include "terminal/session/progress.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

std::string Units(std::int32_t n) {
  return FormatString("%ld unit%s", static_cast<long>(n), n == 1 || n == -1 ? "" : "s");
}

// Why the server refused the NetID, after "Your UserID could NOT be changed: ".
std::string NetIdReason(proto::NetIdRefusal refusal, const std::string& netId) {
  using proto::NetIdRefusal;
  switch (refusal) {
    case NetIdRefusal::Empty:
      return "no new UserID was typed.";
    case NetIdRefusal::TooLong:
      return "a UserID may hold at most 20 characters.";
    case NetIdRefusal::Characters:
      return FormatString(
          "%s holds a character a UserID may not have. A UserID holds only "
          "letters, digits, '_' and '-'.",
          netId.c_str());
    case NetIdRefusal::AnotherAddress:
      return FormatString(
          "%s reads as the address of another caller (a number, or \"zeb\" and "
          "a number).",
          netId.c_str());
    case NetIdRefusal::Taken:
      return FormatString("another caller has the UserID %s.", netId.c_str());
    case NetIdRefusal::Same:
      return FormatString("%s is your UserID already.", netId.c_str());
    case NetIdRefusal::Busy:
      return "the server is busy with its list of UserIDs. Please try again in a moment.";
    case NetIdRefusal::Failed:
      break;
  }
  return "the server could not store it. Please try again later, or ask the sysop.";
}

}  // namespace

void ShowFetchRefusal(std::string_view text) {
  const std::optional<proto::FetchRefusal> refusal = proto::FetchRefusalOf(text);
  if (!refusal) {
    ShowNotice("Not enough balance");
    return;
  }
  ShowNotice(FormatString("Not enough balance: this mail costs %s and your balance is %ld.",
                          Units(refusal->cost).c_str(), static_cast<long>(refusal->balance))
                 .c_str());
}

void ShowNetIdRefusal(std::string_view reason, std::string_view netId) {
  const std::optional<proto::NetIdRefusal> refusal = proto::NetIdRefusalNamed(reason);
  TerminalSession& s = Session();
  if (!refusal) {
    char posting[sizeof s.confirmText];
    CopyText(posting, FieldText(s.confirmText));
    CopyText(s.confirmText, "Your UserID could NOT be changed");
    ShowConfirmation();
    CopyText(s.confirmText, FieldText(posting));
    return;
  }
  ShowNotice(
      ("Your UserID could NOT be changed: " + NetIdReason(*refusal, std::string(netId))).c_str());
}

}  // namespace zeb::terminal
