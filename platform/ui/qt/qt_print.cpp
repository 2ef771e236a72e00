// The Qt backend's printing and message pump.
//
// PrintDialogBox shows a QPrintDialog over a fresh QPrinter (or, when the
// host preset a PDF file, prints there without asking) and hands back a
// printer context with the copies and collation chosen; the printer itself
// is then set to one copy, because the module prints each copy. StartDoc
// begins a QPainter on the printer (the first page with it) and returns the
// job number, or -1 when refused. StartPage after an ended page moves to a
// new sheet, so a document ends without a blank page. At each EndPage the
// abort procedure runs once (error 0) — it may pump messages — and a 0 from
// it stops the job: EndPage returns -1, the partial output is discarded and
// EndDoc returns -1. Deleting a printer context with its job open stops the
// job too.
//
// PeekMessage lets Qt process what is pending once and reports no message:
// Qt delivers the events to the windows itself, so other windows stay usable
// while a long job runs.
#include <QAbstractPrintDialog>
#include <QCoreApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

#include "platform/ui/qt/qt_backend.h"

namespace zeb::ui::qt {

bool QtBackend::PrintDialogBox(PrintDialog& dialog) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setCopyCount(std::max(1, dialog.copies));
  printer->setCollateCopies(dialog.collate);
  if (!printToPdf_.isEmpty()) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(printToPdf_);
  } else {
    QPrintDialog printDialog(printer.get(), DialogParent(dialog.owner));
    printDialog.setOption(QAbstractPrintDialog::PrintPageRange, dialog.pageRange);
    printDialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    if (printDialog.exec() != QDialog::Accepted) return false;
  }
  dialog.copies = std::max(1, printer->copyCount());
  dialog.collate = printer->collateCopies();
  printer->setCopyCount(1);
  auto data = std::make_unique<ContextData>();
  data->type = ContextType::Printer;
  data->printer = std::move(printer);
  dialog.printer = AddContext(std::move(data));
  return true;
}

ContextData* QtBackend::FindPrinter(Context context) {
  ContextData* data = FindContext(context);
  return data != nullptr && data->type == ContextType::Printer ? data : nullptr;
}

void QtBackend::SetAbortProc(Context context, AbortProc proc) {
  ContextData* data = FindPrinter(context);
  if (data != nullptr) data->abortProc = proc;
}

int QtBackend::StartDoc(Context context, const char* name) {
  ContextData* data = FindPrinter(context);
  if (data == nullptr || data->docOpen) return -1;
  data->printer->setDocName(ToQt(name != nullptr ? name : ""));
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(data->printer.get())) return -1;
  data->owned = std::move(painter);
  data->docOpen = true;
  data->pageOpen = false;
  data->pagesEnded = 0;
  return ++jobs_;
}

int QtBackend::StartPage(Context context) {
  ContextData* data = FindPrinter(context);
  if (data == nullptr || !data->docOpen) return -1;
  return PainterOf(*data) != nullptr ? 1 : -1;
}

int QtBackend::EndPage(Context context) {
  ContextData* data = FindPrinter(context);
  if (data == nullptr || !data->docOpen) return -1;
  const AbortProc abortProc = data->abortProc;
  if (abortProc != nullptr) {
    const int goOn = abortProc(context, 0);
    data = FindPrinter(context);  // the procedure pumps messages
    if (data == nullptr || !data->docOpen) return -1;
    if (goOn == 0) {
      StopJob(*data);
      return -1;
    }
  }
  if (!data->pageOpen && PainterOf(*data) == nullptr) return -1;  // an empty page still counts
  data->pageOpen = false;
  ++data->pagesEnded;
  return 1;
}

int QtBackend::EndDoc(Context context) {
  ContextData* data = FindPrinter(context);
  if (data == nullptr || !data->docOpen) return -1;
  data->docOpen = false;
  const bool ended = data->owned->end();
  data->owned.reset();
  return ended ? 1 : -1;
}

void QtBackend::StopJob(ContextData& context) {
  context.docOpen = false;
  context.printer->abort();
  if (context.owned != nullptr) context.owned->end();
  context.owned.reset();
  if (context.printer->outputFormat() == QPrinter::PdfFormat &&
      !context.printer->outputFileName().isEmpty()) {
    QFile::remove(context.printer->outputFileName());
  }
}

bool QtBackend::PeekMessage(QueuedMessage* /*queued*/) {
  QCoreApplication::processEvents();
  return false;
}

bool QtBackend::IsDialogMessage(Window dialog, const QueuedMessage& queued) {
  const WindowEntry* entry = Find(dialog);
  if (entry == nullptr || entry->type != WindowType::Dialog) return false;
  if (queued.window != dialog && GetParent(queued.window) != dialog) return false;
  Send(dialog, queued.message);
  return true;
}

void QtBackend::DispatchMessage(const QueuedMessage& queued) {
  Send(queued.window, queued.message);
}

}  // namespace zeb::ui::qt
