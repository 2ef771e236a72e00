// Printing from the terminal's windows on the headless backend's printer:
// the page geometry from the printer's metrics, copies with and without
// collation, tabs, long and empty lines, the job's name, and the ways a
// job ends early — a cancel in the "Printing..." dialog, a refused start,
// a page end that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using ui::PrintJob;
using ui::PrintJobState;
using ui::Window;

// These are control ids within their windows, except kPrintingDialog, which is the id FindDialog
// looks a dialog up by; kCancel is a button inside that dialog.
constexpr int kEditSignature = 306;
constexpr int kPrint = 316;
constexpr int kText = 1;
constexpr int kPrintingDialog = 3;
constexpr int kCancel = 2;

// 60 lines of H = 60 pixels a page, W = 96 characters a line.
constexpr ui::PrinterMetrics kSixtyLines{
    .charHeight = 50, .externalLeading = 10, .averageCharWidth = 25, .width = 2400, .height = 3600};

// The last line gets no newline, so Lines(130) is exactly 130 lines, not 131 with an empty one at
// the end.
std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + (i < count ? "\n" : "");
  return text;
}

class PrintingTest : public ::testing::Test {
 protected:
  // The editor is opened through the option window's button. A failed ASSERT here makes googletest
  // skip the test body, so each test can rely on editor_ being a real window.
  void SetUp() override {
    site_.server().WriteRegister(100);
    site_.Open();
    site_.ui().SetPrinterMetrics(kSixtyLines);
    ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kEditSignature));
    editor_ = site_.ui().FindWindow("Signature");
    ASSERT_NE(editor_, 0u);
    ui::SetText(ui::GetControl(editor_, kText), "");
  }

  // Types the text into the editor and prints it with the dialog's answer.
  const PrintJob* Print(const std::string& text, int copies = 1, bool collate = true) {
    ui::SetText(ui::GetControl(editor_, kText), "");
    site_.ui().Type(editor_, kText, text);
    // The answer has to be queued before the press: the whole job runs inside PressButton, and its
    // result is read straight after it with no Run in between.
    site_.ui().QueuePrintAnswer(copies, collate);
    site_.ui().PressButton(editor_, kPrint);
    // The last job in the list is returned, whichever call made it, so a print that starts no job
    // yields null only if no earlier job exists. Read the result before printing again, since it
    // points into the ui's own list.
    return site_.ui().PrintJobs().empty() ? nullptr : &site_.ui().PrintJobs().back();
  }

  // The first text of each page: which page of the document it is.
  static std::vector<std::string> FirstLines(const PrintJob& job) {
    std::vector<std::string> firsts;
    // A page without texts adds an empty string, so the result keeps one entry per page and its
    // order can be compared with the page order.
    for (const auto& page : job.pages) firsts.push_back(page.texts.empty() ? "" : page.texts[0].text);
    return firsts;
  }

  bool DialogGoneAndEditorUsable() {
    return site_.ui().FindDialog(kPrintingDialog) == 0 && ui::IsWindowEnabled(editor_);
  }

  testing::LinkedSite site_;
  Window editor_ = 0;
};

// At 60 lines a page, 130 lines split into 60, 60 and 10. The last line of a full page starts at y
// = 59 * 60 = 3540 and, being 60 high, ends exactly at the page height of 3600.
TEST_F(PrintingTest, LinesFillPagesOfPLinesAtYOfLTimesH) {
  const PrintJob* job = Print(Lines(130));
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->pages.size(), 3u);
  EXPECT_EQ(job->pages[0].texts.size(), 60u);
  EXPECT_EQ(job->pages[1].texts.size(), 60u);
  EXPECT_EQ(job->pages[2].texts.size(), 10u);
  EXPECT_EQ(job->pages[1].texts[0].text, "line 61");
  EXPECT_EQ(job->pages[1].texts[59].y, 59 * 60);
  EXPECT_EQ(job->pages[2].texts[9].text, "line 130");
  EXPECT_EQ(job->state, PrintJobState::Ended);
  EXPECT_TRUE(DialogGoneAndEditorUsable());
}

