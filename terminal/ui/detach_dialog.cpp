// The attachments dialog of the reader; see detach_dialog.h.
#include "terminal/ui/detach_dialog.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "mail/attachment_files.h"
#include "mail/decoded_view.h"
#include "mail/mail_message.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "resources/zebterm_resources.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

// The message the open dialog is about; the dialog is modal, so one at most.
const mail::Message* g_message = nullptr;

// An empty path is no folder, so a remembered folder that was never set fails here. stat follows
// links, so a link to a directory counts as one.
bool IsFolder(const std::string& path) {
  struct stat status;
  return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string AttachmentLine(const mail::Attachment& attachment) {
  return FormatString("%d  %s  (%s, %s)", attachment.number, attachment.name.c_str(),
                      attachment.type.c_str(), mail::SizeText(attachment.size).c_str());
}

ui::Window Item(ui::Window dialog, int id) {
  return ui::GetControl(dialog, id);
}

// Runs on InitDialog and reads g_message, which DetachAttachments sets before it opens the dialog.
void Fill(ui::Window dialog) {
  const ui::Window list = Item(dialog, kControlDetachList);
  for (const mail::Attachment& attachment : g_message->reading().attachments) {
    const int line = ui::ListAdd(list, AttachmentLine(attachment));
    // The line carries the attachment's own number, so SaveChosen needs neither the line's text
    // nor its position to know what to save.
    ui::ListSetItemData(list, line, attachment.number);
  }
  // There is a first line to select, since DetachAttachments opens no dialog for a message without
  // attachments.
  ui::ListSetSelection(list, 0);
  ui::SetText(Item(dialog, kControlDetachFolder), DetachFolder());
  ui::SetFocus(list);
}

void Tell(ui::Window dialog, const std::string& text) {
  ui::MessageBox(dialog, text.c_str(), Session().caption, ui::MessageBoxStyle::Ok);
}

void Browse(ui::Window dialog) {
  ui::FolderDialog chooser;
  chooser.owner = dialog;
  chooser.title = "Save attached files into";
  CopyText(chooser.folder, ui::GetText(Item(dialog, kControlDetachFolder)));
  if (ui::BrowseForFolder(chooser)) {
    ui::SetText(Item(dialog, kControlDetachFolder), FieldText(chooser.folder));
  }
}

// Saves the attachments numbered into the dialog's folder; false when the
// folder is not one.
bool Save(ui::Window dialog, const std::vector<int>& numbers) {
  const std::string folder = ui::GetText(Item(dialog, kControlDetachFolder));
  // The field can hold any text, so it is checked before anything is remembered or written. The
  // false result keeps the dialog open in SaveAll, so another folder can be given.
  if (!IsFolder(folder)) {
    Tell(dialog,
         FormatString("The folder %s does not exist. Please choose another one.", folder.c_str()));
    return false;
  }
  // Remembered before the files are written, so the choice is kept even if none of them can be
  // saved.
  ProfileWriteText("ZEB", kDetachFolderKey, folder.c_str(), "exzeb.ini");
  std::string saved;
  std::string failed;
  for (const int number : numbers) {
    // Each file succeeds or fails by itself: an empty path marks a failure, and the loop goes on
    // to the next number.
    const mail::SavedFile file = mail::SaveAttachment(*g_message, number, folder);
    if (file.path.empty()) {
      failed += "\n" + file.error;
    } else {
      // Keeps what follows the last slash, so "/tmp/a.pdf" gives "a.pdf". Without a slash, npos +
      // 1 wraps to 0 and the whole path stays.
      saved += "\n" + file.path.substr(file.path.rfind('/') + 1);
    }
  }
  std::string text;
  if (!saved.empty()) text = "Saved in " + folder + ":\n" + saved;
  // The empty line between the two parts is added only when something was saved as well. One
  // operand must be a std::string, because two character pointers cannot be added.
  if (!failed.empty()) text += (text.empty() ? "" : "\n\n") + std::string("Not saved:\n") + failed;
  Tell(dialog, text);
  // True means the folder was accepted, not that every file was saved; the box has already named
  // the failures.
  return true;
}

void SaveChosen(ui::Window dialog) {
  const ui::Window list = Item(dialog, kControlDetachList);
  const int line = ui::ListGetSelection(list);
  if (line < 0) {
    Tell(dialog, "Please choose a file in the list first.");
    return;
  }
  // The result is not used, as the dialog stays open either way.
  Save(dialog, {static_cast<int>(ui::ListGetItemData(list, line))});
}

void SaveAll(ui::Window dialog) {
  std::vector<int> numbers;
  for (const mail::Attachment& attachment : g_message->reading().attachments) {
    numbers.push_back(attachment.number);
  }
  if (Save(dialog, numbers)) ui::EndDialog(dialog, 1);
}

bool OnCommand(ui::Window dialog, const ui::Message& message) {
  switch (message.id) {
    case kControlDetachList:
      if (message.notification == ui::kListDoubleClick) SaveChosen(dialog);
      return true;
    case kControlBrowse:
      Browse(dialog);
      return true;
    case kControlSaveAll:
      SaveAll(dialog);
      return true;
    case kControlSaveOne:
      SaveChosen(dialog);
      return true;
    case kControlCancel:
      ui::EndDialog(dialog, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

// The remembered folder is tested again each time, because it may have been removed since the last
// save.
std::string DetachFolder() {
  char remembered[1024] = {};
  ProfileReadText("ZEB", kDetachFolderKey, "", remembered, sizeof remembered, "exzeb.ini");
  if (IsFolder(remembered)) return remembered;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return ".";
  const std::string downloads = std::string(home) + "/Downloads";
  return IsFolder(downloads) ? downloads : std::string(home);
}

void DetachAttachments(const std::string& messagePath) {
  const std::optional<mail::Message> message = mail::Message::FromFile(messagePath);
  if (!message) return;
  if (message->reading().attachments.empty()) {
    ui::MessageBox(HandleOf(kMailReadWindow), "This mail has no attached files.", Session().caption,
                   ui::MessageBoxStyle::Ok);
    return;
  }
  // Points into the local message above, which outlives the modal dialog; it is cleared once
  // DialogBox returns, before that message goes.
  g_message = &*message;
  ui::DialogBox(kResources, kDialogDetach, HandleOf(kMailReadWindow), &DETACHDLGPROC);
  g_message = nullptr;
}

}  // namespace zeb::terminal

using namespace zeb::terminal;

// Returns 1 for a message it handled and 0 for any other. The close box ends the dialog with 0, as
// Cancel does, while SaveAll ends it with 1; DetachAttachments ignores the difference.
extern "C" std::intptr_t DETACHDLGPROC(std::uint32_t dialog, const zeb::ui::Message* message) {
  switch (message->kind) {
    case zeb::ui::MessageKind::InitDialog:
      Fill(dialog);
      return 1;
    case zeb::ui::MessageKind::Command:
      return OnCommand(dialog, *message) ? 1 : 0;
    case zeb::ui::MessageKind::Close:
      zeb::ui::EndDialog(dialog, 0);
      return 1;
    default:
      return 0;
  }
}
