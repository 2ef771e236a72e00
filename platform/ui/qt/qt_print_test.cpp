// The Qt backend's printing, into real PDF files in a temporary directory:
// a job of three pages comes out with three pages, an abort procedure that
// says stop leaves no output, a refused document is refused, and the print
// dialog, when shown, can be cancelled.
#include <QFile>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/qt/qt_test_support.h"

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::ui::qt::toys {
namespace {

int g_abortCalls = 0;
int g_stopAtCall = 0;  // 0: never stop

int CountingAbortProc(Context /*context*/, int error) {
  EXPECT_EQ(error, 0);
  ++g_abortCalls;
  QueuedMessage queued;
  while (PeekMessage(&queued)) {
    if (!IsDialogMessage(0, queued)) DispatchMessage(queued);
  }
  return g_abortCalls == g_stopAtCall ? 0 : 1;
}

bool g_cancelled = false;

// Keeps the program usable while it prints; stops once Cancel was pressed.
int CancellableAbortProc(Context /*context*/, int /*error*/) {
  QueuedMessage queued;
  while (PeekMessage(&queued)) {
    if (!IsDialogMessage(0, queued)) DispatchMessage(queued);
  }
  return g_cancelled ? 0 : 1;
}

// The page count a PDF's page tree states.
int PdfPages(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromLatin1(file.readAll());
  const QRegularExpression pages(QStringLiteral("/Type\\s*/Pages\\b[^>]*?/Count\\s+(\\d+)"),
                                 QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = pages.match(text);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

class PrintTest : public QtUiTest {
 protected:
  void SetUp() override {
    QtUiTest::SetUp();
    pdf_ = QString::fromStdString(dir_ + "/job.pdf");
    ui_->SetPrintToPdf(pdf_);
    g_abortCalls = 0;
    g_stopAtCall = 0;
    g_cancelled = false;
  }

  Context Printer() {
    PrintDialog dialog{.owner = OpenToy()};
    EXPECT_TRUE(PrintDialogBox(dialog));
    EXPECT_NE(dialog.printer, 0u);
    return dialog.printer;
  }

  // Prints `pages` pages of two lines each; returns EndDoc's answer, or the
  // first failing call's.
  int PrintPages(Context printer, int pages) {
    const TextMetrics metrics = GetTextMetrics(printer);
    if (StartDoc(printer, "ZEB Mail") < 1) return -100;
    for (int page = 0; page < pages; ++page) {
      if (StartPage(printer) <= 0) return -200;
      TextOut(printer, 0, 0, "From: someone@example.org");
      TextOut(printer, 0, metrics.height + metrics.externalLeading, "Page text");
      if (EndPage(printer) < 0) {
        EndDoc(printer);
        return -300;
      }
    }
    return EndDoc(printer);
  }

  zeb::testing::TempDir scratch_;
  std::string dir_ = scratch_.path();
  QString pdf_;
};

TEST_F(PrintTest, AJobComesOutWithItsPagesAndNoBlankOneAfter) {
  const Context printer = Printer();
  const TextMetrics metrics = GetTextMetrics(printer);
  EXPECT_GT(metrics.height, 0);
  EXPECT_GE(metrics.externalLeading, 0);
  EXPECT_GT(metrics.averageCharWidth, 0);
  EXPECT_GT(DeviceWidth(printer), 20 * metrics.averageCharWidth);
  EXPECT_GT(DeviceHeight(printer), DeviceWidth(printer));  // a portrait page
  SetAbortProc(printer, &CountingAbortProc);
  EXPECT_EQ(PrintPages(printer, 3), 1);
  EXPECT_EQ(g_abortCalls, 3);
  DeleteContext(printer);
  ASSERT_TRUE(QFile::exists(pdf_));
  EXPECT_EQ(PdfPages(pdf_), 3);
}

// Read back with poppler's pdftotext: the texts are in the PDF as their
// characters, not as boxes or mojibake.
TEST_F(PrintTest, InUtf8APrintedPageCarriesCyrillicAndCjkText) {
  const ScopedCodePage utf8(CodePage::Utf8);
  const Context printer = Printer();
  const TextMetrics metrics = GetTextMetrics(printer);
  const char* const lines[] = {"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440",
                               "\u4F60\u597D\uFF0C\u4E16\u754C",
                               "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"};
  ASSERT_GE(StartDoc(printer, "\u041F\u0438\u0441\u044C\u043C\u043E"), 1);
  ASSERT_EQ(StartPage(printer), 1);
  int y = 0;
  for (const char* line : lines) {
    TextOut(printer, 0, y, line);
    y += metrics.height + metrics.externalLeading;
  }
  ASSERT_EQ(EndPage(printer), 1);
  ASSERT_EQ(EndDoc(printer), 1);
  DeleteContext(printer);
  const zeb::testing::CommandResult text =
      zeb::testing::RunCommand("/usr/bin/pdftotext", {pdf_.toStdString(), "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const char* line : lines) EXPECT_NE(text.out.find(line), std::string::npos) << text.out;
}

TEST_F(PrintTest, AStopFromTheAbortProcedureEndsTheJobWithoutOutput) {
  const Context printer = Printer();
  SetAbortProc(printer, &CountingAbortProc);
  g_stopAtCall = 2;
  EXPECT_EQ(PrintPages(printer, 3), -300);
  EXPECT_EQ(g_abortCalls, 2);
  EXPECT_EQ(EndPage(printer), -1);
  EXPECT_EQ(EndDoc(printer), -1);
  EXPECT_FALSE(QFile::exists(pdf_));
  // The same context takes a new job.
  g_stopAtCall = 0;
  EXPECT_EQ(PrintPages(printer, 1), 1);
  DeleteContext(printer);
  EXPECT_EQ(PdfPages(pdf_), 1);
}

TEST_F(PrintTest, ACancelPressedWhilePrintingStopsTheJob) {
  const Context printer = Printer();
  const Window progress = CreateDialog(kResources, kDialog, 0, &ToyDialogProc);
  ASSERT_NE(progress, 0u);
  g_hook = [progress](Window window, const Message& message) -> std::optional<std::intptr_t> {
    if (window != progress || message.kind != MessageKind::Command || message.id != kCancel) {
      return std::nullopt;
    }
    g_cancelled = true;
    return 1;
  };
  // The person presses Cancel once the job is under way.
  QTimer::singleShot(0, [this, progress] {
    QTest::mouseClick(Widget(GetControl(progress, kCancel)), Qt::LeftButton);
  });
  SetAbortProc(printer, &CancellableAbortProc);
  EXPECT_EQ(PrintPages(printer, 5), -300);
  EXPECT_TRUE(g_cancelled);
  DestroyWindow(progress);
  DeleteContext(printer);
  EXPECT_FALSE(QFile::exists(pdf_));
}

TEST_F(PrintTest, ADocumentThatCannotBeWrittenIsRefused) {
  ui_->SetPrintToPdf(QString::fromStdString(dir_ + "/no/such/dir/job.pdf"));
  const Context printer = Printer();
  EXPECT_EQ(StartDoc(printer, "ZEB Mail"), -1);
  EXPECT_EQ(StartPage(printer), -1);
  EXPECT_EQ(EndPage(printer), -1);
  EXPECT_EQ(EndDoc(printer), -1);
  DeleteContext(printer);
}

TEST_F(PrintTest, DeletingThePrinterWithAJobOpenStopsIt) {
  const Context printer = Printer();
  ASSERT_GE(StartDoc(printer, "ZEB Mail"), 1);
  EXPECT_EQ(StartDoc(printer, "again"), -1);  // one job at a time
  StartPage(printer);
  TextOut(printer, 0, 0, "half a page");
  DeleteContext(printer);
  EXPECT_FALSE(QFile::exists(pdf_));
  EXPECT_EQ(EndDoc(printer), -1);
}

TEST_F(PrintTest, CopiesAndCollationComeBackAndTheDialogCanBeCancelled) {
  PrintDialog preset{.copies = 3, .collate = false};
  ASSERT_TRUE(PrintDialogBox(preset));
  EXPECT_EQ(preset.copies, 3);
  EXPECT_FALSE(preset.collate);
  DeleteContext(preset.printer);

  ui_->SetPrintToPdf(QString());
  bool shown = false;
  WhenModal([&shown](QWidget* widget) {
    shown = qobject_cast<QPrintDialog*>(widget) != nullptr;
    QTest::keyClick(widget, Qt::Key_Escape);
  });
  PrintDialog asked{.owner = OpenToy()};
  EXPECT_FALSE(PrintDialogBox(asked));
  EXPECT_TRUE(shown);
  EXPECT_EQ(asked.printer, 0u);
}

}  // namespace
}  // namespace zeb::ui::qt::toys