// Two copies of a three-page document make six pages in a single job. Collated, the sequence 1, 2,
// 3 runs twice; otherwise each page comes out twice before the next one.
TEST_F(PrintingTest, CopiesAreCollatedOrEachPageRepeated) {
  const PrintJob* collated = Print(Lines(130), 2, true);
  ASSERT_NE(collated, nullptr);
  EXPECT_EQ(FirstLines(*collated), (std::vector<std::string>{"line 1", "line 61", "line 121",
                                                             "line 1", "line 61", "line 121"}));
  const PrintJob* grouped = Print(Lines(130), 2, false);
  ASSERT_NE(grouped, nullptr);
  EXPECT_EQ(FirstLines(*grouped), (std::vector<std::string>{"line 1", "line 1", "line 61",
                                                            "line 61", "line 121", "line 121"}));
}

TEST_F(PrintingTest, TabsLongLinesAndEmptyLinesAsOnPaper) {
  const std::string longLine(120, 'L');
  // Five lines go in: the indented one, 120 letters, "after", an empty one and "last". The two
  // tabs become 18 spaces in all, and the long line loses its last 24 letters. Since it is not
  // wrapped, "after" stays on line index 2, at y = 120.
  const PrintJob* job = Print("\t\tindented\n" + longLine + "\nafter\n\nlast");
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->pages.size(), 1u);
  const auto& texts = job->pages[0].texts;
  ASSERT_EQ(texts.size(), 4u) << "the empty line prints nothing";
  EXPECT_EQ(texts[0].text, std::string(18, ' ') + "indented");
  EXPECT_EQ(texts[1].text, std::string(96, 'L')) << "cut at W, never wrapped";
  EXPECT_EQ(texts[2].text, "after");
  EXPECT_EQ(texts[2].y, 2 * 60);
  EXPECT_EQ(texts[3].y, 4 * 60) << "the empty line kept its place";
}

TEST_F(PrintingTest, TheJobIsNamedAfterTheCaptionCutTo39) {
  ui::SetText(editor_, std::string(50, 'c'));
  const PrintJob* job = Print("x");
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->name, std::string(39, 'c'));
}

TEST_F(PrintingTest, ACancelStopsTheJobAndTheWindowIsUsableAtOnce) {
  // The callback runs while Print is still inside PressButton, so it must be installed first. An
  // ASSERT that fails in the lambda leaves only the lambda, not the test.
  site_.ui().OnEndPage([&](int page) {
    if (page != 1) return;
    const Window dialog = site_.ui().FindDialog(kPrintingDialog);
    ASSERT_NE(dialog, 0u);
    EXPECT_FALSE(ui::IsWindowEnabled(editor_)) << "disabled while printing";
    site_.ui().PressButton(dialog, kCancel);
    EXPECT_TRUE(ui::IsWindowEnabled(editor_)) << "usable at once";
  });
  const PrintJob* job = Print(Lines(130));
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->pages.size(), 0u) << "the page being ended when Cancel came is not printed";
  EXPECT_NE(job->state, PrintJobState::Started);
  EXPECT_TRUE(DialogGoneAndEditorUsable());
}

TEST_F(PrintingTest, ACancelWaitingInTheQueueIsSeenByTheAbortProcedure) {
  site_.ui().OnEndPage([&](int page) {
    // Unlike PressButton in the test above, PostCommand only leaves the cancel in the queue, so
    // the job has to pick it up itself while printing. Page 1 is already out by then; page 2,
    // being ended, is not counted.
    if (page == 2) site_.ui().PostCommand(site_.ui().FindDialog(kPrintingDialog), kCancel);
  });
  const PrintJob* job = Print(Lines(130));
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->pages.size(), 1u) << "no page after the cancel";
  EXPECT_TRUE(DialogGoneAndEditorUsable());
}

TEST_F(PrintingTest, ARefusedStartPrintsNothingAndGivesTheWindowBack) {
  site_.ui().RefuseNextDoc();
  // The number of jobs is compared instead of Print's result, because Print would hand back an
  // older job if there were one.
  const std::size_t jobs = site_.ui().PrintJobs().size();
  Print(Lines(3));
  EXPECT_EQ(site_.ui().PrintJobs().size(), jobs);
  EXPECT_TRUE(DialogGoneAndEditorUsable());
}

TEST_F(PrintingTest, ACancelledPrintDialogPrintsNothing) {
  // Print cannot be used here, as it always queues an accepting answer for the dialog.
  site_.ui().Type(editor_, kText, "x");
  site_.ui().QueuePrintCancel();
  site_.ui().PressButton(editor_, kPrint);
  EXPECT_TRUE(site_.ui().PrintJobs().empty());
  EXPECT_TRUE(ui::IsWindowEnabled(editor_));
}

}  // namespace
}  // namespace zeb
