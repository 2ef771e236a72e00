// The windows' new parts on the Qt window layer (offscreen), as a caller
// sees them: both real modules linked in one process; the composer's paper
// clip and the attached file named in its band, over the band's gray and
// clear of the logo; the mark of a message that brought files in the mail
// list; the question before a mail is lost, a Yes/No box whose default is
// No; and Tab walking the address dialog from its Name field. Screenshots
// go to the build's artifacts.
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/resources.h"
#include "resources/zebterm_resources.h"
#include "terminal/ui/command_ids.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using namespace terminal::commands;
using namespace terminal::controls;

// The event loop run, and the windows closed meanwhile deleted.
void Settle() {
  // Several rounds, because handling one event can post others.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // processEvents() leaves deferred deletions alone, so they are sent explicitly. Without this a
  // closed window could still be in the area's list and be found by Titled().
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the action on the modal widget once it is up, from within the nested
// event loop that shows it.
void WhenModal(std::function<void(QWidget*)> action) {
  // Call this before the click that opens the modal widget: that click does not return until the
  // widget is closed, so the action has to come from a timer. If no modal widget appears, the
  // timer keeps running and acts on the next one that does.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    // Stopped before the action, which may run events itself; a further tick would otherwise start
    // it again on the same widget.
    timer->stop();
    timer->deleteLater();
    action(modal);
  });
  timer->start();
}

// How many pixels of the button are not those of the bitmap.
int PixelsUnlikeFace(QPushButton* button, int bitmapId) {
  const ui::Picture* face = ui::FindBitmap(terminal::kResources, bitmapId);
  // -1 cannot be mistaken for a match, which is 0.
  if (face == nullptr) return -1;
  const QImage shown = button->grab().toImage();
  int unlike = 0;
  // Compares the area of the bitmap from the button's top left corner, so the button must be at
  // least as large as its face.
  for (int y = 0; y < face->height; ++y) {
    for (int x = 0; x < face->width; ++x) {
      // The mask drops the alpha byte of the grabbed pixel, since the palette holds plain RGB.
      // Each difference adds 1.
      unlike += (shown.pixel(x, y) & 0xFFFFFF) != face->palette[face->pixels[y * face->width + x]];
    }
  }
  return unlike;
}

// A mail of two parts, a text and a named PDF; the second is what earns the line its mark in the
// list.
constexpr char kWithFiles[] =
    "From: Bob Stone <bob@example.org>\nTo: zeb00042@mybbs.example\n"
    "Subject: The minutes\nMIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
    "--b\nContent-Type: text/plain\n\nThe minutes are attached.\n"
    "--b\nContent-Type: application/pdf; name=\"minutes.pdf\"\n"
    "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--b--\n";

class WindowsQtTest : public ::testing::Test {
 protected:
  // Relies on the order of the members: area_ exists before ui_ takes its address, and ui_ before
  // site_ asks for its MDI client. They are destroyed the other way round.
  WindowsQtTest() : ui_(&area_), site_(42, ui_.MdiClient()) {
    area_.resize(900, 620);
    area_.show();
    site_.server().WriteRegister(100);
    // Saving a screenshot does not create its directory.
    std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);
  }

  // The title must match exactly; nullptr means that no such window is open.
  QMdiSubWindow* Titled(const QString& title) {
    for (QMdiSubWindow* sub : area_.subWindowList()) {
      if (sub->windowTitle() == title) return sub;
    }
    return nullptr;
  }
  QWidget* Field(QMdiSubWindow* window, int id) {
    // From the Qt widget to the layer's window, to the control with this id, and back to the Qt
    // widget that shows it.
    return ui_.WidgetOf(ui::GetControl(ui_.WindowOf(window->widget()), id));
  }
  QPushButton* Button(QMdiSubWindow* window, int id) {
    return qobject_cast<QPushButton*>(Field(window, id));
  }
  void Click(QMdiSubWindow* window, int id) {
    // These ASSERTs leave only Click, not the test that called it.
    ASSERT_NE(window, nullptr);
    QPushButton* button = Button(window, id);
    ASSERT_NE(button, nullptr) << id;
    // Returns only after a modal widget opened by the click has closed. Run() then lets the two
    // modules finish their exchange, and Settle() brings the widgets up to date.
    button->click();
    site_.Run();
    Settle();
  }
  // Gives nullptr when a step on the way failed, so callers check the result first.
  QMdiSubWindow* OpenComposer() {
    site_.Open();
    Settle();
    Click(Titled("ZEB Mail"), kOpenFolder);
    Click(Titled("Internet E-Mail Folder"), kCompose);
    return Titled("Internet E-Mail Composer");
  }

  QMdiArea area_;
  ui::QtUi ui_;
  testing::LinkedSite site_;
  testing::TempDir files_;
};

