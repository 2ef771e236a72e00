// Printing in the headless backend, driven by a print routine written the
// way the module writes one: the print dialog's answer (copies, collation,
// or cancel), the printer's metrics, every job recorded page by page with
// its text outs, and the abort procedure that pumps posted messages to the
// progress dialog and stops the job when its Cancel was pressed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/headless/test_toys.h"
#include "platform/ui/ui.h"

namespace zeb::ui {
namespace {

using toys::kCancel;
using toys::kProgressDialog;
using toys::kResources;
using toys::MessageLog;
using Page = std::vector<std::string>;
using Names = std::vector<std::string>;

// A global because neither procedure takes user data: ProgressProc sets it, KeepPrinting reads it
// and PrintPages resets it.
bool g_userAbort = false;
Window g_progress = 0;

std::intptr_t ProgressProc(Window dialog, const Message* message) {
  if (message->kind == MessageKind::Command && message->id == kCancel) {
    g_userAbort = true;
    DestroyWindow(dialog);
    // Zero tells KeepPrinting and PrintPages that the dialog is gone, so neither uses the dead
    // handle.
    g_progress = 0;
    return 1;
  }
  return 0;
}

// Runs at each EndPage and empties the queue without waiting. A Cancel ends the loop at once,
// leaving later messages queued, and the 0 returned stops the job.
int KeepPrinting(Context /*printer*/, int /*error*/) {
  QueuedMessage queued;
  while (!g_userAbort && PeekMessage(&queued)) {
    // The dialog gets the first look at each message; what it doesn't take is dispatched to its
    // window.
    if (g_progress == 0 || !IsDialogMessage(g_progress, queued)) DispatchMessage(queued);
  }
  return g_userAbort ? 0 : 1;
}

// Prints each copy of the pages, one text out per line; returns the pages
// printed, or -1 when the job failed.
int PrintPages(Window owner, const std::vector<Page>& pages) {
  PrintDialog dialog{.owner = owner};
  // Without an answer no printer context was made, so there is nothing to delete.
  if (!PrintDialogBox(dialog)) return 0;
  const Context printer = dialog.printer;
  const TextMetrics metrics = GetTextMetrics(printer);
  const int lineHeight = metrics.height + metrics.externalLeading;
  // A Cancel from an earlier run would otherwise stop this one at its first page.
  g_userAbort = false;
  g_progress = CreateDialog(kResources, kProgressDialog, owner, ProgressProc);
  SetAbortProc(printer, KeepPrinting);
  // Stays -1 when the document is refused, which also skips EndDoc below.
  int printed = -1;
  if (StartDoc(printer, "ZEB Mail message") >= 1) {
    printed = 0;
    // The routine repeats the pages itself, so each copy adds to the job's page list. All pages of
    // one copy come before the next, whatever collation was chosen.
    for (int copy = 0; copy < dialog.copies && printed >= 0; ++copy) {
      for (const Page& page : pages) {
        StartPage(printer);
        for (std::size_t line = 0; line < page.size(); ++line) {
          TextOut(printer, 0, static_cast<int>(line) * lineHeight, page[line]);
        }
        if (EndPage(printer) < 0) {
          // Breaks the inner loop here and fails the outer loop's condition, so no further copy
          // starts and EndDoc is not called on the stopped job.
          printed = -1;
          break;
        }
        ++printed;
      }
    }
    if (printed >= 0) EndDoc(printer);
  }
  // After a Cancel the dialog has already destroyed itself.
  if (g_progress != 0) DestroyWindow(g_progress);
  g_progress = 0;
  DeleteContext(printer);
  return printed;
}

std::intptr_t ToyProc(Window window, const Message* message) {
  toys::Log(window, message);
  return DefaultChildProc(window, message);
}

class PrintTest : public ::testing::Test {
 protected:
  PrintTest() {
    RegisterWindowClass({.name = "Reader", .proc = ToyProc});
    // Needs the class registered just above, so it can't be a member initializer as client_ is.
    owner_ = MdiCreate(client_, {.className = "Reader", .title = "Reader"});
  }

