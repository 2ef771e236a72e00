// The headless backend's printing: the print dialog answered from the
// test's queue, printer contexts with the test's metrics, and every job
// recorded page by page with its text outs. At each EndPage the test's hook
// runs (it may post messages), then the job's abort procedure, which pumps
// the queue through PeekMessage and stops the job by returning 0.
#include <string>
#include <utility>

#include "platform/ui/headless/headless_state.h"
#include "platform/ui/headless/headless_ui.h"

namespace zeb::ui {

using headless::ContextData;
using headless::ContextKind;
using headless::State;

namespace {

// Unknown handles and contexts of other kinds both give null, so callers have one failure to
// check. The pointer dies when the context is erased; look it up again after running a hook or
// procedure.
ContextData* FindPrinter(State& state, Context context) {
  ContextData* found = state.FindContext(context);
  return found != nullptr && found->kind == ContextKind::Printer ? found : nullptr;
}

// The printer's open job, or null.
PrintJob* OpenJob(State& state, const ContextData& printer) {
  // -1 stands for no document: none started yet, or the last one ended or was aborted.
  if (printer.job < 0) return nullptr;
  // Points into a vector that StartDoc grows, so it must not be held while other code may start a
  // job.
  PrintJob& job = state.printJobs[printer.job];
  return job.state == PrintJobState::Started ? &job : nullptr;
}

std::string JobName(const PrintJob& job) {
  return "print job '" + job.name + "'";
}

}  // namespace

// Answers are used up in the order queued, one per dialog.
void HeadlessUi::QueuePrintAnswer(int copies, bool collate) {
  state_->printAnswers.emplace_back(std::make_pair(copies, collate));
}

void HeadlessUi::QueuePrintCancel() {
  // An empty optional is a cancel the test asked for, unlike an empty queue, which counts as
  // unexpected.
  state_->printAnswers.emplace_back(std::nullopt);
}

const std::vector<PrintDialogRecord>& HeadlessUi::PrintDialogs() const {
  return state_->printDialogs;
}

void HeadlessUi::SetPrinterMetrics(const PrinterMetrics& metrics) {
  // One set of metrics serves all printer contexts and is read at each query, so a change also
  // reaches contexts already open.
  state_->printerMetrics = metrics;
}

const std::vector<PrintJob>& HeadlessUi::PrintJobs() const {
  // This is the live list: a reference to one of its jobs may dangle once another document starts.
  return state_->printJobs;
}

void HeadlessUi::OnEndPage(std::function<void(int page)> hook) {
  state_->endPageHook = std::move(hook);
}

void HeadlessUi::RefuseNextDoc() {
  state_->refuseNextDoc = true;
}

bool HeadlessUi::PrintDialogBox(PrintDialog& dialog) {
  // Starts with what the caller asked for. An answer overwrites copies and collate, while a
  // cancelled dialog keeps the requested values in its record.
  PrintDialogRecord record{.owner = dialog.owner,
                           .pageRange = dialog.pageRange,
                           .copies = dialog.copies,
                           .collate = dialog.collate};
  if (state_->printAnswers.empty()) {
    state_->NoteUnexpected("print dialog with no answer queued: cancelled");
    state_->printDialogs.push_back(record);
    return false;
  }
  // A copy, because pop_front destroys the queued element.
  const auto answer = state_->printAnswers.front();
  state_->printAnswers.pop_front();
  if (!answer) {
    state_->Note("print dialog cancelled");
    state_->printDialogs.push_back(record);
    return false;
  }
  record.answered = true;
  record.copies = answer->first;
  record.collate = answer->second;
  state_->printDialogs.push_back(record);
  // The caller owns this context and has to delete it. It carries the answer's copies and
  // collation so that StartDoc can enter them in the job.
  dialog.printer = state_->AddContext(ContextData{.kind = ContextKind::Printer,
                                                  .pen = state_->stock.blackPen,
                                                  .brush = state_->stock.whiteBrush,
                                                  .font = state_->stock.systemFont,
                                                  .copies = answer->first,
                                                  .collate = answer->second});
  dialog.copies = answer->first;
  dialog.collate = answer->second;
  state_->Note("print dialog: " + std::to_string(answer->first) + " copies, " +
               (answer->second ? "collated" : "not collated"));
  return true;
}

TextMetrics HeadlessUi::GetTextMetrics(Context context) {
  const ContextData* found = state_->FindContext(context);
  if (found == nullptr) return TextMetrics{};
  // A printer reports the test's metrics whatever font is selected; other contexts go by their
  // font.
  if (found->kind == ContextKind::Printer) {
    const PrinterMetrics& printer = state_->printerMetrics;
    return TextMetrics{printer.charHeight, printer.externalLeading, printer.averageCharWidth};
  }
  const FontMetrics font = state_->MetricsOf(found->font);
  return TextMetrics{font.height, font.externalLeading, font.averageCharWidth};
}

int HeadlessUi::DeviceWidth(Context context) {
  const ContextData* found = state_->FindContext(context);
  if (found == nullptr) return 0;
  if (found->kind == ContextKind::Printer) return state_->printerMetrics.width;
  const auto* window = state_->Find(found->window);
  // A context whose window can't be found has no extent and reports 0.
  return window == nullptr ? 0 : state_->ClientRect(*window).width();
}

int HeadlessUi::DeviceHeight(Context context) {
  const ContextData* found = state_->FindContext(context);
  if (found == nullptr) return 0;
  if (found->kind == ContextKind::Printer) return state_->printerMetrics.height;
  const auto* window = state_->Find(found->window);
  return window == nullptr ? 0 : state_->ClientRect(*window).height();
}

void HeadlessUi::SetAbortProc(Context context, AbortProc proc) {
  // Kept with the context, not the job, so it can be set before StartDoc and holds for later
  // documents too. Contexts other than printers are ignored.
  if (ContextData* printer = FindPrinter(*state_, context)) printer->abortProc = proc;
}

// Returns the job's place in the list counted from 1, so the first job gives 1, or -1 on failure.
// One printer can have only one document open.
int HeadlessUi::StartDoc(Context context, const char* name) {
  ContextData* printer = FindPrinter(*state_, context);
  if (printer == nullptr || OpenJob(*state_, *printer) != nullptr) return -1;
  PrintJob job{
      .name = name == nullptr ? "" : name, .copies = printer->copies, .collate = printer->collate};
  if (state_->refuseNextDoc) {
    // The refusal works once. A call that fails the check above returns earlier and doesn't use it
    // up.
    state_->refuseNextDoc = false;
    state_->Note(JobName(job) + " refused");
    return -1;
  }
  state_->Note(JobName(job) + " started");
  // The size before the push is the index the new job will get.
  printer->job = static_cast<int>(state_->printJobs.size());
  state_->printJobs.push_back(std::move(job));
  return printer->job + 1;
}

int HeadlessUi::StartPage(Context context) {
  ContextData* printer = FindPrinter(*state_, context);
  // Pages don't nest: a second StartPage before EndPage fails and leaves the open page as it was.
  if (printer == nullptr || OpenJob(*state_, *printer) == nullptr || printer->inPage) return -1;
  printer->inPage = true;
  printer->page = PrintedPage{};
  return 1;
}

int HeadlessUi::EndPage(Context context) {
  ContextData* printer = FindPrinter(*state_, context);
  if (printer == nullptr || OpenJob(*state_, *printer) == nullptr || !printer->inPage) return -1;
  // The hook and the abort procedure below may delete this context or start other jobs, so all
  // that is needed afterwards is taken out first and printer is not used again.
  const int jobIndex = printer->job;
  PrintedPage page = std::move(printer->page);
  printer->inPage = false;
  const AbortProc abortProc = printer->abortProc;
  // Pages are counted from 1, and the current one isn't in the list yet: with two finished pages
  // this is 3.
  const int pageNumber = static_cast<int>(state_->printJobs[jobIndex].pages.size()) + 1;

  // Has to come before the abort procedure, which can then find the messages the hook posted.
  if (state_->endPageHook) state_->endPageHook(pageNumber);
  const bool goOn = abortProc == nullptr || abortProc(context, 0) != 0;
  // Fetched by index only now, since a job started in the meantime may have moved the list.
  PrintJob& job = state_->printJobs[jobIndex];
  // The job may have been closed from inside the calls, for instance by deleting the printer. The
  // page is then dropped.
  if (job.state != PrintJobState::Started) return -1;
  if (!goOn) {
    job.state = PrintJobState::Stopped;
    // The context may be gone by now, so it is looked up afresh before its job is detached.
    if (ContextData* still = FindPrinter(*state_, context)) still->job = -1;
    state_->Note(JobName(job) + " stopped by its abort procedure at page " +
                 std::to_string(pageNumber));
    return -1;
  }
  // Added only after the abort procedure agreed, so a job stopped at page 2 holds one page.
  job.pages.push_back(std::move(page));
  return 1;
}

int HeadlessUi::EndDoc(Context context) {
  ContextData* printer = FindPrinter(*state_, context);
  if (printer == nullptr) return -1;
  PrintJob* job = OpenJob(*state_, *printer);
  if (job == nullptr) return -1;
  job->state = PrintJobState::Ended;
  printer->job = -1;
  // A page still open at this point is discarded and not counted in the note.
  printer->inPage = false;
  state_->Note(JobName(*job) + " ended with " + std::to_string(job->pages.size()) + " pages");
  return 1;
}

void HeadlessUi::DeleteContext(Context context) {
  ContextData* found = state_->FindContext(context);
  if (found == nullptr) return;
  if (found->kind == ContextKind::Printer) {
    // Must run before the erase, as the context holds the only link to its open job. Pages already
    // finished stay in the record.
    if (PrintJob* job = OpenJob(*state_, *found)) {
      job->state = PrintJobState::Stopped;
      state_->Note(JobName(*job) + " stopped: its printer context was deleted");
    }
  }
  state_->contexts.erase(context);
}

}  // namespace zeb::ui
