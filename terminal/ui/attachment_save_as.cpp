// The read window's detach command: attachment extraction on the message
// file of the local store, each part offered in the Save As dialog of the
// session's fileDialog with the name the message proposes. A cancelled
// dialog ends the extraction; nothing else is shown.
#include <optional>
#include <string>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "terminal/session/local_store.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/attachment_extraction.h"

namespace zeb::terminal {
namespace {

std::optional<std::string> AskSaveAs(const std::string& proposedName) {
  ui::FileDialog& dialog = Session().fileDialog;
  dialog.title = "Save As";
  dialog.filterName = "All Files(*.*)";
  dialog.filterPattern = "*.*";
  dialog.filterIndex = 1;
  dialog.flags = ui::kFileOverwritePrompt | ui::kFileHideReadOnly | ui::kFileNoChangeDir;
  CopyText(dialog.file, proposedName);
  if (!ui::GetSaveFileName(dialog)) return std::nullopt;
  return std::string(FieldText(dialog.file));
}

// The message file of a name from the folder index; none for a name that
// is not a plain file name.
std::optional<std::string> MessageFile(const char* messageName) {
  if (messageName == nullptr || !IsPlainFileName(messageName)) return std::nullopt;
  return MessagePathOf(messageName);
}

}  // namespace

void ExtractMime(const char* messageName) {
  if (const std::optional<std::string> path = MessageFile(messageName)) {
    ExtractMimeParts(path->c_str(), AskSaveAs);
  }
}

void ExtractUuencoded(const char* messageName) {
  if (const std::optional<std::string> path = MessageFile(messageName)) {
    ExtractUuencodedFile(path->c_str(), AskSaveAs);
  }
}

}  // namespace zeb::terminal
