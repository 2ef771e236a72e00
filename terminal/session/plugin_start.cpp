// Starting and ending the terminal module (PLUGINIT, PLUGDESTROY).
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/terminal/exlib.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "terminal/session/local_store.h"
#include "terminal/session/session_steps.h"
#include "terminal/session/terminal_session.h"
#include "terminal/session/transfers.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

TerminalSession g_session;

// The directory of this module's file, with its trailing separator.
void FindModuleDir(TerminalSession& s) {
  char path[255] = {};
  if (!ModuleFileName(reinterpret_cast<const void*>(&FindModuleDir), path, sizeof path)) return;
  const std::string_view full = FieldText(path);
  const std::size_t cut = full.find_last_of("/\\");
  CopyText(s.moduleDir,
           cut == std::string_view::npos ? std::string_view() : full.substr(0, cut + 1));
}

void SaveActiveCaption(TerminalSession& s) {
  const ui::Window active = ui::MdiGetActive(s.mdiClient, nullptr);
  CopyText(s.savedCaption, active == 0 ? std::string() : ui::GetText(active));
}

void PrepareFileDialog(TerminalSession& s) {
  s.fileDialog = ui::FileDialog{};
  s.fileDialog.owner = s.mdiClient;
  s.fileDialog.filterName = "All Files(*.*)";
  s.fileDialog.filterPattern = "*.*";
  s.fileDialog.filterIndex = 1;
  s.fileDialog.flags = ui::kFileOverwritePrompt | ui::kFileHideReadOnly | ui::kFileNoChangeDir;
}

// The signature switch in exzeb.ini: a missing key is written as "NO".
void ReadSignatureSwitch(TerminalSession& s) {
  char value[25];
  ProfileReadText("ZEB", "Signature", "z", value, sizeof value, "exzeb.ini");
  if (EqualsNoCase(FieldText(value), "z")) ProfileWriteText("ZEB", "Signature", "NO", "exzeb.ini");
  s.signatureOn = EqualsNoCase(FieldText(value), "yes") ? 1 : 0;
}

// The reader's view in exzeb.ini: "No" gives the literal partial view,
// reply and detach; a missing key is written as "Yes" for the caller to
// find.
void ReadDecodedViewSwitch(TerminalSession& s) {
  char value[25];
  ProfileReadText("ZEB", "DecodedView", "z", value, sizeof value, "exzeb.ini");
  if (EqualsNoCase(FieldText(value), "z"))
    ProfileWriteText("ZEB", "DecodedView", "Yes", "exzeb.ini");
  s.decodedView = EqualsNoCase(FieldText(value), "no") ? 0 : 1;
}

}  // namespace

TerminalSession& Session() {
  return g_session;
}

std::int16_t StartTerminal(std::uint32_t session) {
  TerminalSession& s = g_session;
  s = TerminalSession{};
  s.folderFile = s.messageFile = s.attachFile = kNoFile;
  s.session = session;
  s.state = TerminalState::Idle;
  // The module's texts are UTF-8 (platform/text/utf8.h says how its files
  // and postings keep the Windows set where it suffices).
  ui::SetCodePage(ui::CodePage::Utf8);
  s.fullHeaders = 0;
  s.deletionsPending = 0;
  FindModuleDir(s);
  s.fixedFont = ui::StockFixedFont();
  s.mdiClient = static_cast<ui::Window>(reinterpret_cast<std::uintptr_t>(ExGetMdiClient(session)));
  SaveActiveCaption(s);
  CopyText(s.caption, "ZEB Mail");
  s.messageBuffer = static_cast<char*>(std::calloc(kMessageBufferSize, 1));
  s.recordCount = 0;
  s.spinnerIndex = 0;
  PrepareFileDialog(s);
  RegisterWindowClasses();
  ReadSignatureSwitch(s);
  ReadDecodedViewSwitch(s);
  s.state = TerminalState::Opening;
  return 1;
}

// A transfer the session's end cuts off leaves whole records and no part of
// a message; a compaction that waited for it runs now.
std::int16_t EndTerminal() {
  TerminalSession& s = g_session;
  std::free(s.messageBuffer);
  s.messageBuffer = nullptr;
  EndFolderTransfer(true);
  EndMessageTransfer(false);
  RunDeferredCompaction();
  CloseFile(s.attachFile);
  ui::SetCodePage(ui::CodePage::Windows1252);
  return UnregisterWindowClasses();
}

}  // namespace zeb::terminal
