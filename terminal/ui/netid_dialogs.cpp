// The NetID dialogs and the confirmation dialog.
//
//   dialog 1 "UserID Editor"  the address and NetID, "Do you want to change
//                             your UserID?": Yes ends with 1, No with 0
//   dialog 2 "Userid Editor"  old NetID (read-only), new NetID: OK keeps at
//                             most 19 characters in newNetId and ends with 1
//   dialog 5 "Confirmation"   shows confirmText; OK ends it
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

constexpr int kYes = 1;  // also OK
constexpr int kNo = 2;   // also Cancel and Escape
constexpr std::size_t kNewNetIdLength = 19;

void SetItem(ui::Window dialog, int id, std::string_view text) {
  ui::SetText(ui::GetControl(dialog, id), text);
}

}  // namespace

void ShowConfirmation() {
  ui::DialogBox(kResources, 5, Session().mdiClient, &CONFIRMDLGPROC);
}

}  // namespace zeb::terminal

using namespace zeb::terminal;
using zeb::ui::MessageKind;

extern "C" std::intptr_t NETIDDLGPROC(std::uint32_t dialog, const zeb::ui::Message* message) {
  switch (message->kind) {
    case MessageKind::InitDialog:
      SetItem(dialog, 3, zeb::FieldText(Session().mailAddress));
      SetItem(dialog, 4, zeb::FieldText(Session().netId));
      return 1;
    case MessageKind::Command:
      if (message->id == kYes || message->id == kNo) {
        zeb::ui::EndDialog(dialog, message->id == kYes ? 1 : 0);
        return 1;
      }
      return 0;
    case MessageKind::Close:  // the close box answers No
      zeb::ui::EndDialog(dialog, 0);
      return 1;
    default:
      return 0;
  }
}

extern "C" std::intptr_t NEWNETIDDLGPROC(std::uint32_t dialog, const zeb::ui::Message* message) {
  switch (message->kind) {
    case MessageKind::InitDialog:
      SetItem(dialog, 101, zeb::FieldText(Session().netId));
      return 1;
    case MessageKind::Command:
      if (message->id == kYes) {
        const std::string typed = zeb::ui::GetText(zeb::ui::GetControl(dialog, 102));
        zeb::CopyText(Session().newNetId, std::string_view(typed).substr(0, kNewNetIdLength));
        zeb::ui::EndDialog(dialog, 1);
        return 1;
      }
      if (message->id == kNo) {
        zeb::ui::EndDialog(dialog, 0);
        return 1;
      }
      return 0;
    case MessageKind::Close:  // the close box cancels
      zeb::ui::EndDialog(dialog, 0);
      return 1;
    default:
      return 0;
  }
}

extern "C" std::intptr_t CONFIRMDLGPROC(std::uint32_t dialog, const zeb::ui::Message* message) {
  switch (message->kind) {
    case MessageKind::InitDialog:
      SetItem(dialog, 201, zeb::FieldText(Session().confirmText));
      return 1;
    case MessageKind::Command:
      if (message->id == kYes || message->id == kNo) {
        zeb::ui::EndDialog(dialog, 0);
        return 1;
      }
      return 0;
    case MessageKind::Close:  // the close box is OK
      zeb::ui::EndDialog(dialog, 0);
      return 1;
    default:
      return 0;
  }
}
