// bbsterm as a caller sees it, on Qt's offscreen platform: the main window
// connected to a real bbsd (a separate process), the first-contact
// question answered, the option window open and the mail folder listed.
// A screenshot goes to the build's artifacts (bbsterm_connected.png).
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "hosts/terminal/bbsterm/main_window.h"
#include "tests/support/bbsd_site.h"
#include "tests/support/event_pump.h"

namespace zeb {
namespace {

using namespace std::chrono_literals;

using testing::Pump;

// Matches the whole title exactly and returns null when no subwindow has it, so the test can poll
// it until a window appears.
QMdiSubWindow* SubWindowTitled(QMdiArea* area, const QString& title) {
  for (QMdiSubWindow* sub : area->subWindowList()) {
    if (sub->windowTitle() == title) return sub;
  }
  return nullptr;
}

// Answers a question box the way the caller does: yes.
void AnswerYes() {
  // The timer calls this every 50 ms, mostly with nothing to answer: the cast gives null both when
  // no modal widget is up and when the modal one is not a message box.
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return;
  for (QAbstractButton* button : box->buttons()) {
    const auto role = box->buttonRole(button);
    if (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole) {
      button->click();
      return;
    }
  }
}

TEST(BbstermScreenshot, ConnectedWithTheMailFolderListed) {
  testing::BbsdSite site({"--name", "Harbour Lights BBS"});
  const std::int32_t id = site.AddUser("ann", "ann's secret", {"--first", "Ann", "--last", "Lee"});
  char folder[16];
  // %05d pads to at least five digits, so id 42 gives "zeb00042"; a longer id keeps all its
  // digits, and even the longest 32-bit value fits the 16 bytes.
  std::snprintf(folder, sizeof folder, "zeb%05d", id);
  const char* mail[] = {
      "From: Bob Stone <bob@example.org>\nSubject: Lunch on Friday\n\nAt noon?\n",
      "From: Cy Vance <cy@example.net>\nSubject: Minutes of the sysop meeting\n\nAttached.\n",
      "From: postmaster@example.com\nSubject: Your list subscription\n\nWelcome.\n",
  };
  for (const char* message : mail) ASSERT_EQ(site.Deliver(folder, message), 0);
  ASSERT_TRUE(site.Serve()) << site.ServerErrors();

  // Both directories are declared before the window, so they are destroyed after it and its paths
  // stay valid for its whole life.
  testing::TempDir config;
  testing::TempDir data;
  bbsterm::MainWindow window(bbsterm::TerminalPaths{QString::fromStdString(config.path()),
                                                    QString::fromStdString(data.path())});
  window.resize(1024, 700);
  window.show();
  // A modal question can hold the test inside a nested event loop, where no later line would run.
  // A timer still fires there, so it is started before ConnectTo.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, &AnswerYes);
  answer.start(50);
  window.ConnectTo({.host = "127.0.0.1", .port = site.port(), .user = "ann", .password = "ann's secret"});

  QMdiArea* area = window.mdiArea();
  ASSERT_TRUE(Pump([&] { return SubWindowTitled(area, "ZEB Mail") != nullptr; }))
      << site.Log();
  QMdiSubWindow* option = SubWindowTitled(area, "ZEB Mail");
  std::vector<QPushButton*> buttons;
  for (QPushButton* b : option->widget()->findChildren<QPushButton*>()) buttons.push_back(b);
  // findChildren returns the buttons in object-tree order, which need not be their order on
  // screen; sorting by x puts the leftmost first.
  std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
  ASSERT_FALSE(buttons.empty());
  buttons.front()->click();  // "Open mail folder"

  QListWidget* lines = nullptr;
  // Each try looks the window up again and sets lines, so after success it points at the list
  // holding all three delivered messages.
  ASSERT_TRUE(Pump([&] {
    QMdiSubWindow* list = SubWindowTitled(area, "Internet E-Mail Folder");
    lines = list == nullptr ? nullptr : list->widget()->findChild<QListWidget*>();
    return lines != nullptr && lines->count() == 3;
  }));
  EXPECT_TRUE(lines->item(0)->text().contains("Bob Stone"));
  EXPECT_TRUE(window.windowTitle().contains("Harbour Lights BBS")) << window.windowTitle().toStdString();
  // The condition never holds, so this simply runs events for the full 300 ms.
  Pump([] { return false; }, 300ms);  // let the faces paint

  std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);
  const QString shot = QString(ZEB_TEST_ARTIFACTS) + "/bbsterm_connected.png";
  const QImage image = window.grab().toImage();
  EXPECT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(shot));

  window.connection().Disconnect();
  EXPECT_TRUE(Pump([&] { return !window.connection().active(); }));
  // Closed frames go with the deferred deletes, which only the main event
  // loop runs by itself.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(area->subWindowList().isEmpty()) << "no window of the module is left";
}

}  // namespace
}  // namespace zeb

int main(int argc, char** argv) {
  // Qt picks its platform when QApplication is constructed, so this must come first. A value
  // already set is kept, which lets the test run on a real display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
