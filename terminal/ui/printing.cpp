// Printing a multi-line edit field; see printing.h.
#include "terminal/ui/printing.h"

#include <algorithm>
#include <string>

#include "resources/zebterm_resources.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

constexpr int kPrintingDialog = 3;
constexpr std::size_t kLineBuffer = 511;
constexpr std::size_t kDocumentName = 39;
constexpr int kTabBlanks = 9;

struct PageGeometry {
  int lineHeight = 0;    // H
  int lineWidth = 0;     // W, in characters
  int linesPerPage = 0;  // P
};

PageGeometry GeometryOf(ui::Context printer) {
  const ui::TextMetrics metrics = ui::GetTextMetrics(printer);
  PageGeometry page;
  page.lineHeight = metrics.height + metrics.externalLeading;
  if (metrics.averageCharWidth > 0) page.lineWidth = ui::DeviceWidth(printer) / metrics.averageCharWidth;
  if (page.lineHeight > 0) page.linesPerPage = ui::DeviceHeight(printer) / page.lineHeight;
  return page;
}

// Line n of the field as it goes on paper: at most W characters, each tab
// then nine blanks, all of it within the 511-character line buffer.
std::string PrintedLine(ui::Window field, int n, const PageGeometry& page) {
  const std::string line = ui::EditGetLine(field, n);
  const std::size_t taken =
      std::min({line.size(), static_cast<std::size_t>(page.lineWidth), kLineBuffer});
  std::string printed;
  for (std::size_t i = 0; i < taken && printed.size() < kLineBuffer; ++i) {
    if (line[i] == '\t') {
      printed.append(kTabBlanks, ' ');
    } else {
      printed += line[i];
    }
  }
  if (printed.size() > kLineBuffer) printed.resize(kLineBuffer);
  return printed;
}

// One page; false when its end failed (the job stops, undocumented).
bool PrintPage(ui::Context printer, ui::Window field, int pageIndex, int lines,
               const PageGeometry& page) {
  if (ui::StartPage(printer) < 0) return false;
  for (int l = 0; l < page.linesPerPage; ++l) {
    const int n = pageIndex * page.linesPerPage + l;
    if (n >= lines) break;
    const std::string text = PrintedLine(field, n, page);
    if (!text.empty()) ui::TextOut(printer, 0, l * page.lineHeight, text);
  }
  return ui::EndPage(printer) >= 0;
}

// Every page and copy in the order collation asks for; false when a page
// end failed. A cancel stops it after the page that was printing.
bool PrintDocument(ui::Context printer, ui::Window field, int lines, const PageGeometry& page,
                   int copies, bool collate) {
  const int pages = (lines + page.linesPerPage - 1) / page.linesPerPage;
  const int outer = collate ? copies : pages;
  const int inner = collate ? pages : copies;
  for (int i = 0; i < outer; ++i) {
    for (int j = 0; j < inner; ++j) {
      if (!PrintPage(printer, field, collate ? j : i, lines, page)) return false;
      if (Session().printAborted) return true;
    }
  }
  return true;
}

}  // namespace

std::int16_t PrintEditText(ui::Window owner, ui::Window field) {
  TerminalSession& s = Session();
  ui::PrintDialog dialog{.owner = owner, .copies = 1, .collate = true, .pageRange = false};
  if (!ui::PrintDialogBox(dialog)) return 1;
  const ui::Context printer = dialog.printer;
  const int lines = ui::EditLineCount(field);
  const PageGeometry page = GeometryOf(printer);
  // A printer that reports no room for a line prints nothing.
  if (lines == 0 || page.lineWidth <= 0 || page.linesPerPage <= 0) {
    ui::DeleteContext(printer);
    return lines == 0 ? 1 : 0;
  }

  ui::EnableWindow(owner, false);
  s.printAborted = 0;
  s.printDialog = ui::CreateDialog(kResources, kPrintingDialog, owner, &PRINTDLGPROC);
  ui::SetAbortProc(printer, &ABORTPROC);

  std::string name = ui::GetText(owner);
  if (name.size() > kDocumentName) name.resize(kDocumentName);
  bool failed = ui::StartDoc(printer, name.c_str()) < 1;
  if (!failed) {
    failed = !PrintDocument(printer, field, lines, page, std::max(1, dialog.copies),
                            dialog.collate);
    if (!failed) ui::EndDoc(printer);
  }
  const bool cancelled = s.printAborted != 0;
  if (!cancelled) {
    ui::EnableWindow(owner, true);
    ui::DestroyWindow(s.printDialog);
    s.printDialog = 0;
  }
  ui::DeleteContext(printer);
  return failed || cancelled ? 0 : 1;
}

}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t PRINTDLGPROC(std::uint32_t dialog, const zeb::ui::Message* message) {
  if (message->kind != zeb::ui::MessageKind::Command) return 0;
  TerminalSession& s = Session();
  s.printAborted = 1;
  zeb::ui::EnableWindow(zeb::ui::GetParent(dialog), true);
  zeb::ui::DestroyWindow(dialog);
  s.printDialog = 0;
  return 1;
}

extern "C" int ABORTPROC(std::uint32_t, int) {
  TerminalSession& s = Session();
  zeb::ui::QueuedMessage queued;
  while (!s.printAborted && zeb::ui::PeekMessage(&queued)) {
    if (s.printDialog != 0 && zeb::ui::IsDialogMessage(s.printDialog, queued)) continue;
    zeb::ui::DispatchMessage(queued);
  }
  return s.printAborted ? 0 : 1;
}