TEST_F(WindowsQtTest, TheComposersBandNamesTheFileThePaperClipAttached) {
  QMdiSubWindow* composer = OpenComposer();
  ASSERT_NE(composer, nullptr);
  composer->showMaximized();
  Settle();
  QPushButton* clip = Button(composer, kAttach);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(PixelsUnlikeFace(clip, terminal::kFaceAttach.normal), 0) << "the paper clip's face";
  EXPECT_EQ(clip->toolTip(), "Attach a file (Alt+A)");
  EXPECT_EQ(clip->geometry(), QRect(77, 3, 36, 36)) << "right of post and close";

  const std::string path = files_ / "report.pdf";
  // 12 * 1024 bytes, which the band must show as 12 KB.
  testing::WriteBytes(path, std::vector<std::uint8_t>(12 * 1024, 0x25));
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Get File to be attached");
    dialog->selectFile(QString::fromStdString(path));
    // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
  Click(composer, kAttach);

  auto* line = qobject_cast<QLabel*>(Field(composer, kAttachmentLine));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "Attached: report.pdf (12 KB)");
  EXPECT_TRUE(line->isVisible());
  const int width = composer->widget()->width();
  EXPECT_EQ(line->geometry().left(), 121);
  // right() is the last column inside the rectangle. The logo begins at width - 55, so the last
  // free column is width - 56.
  EXPECT_LE(line->geometry().right(), width - 40 - 15 - 1) << "clear of the logo";
  EXPECT_LE(line->sizeHint().width(), line->width()) << "the whole name shows";
  const QImage shown = composer->widget()->grab().toImage();
  // A point near the right end of the line, beyond the text, where only the background shows.
  EXPECT_EQ(shown.pixel(line->geometry().right() - 2, 14) & 0xFFFFFF, 0xC0C0C0u)
      << "the band's gray shows around the text";
  EXPECT_TRUE(
      composer->widget()->grab().save(QString(ZEB_TEST_ARTIFACTS) + "/composer_attachment.png"));

  area_.activateWindow();  // back from the file dialog
  // The key press below needs an active window for the focus and the shortcut to work.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&area_));
  Field(composer, kBody)->setFocus();
  QTest::keyClick(Field(composer, kBody), Qt::Key_R, Qt::AltModifier);
  Settle();
  EXPECT_EQ(line->text(), "") << "Alt+R takes the file off";
}

TEST_F(WindowsQtTest, TheMailListMarksAMessageThatBroughtFiles) {
  ASSERT_EQ(site_.server().DeliverMail("zeb00042", kWithFiles), 0);
  ASSERT_EQ(site_.server().DeliverMail(
                "zeb00042", "From: Ann Lee <ann@example.org>\nSubject: Lunch\n\nAt noon?\n"),
            0);
  site_.Open();
  Settle();
  Click(Titled("ZEB Mail"), kOpenFolder);
  QMdiSubWindow* list = Titled("Internet E-Mail Folder");
  ASSERT_NE(list, nullptr);
  auto* lines = list->widget()->findChild<QListWidget*>();
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->count(), 2);
  lines->setCurrentRow(0);
  Click(list, kRead);
  // With the reader open, Next shows the second message in it, so both have been read. Their lines
  // therefore start with a space instead of N, and the reader's title becomes "2 of 2".
  Click(list, kNext);
  Settle();
  EXPECT_EQ(lines->item(0)->text(), "  @ Bob Stone  The minutes");
  EXPECT_EQ(lines->item(1)->text(), "  Ann Lee  Lunch");
  Click(Titled("Internet e-mail: 2 of 2"), kClose);
  EXPECT_TRUE(list->widget()->grab().save(QString(ZEB_TEST_ARTIFACTS) + "/mail_list_marks.png"));
}