  HeadlessUi ui_;
  Window client_ = ui_.CreateMdiClient();
  Window owner_ = 0;
  MessageLog log_;
};

TEST_F(PrintTest, EachJobIsRecordedPageByPageWithItsCopies) {
  ui_.QueuePrintAnswer(2, false);
  ui_.SetPrinterMetrics({.charHeight = 40, .externalLeading = 5});
  // Two copies of two pages make 4.
  EXPECT_EQ(PrintPages(owner_, {{"From: sam", "To: lee"}, {"Bye."}}), 4);

  ASSERT_EQ(ui_.PrintJobs().size(), 1u);
  const PrintJob& job = ui_.PrintJobs()[0];
  EXPECT_EQ(job.name, "ZEB Mail message");
  EXPECT_EQ(job.copies, 2);
  EXPECT_FALSE(job.collate);
  EXPECT_EQ(job.state, PrintJobState::Ended);
  ASSERT_EQ(job.pages.size(), 4u);
  for (std::size_t copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE(copy);
    // Pages 0 and 2 open the two copies, pages 1 and 3 close them.
    const PrintedPage& first = job.pages[2 * copy];
    ASSERT_EQ(first.texts.size(), 2u);
    EXPECT_EQ(first.texts[0].text, "From: sam");
    EXPECT_EQ(first.texts[1].text, "To: lee");
    EXPECT_EQ(first.texts[1].x, 0);
    // The second line sits one line height down: 40 + 5 = 45.
    EXPECT_EQ(first.texts[1].y, 45);
    ASSERT_EQ(job.pages[2 * copy + 1].texts.size(), 1u);
    EXPECT_EQ(job.pages[2 * copy + 1].texts[0].text, "Bye.");
  }
  ASSERT_EQ(ui_.PrintDialogs().size(), 1u);
  EXPECT_EQ(ui_.PrintDialogs()[0].owner, owner_);
  EXPECT_TRUE(ui_.PrintDialogs()[0].answered);
  EXPECT_EQ(ui_.LiveContexts(), 0);
  EXPECT_TRUE(ui_.Unexpected().empty()) << ui_.TranscriptText();
}

TEST_F(PrintTest, PrinterReportsTheMetricsTheTestSet) {
  ui_.QueuePrintAnswer(1, true);
  ui_.QueuePrintAnswer(1, true);
  struct Case {
    PrinterMetrics set;
    TextMetrics text;
    int width, height;
  };
  const PrinterMetrics defaults;
  const Case cases[] = {
      {defaults, {50, 8, 25}, 2400, 3150},
      {{.charHeight = 12, .externalLeading = 2, .averageCharWidth = 7, .width = 600, .height = 800},
       {12, 2, 7},
       600,
       800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The loop takes one of the two queued answers per case, and the metrics are in place before
    // the printer is queried.
    ui_.SetPrinterMetrics(c.set);
    PrintDialog dialog{.owner = owner_};
    ASSERT_TRUE(PrintDialogBox(dialog));
    const TextMetrics metrics = GetTextMetrics(dialog.printer);
    EXPECT_EQ(metrics.height, c.text.height);
    EXPECT_EQ(metrics.externalLeading, c.text.externalLeading);
    EXPECT_EQ(metrics.averageCharWidth, c.text.averageCharWidth);
    EXPECT_EQ(DeviceWidth(dialog.printer), c.width);
    EXPECT_EQ(DeviceHeight(dialog.printer), c.height);
    DeleteContext(dialog.printer);
  }
}

TEST_F(PrintTest, CancelledOrUnansweredPrintDialogPrintsNothing) {
  ui_.QueuePrintCancel();
  EXPECT_EQ(PrintPages(owner_, {{"x"}}), 0);
  // A queued cancel is an expected outcome; only the second dialog, which finds the queue empty,
  // is reported.
  EXPECT_TRUE(ui_.Unexpected().empty());
  EXPECT_EQ(PrintPages(owner_, {{"x"}}), 0);
  EXPECT_EQ(ui_.Unexpected().size(), 1u);
  EXPECT_TRUE(ui_.PrintJobs().empty());
  ASSERT_EQ(ui_.PrintDialogs().size(), 2u);
  EXPECT_FALSE(ui_.PrintDialogs()[0].answered);
}

TEST_F(PrintTest, AbortProcedureStopsTheJobWhenCancelIsPressed) {
  ui_.QueuePrintAnswer(1, true);
  std::vector<int> pagesSeen;
  ui_.OnEndPage([&](int page) {
    pagesSeen.push_back(page);
    // Page 1's command isn't the progress dialog's, so KeepPrinting dispatches it and printing
    // goes on. Page 2's reaches ProgressProc and sets the abort flag.
    if (page == 1) ui_.PostCommand(owner_, 55);  // for the window: dispatched
    if (page == 2) ui_.PostCommand(ui_.FindDialog(kProgressDialog), kCancel);
  });
  EXPECT_EQ(PrintPages(owner_, {{"one"}, {"two"}, {"three"}}), -1);
  // EndPage fails on page 2, so page 3 is never begun.
  EXPECT_EQ(pagesSeen, (std::vector<int>{1, 2}));
  ASSERT_EQ(ui_.PrintJobs().size(), 1u);
  const PrintJob& job = ui_.PrintJobs()[0];
  EXPECT_EQ(job.state, PrintJobState::Stopped);
  // Page 2 was complete but is not kept, as the abort came before it was added.
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_EQ(job.pages[0].texts[0].text, "one");
  EXPECT_EQ(log_.Of(owner_).back(), "Command(55,0)");
  EXPECT_EQ(ui_.FindDialog(kProgressDialog), 0u);
  EXPECT_EQ(ui_.QueuedMessages(), 0u);
  EXPECT_NE(ui_.TranscriptText().find("stopped by its abort procedure at page 2"),
            std::string::npos)
      << ui_.TranscriptText();
}

TEST_F(PrintTest, RefusedDocumentStartsNoJob) {
  ui_.QueuePrintAnswer(1, true);
  ui_.QueuePrintAnswer(1, true);
  ui_.RefuseNextDoc();
  EXPECT_EQ(PrintPages(owner_, {{"x"}}), -1);
  EXPECT_TRUE(ui_.PrintJobs().empty());
  // The refusal was used up by the first attempt, and that attempt left no job behind.
  EXPECT_EQ(PrintPages(owner_, {{"x"}}), 1);
  EXPECT_EQ(ui_.PrintJobs().size(), 1u);
}

TEST_F(PrintTest, DocumentCallsOutOfOrderFailAndADeletedPrinterStopsItsJob) {
  ui_.QueuePrintAnswer(1, true);
  PrintDialog dialog{.owner = owner_};
  ASSERT_TRUE(PrintDialogBox(dialog));
  const Context printer = dialog.printer;
  const Context screen = BeginPaint(owner_);
  // A window's context is no printer, so no job is created and the next document is still number
  // 1.
  EXPECT_LT(StartDoc(screen, "not a printer"), 1);
  EndPaint(owner_, screen);
  EXPECT_LT(StartPage(printer), 0);  // no document yet
  EXPECT_EQ(StartDoc(printer, "first"), 1);
  // The first document is still open; the failed call leaves it untouched.
  EXPECT_LT(StartDoc(printer, "second"), 1);
  EXPECT_LT(EndPage(printer), 0);  // no page yet
  EXPECT_EQ(StartPage(printer), 1);
  TextOut(printer, 3, 4, "kept");
  EXPECT_EQ(EndPage(printer), 1);
  DeleteContext(printer);
  // The handle is unknown after the deletion, so the job can't be ended any more.
  EXPECT_LT(EndDoc(printer), 0);
  ASSERT_EQ(ui_.PrintJobs().size(), 1u);
  EXPECT_EQ(ui_.PrintJobs()[0].state, PrintJobState::Stopped);
  // Stopping the job keeps the page that was finished before.
  ASSERT_EQ(ui_.PrintJobs()[0].pages.size(), 1u);
  EXPECT_EQ(ui_.PrintJobs()[0].pages[0].texts[0].x, 3);
}

}  // namespace
}  // namespace zeb::ui