TEST_F(WindowsQtTest, TheQuestionBeforeAMailIsLostDefaultsToNo) {
  QMdiSubWindow* composer = OpenComposer();
  ASSERT_NE(composer, nullptr);
  auto* body = qobject_cast<QPlainTextEdit*>(Field(composer, kBody));
  ASSERT_NE(body, nullptr);
  QTest::keyClicks(body, "Dear Carl,");
  Settle();

  // A composer that ignored the click would also still be open; this flag shows that the question
  // was really put.
  bool asked = false;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    asked = true;
    EXPECT_EQ(box->text(), "Close the composer and lose this mail?");
    EXPECT_EQ(box->windowTitle(), "ZEB Mail");
    ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
    ASSERT_NE(box->button(QMessageBox::No), nullptr);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    box->grab().save(QString(ZEB_TEST_ARTIFACTS) + "/composer_question.png");
    QTest::keyClick(box, Qt::Key_Return);  // the default: No
  });
  Click(composer, kClose);
  EXPECT_TRUE(asked);
  // Compares the pointer, so a new composer under the same title would not pass.
  ASSERT_EQ(Titled("Internet E-Mail Composer"), composer) << "No keeps the composer";
  EXPECT_EQ(body->toPlainText(), "Dear Carl,");

  // The No above settled only that one attempt: closing again asks again, and this time Yes closes
  // the composer.
  WhenModal([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
  });
  Click(composer, kClose);
  EXPECT_EQ(Titled("Internet E-Mail Composer"), nullptr);
}

TEST_F(WindowsQtTest, TabWalksTheAddressDialogFromItsNameField) {
  site_.Open();
  Settle();
  Click(Titled("ZEB Mail"), kEditAddressBook);
  QMdiSubWindow* book = Titled("E-Mail Address Book");
  ASSERT_NE(book, nullptr);
  const int entries = book->widget()->findChild<QListWidget*>()->count();
  std::vector<QString> walked;
  bool endedByReturn = false;
  WhenModal([&](QWidget* dialog) {
    const auto fields = dialog->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2);
    // Five steps over four controls, so the last one shows that Tab returns to Name. The focus is
    // noted before each Tab, which makes the first entry the field the dialog opened in.
    for (int i = 0; i < 5; ++i) {
      QWidget* focused = QApplication::focusWidget();
      if (auto* edit = qobject_cast<QLineEdit*>(focused)) {
        walked.push_back(edit == fields[0] ? "Name" : "E-Mail Address");
      } else if (auto* button = qobject_cast<QPushButton*>(focused)) {
        walked.push_back(button->text());
      } else {
        walked.push_back("?");
      }
      QTest::keyClick(focused != nullptr ? focused : dialog, Qt::Key_Tab);
    }
    // Return in a field presses the default button, Cancel, as the
    // resource has always said: nothing is added.
    QTest::keyClicks(fields[0], "Cy Vance");
    QTest::keyClick(fields[0], Qt::Key_Return);
    endedByReturn = !dialog->isVisible();
    // If Return left the dialog open, Cancel is clicked so that the dialog's event loop ends and
    // the test fails instead of hanging.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (!endedByReturn && b->text() == "Cancel") b->click();
    }
  });
  Click(book, kAddAddress);
  EXPECT_EQ(walked, (std::vector<QString>{"Name", "E-Mail Address", "Add", "Cancel", "Name"}));
  EXPECT_TRUE(endedByReturn);
  EXPECT_EQ(book->widget()->findChild<QListWidget*>()->count(), entries);
}

}  // namespace
}  // namespace zeb
