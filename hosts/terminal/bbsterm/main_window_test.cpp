// The main window built offscreen as a caller meets it: its menus and the
// Window menu's entries for the open windows, the connect dialog's
// remembered fields (never the password), the first-contact question, the
// About text, and the command line.
#include "hosts/terminal/bbsterm/main_window.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "hosts/terminal/bbsterm/command_line.h"
#include "hosts/terminal/bbsterm/site_confirmation.h"
#include "hosts/terminal/bbsterm/testing/test_files.h"
#include "hosts/terminal/bbsterm/testing/test_site.h"

namespace zeb::bbsterm {
namespace {

// Drives a real MainWindow through the Qt objects a caller would touch and checks what they show.
// Each MainWindowTest case gets its own shown window over an empty temporary directory, so no
// settings pass from one case to the next. Connecting runs on the event loop, so those cases start
// a call and then spin the loop until the awaited state appears. The confirmation and command line
// cases call their functions without a main window.
QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (const QAction* action : actions) texts << action->text();
  return texts;
}

// The title must match with its ampersand, as in "&File"; null when the bar has no such menu.
QMenu* MenuTitled(QMainWindow& window, const QString& title) {
  for (QAction* action : window.menuBar()->actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Shown at once, since ClosingWhileConnectedEndsTheModuleFirst waits for the window to become
  // invisible, which would hold from the start for one never shown.
  MainWindowTest() { window_.show(); }

  TerminalPaths Paths() const {
    return {.configDir = dir_.filePath("config"), .dataDir = dir_.filePath("data")};
  }

  // Declared before window_, whose initializer calls Paths(): the directory has to exist by then,
  // and it is removed only after the window is destroyed.
  QTemporaryDir dir_;
  MainWindow window_{Paths()};
};

TEST_F(MainWindowTest, MenusOfferConnectingTheWindowsAndAbout) {
  EXPECT_EQ(window_.windowTitle(), "bbsterm");
  EXPECT_EQ(Texts(window_.menuBar()->actions()), (QStringList{"&File", "&Window", "&Help"}));
  QMenu* file = MenuTitled(window_, "&File");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Texts(file->actions()), (QStringList{"&Connect…", "&Disconnect", "", "&Quit"}));
  EXPECT_TRUE(file->actions()[0]->isEnabled());
  EXPECT_FALSE(file->actions()[1]->isEnabled()) << "nothing to disconnect";
  EXPECT_EQ(Texts(MenuTitled(window_, "&Help")->actions()), QStringList{"&About bbsterm"});
  EXPECT_TRUE(AboutText().startsWith("bbsterm (ZEB Mail) 1.0.0.1\n"));
}

TEST_F(MainWindowTest, WindowMenuListsTheOpenWindowsWithTheActiveOneChecked) {
  QMenu* menu = MenuTitled(window_, "&Window");
  ASSERT_NE(menu, nullptr);
  // Emitted by hand because the menu is never opened here. The separator stays last even with no
  // windows to list.
  emit menu->aboutToShow();
  EXPECT_EQ(Texts(menu->actions()), (QStringList{"&Cascade", "&Tile", ""}));

  QMdiArea* area = window_.mdiArea();
  QMdiSubWindow* mail = area->addSubWindow(new QWidget);
  mail->setWindowTitle("Internet E-Mail Folder");
  mail->show();
  QMdiSubWindow* option = area->addSubWindow(new QWidget);
  option->setWindowTitle("ZEB Mail");
  option->show();
  area->setActiveSubWindow(option);
  emit menu->aboutToShow();
  const QList<QAction*> entries = menu->actions();
  ASSERT_EQ(Texts(entries),
            (QStringList{"&Cascade", "&Tile", "", "&1 Internet E-Mail Folder", "&2 ZEB Mail"}));
  EXPECT_FALSE(entries[3]->isChecked());
  EXPECT_TRUE(entries[4]->isChecked());

  // Choosing an entry activates its window. The mark is then read from menu->actions() without
  // another aboutToShow, so it has to follow the activation itself.
  entries[3]->trigger();
  EXPECT_EQ(area->activeSubWindow(), mail);
  EXPECT_TRUE(menu->actions()[3]->isChecked()) << "kept current as the active window changes";
  option->close();
  emit menu->aboutToShow();
  EXPECT_EQ(Texts(menu->actions()).size(), 4);
}

TEST_F(MainWindowTest, ConnectDialogRemembersHostPortAndUserButNeverThePassword) {
  const ConnectFields fresh = RememberedFields(window_.settings());
  EXPECT_EQ(fresh.host, "127.0.0.1");
  EXPECT_EQ(fresh.port, 2323);
  EXPECT_EQ(fresh.user, "");

  // A call to a port where nothing listens: it fails, the fields stay.
  quint16 closedPort = 0;
  {
    // Listening without a port number lets the system pick a free one; the probe closes at the end
    // of the block, which leaves that port with no listener.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }
  window_.ConnectTo(
      {.host = "localhost", .port = closedPort, .user = "ann", .password = "hunter2"});
  ASSERT_TRUE(testing::SpinUntil([this] { return !window_.connection().active(); }));
  const QByteArray remembered = testing::ReadAll(window_.connection().paths().SettingsFile());
  EXPECT_TRUE(remembered.contains("ann"));
  EXPECT_FALSE(remembered.contains("hunter2"));

  // Has to return with the dialog still open, since the test goes on to look inside it and
  // dismisses it itself.
  window_.AskToConnect();
  auto* dialog = window_.findChild<ConnectDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLineEdit*>("host")->text(), "localhost");
  EXPECT_EQ(dialog->findChild<QSpinBox*>("port")->value(), closedPort);
  EXPECT_EQ(dialog->findChild<QLineEdit*>("user")->text(), "ann");
  EXPECT_EQ(dialog->findChild<QLineEdit*>("password")->text(), "");
  EXPECT_EQ(dialog->findChild<QLineEdit*>("password")->echoMode(), QLineEdit::Password);
  dialog->reject();
}

TEST_F(MainWindowTest, ClosingWhileConnectedEndsTheModuleFirst) {
  testing::TestSite site;
  // Accepts the site at once, as nobody is there to answer a question.
  window_.connection().SetConfirmSite([](const SiteIdentity&) { return true; });
  window_.ConnectTo({.host = "127.0.0.1", .port = site.port(), .user = "ann", .password = "pw"});
  QMdiArea* area = window_.mdiArea();
  // The module's own window is the sign that it is running; closing before that would not test the
  // ending of a module.
  ASSERT_TRUE(testing::SpinUntil([&] {
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    return !windows.isEmpty() && windows.front()->windowTitle() == "ZEB Mail";
  }));
  EXPECT_EQ(window_.windowTitle(), "bbsterm - Test BBS");

  // close() returns false when the close event is ignored. The window then has to go away by
  // itself once the module has ended, without a second close() from the test.
  EXPECT_FALSE(window_.close()) << "the module ends before the window closes";
  ASSERT_TRUE(testing::SpinUntil([&] { return !window_.isVisible(); }));
  EXPECT_FALSE(window_.connection().active());
  EXPECT_TRUE(testing::SpinUntil([&] { return area->subWindowList().isEmpty(); }));
  ASSERT_TRUE(testing::SpinUntil([&] { return !site.leaves().empty(); }));
  EXPECT_EQ(site.leaves(), std::vector<std::string>{"The caller disconnected."});
}

TEST(SiteConfirmation, ShowsTheSiteAndBothFingerprintsWithCancelAsDefault) {
  SiteIdentity site{.site = "bbs.example.org:2323", .siteName = "Example BBS"};
  // Gives each byte its own value: 0, 8, 16 up to 31 * 8 = 248, or F8, so a byte lost or out of
  // order shows in the expected text.
  for (std::size_t i = 0; i < site.certificate.size(); ++i) site.certificate[i] = i * 8;
  const std::unique_ptr<QMessageBox> box = MakeSiteConfirmation(site, nullptr);

  EXPECT_TRUE(box->text().contains("bbs.example.org:2323")) << box->text().toStdString();
  EXPECT_TRUE(box->text().contains("Example BBS"));
  const QString shown = box->informativeText();
  EXPECT_TRUE(
      shown.contains("00:08:10:18:20:28:30:38:40:48:50:58:60:68:70:78:80:88:90:98:A0:A8:"
                     "B0:B8:C0:C8:D0:D8:E0:E8:F0:F8"))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(site.KeyFingerprint()));
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
}

TEST(CommandLine, OptionsConnectAtOnceAndBadOnesAreRefused) {
  // Ports 0 and 65536 lie just outside 1 to 65535. A user alone is enough for connectNow, with
  // host and port left out.
  const struct {
    QStringList arguments;
    bool valid;
    bool connectNow;
    QString host;
    int port;  // 0: not given
    QString user;
  } cases[] = {
      {{}, true, false, {}, 0, {}},
      {{"--host", "bbs.example.org"}, true, true, "bbs.example.org", 0, {}},
      {{"--host", "h", "--port", "2424", "--user", "ann"}, true, true, "h", 2424, "ann"},
      {{"--user", "ann"}, true, true, {}, 0, "ann"},
      {{"--port", "0"}, false, false, {}, 0, {}},
      {{"--port", "65536"}, false, false, {}, 0, {}},
      {{"--port", "telnet"}, false, false, {}, 0, {}},
      {{"--colour"}, false, false, {}, 0, {}},
      {{"bbs.example.org"}, false, false, {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QCommandLineParser parser;
    QString error;
    const auto line = ParseCommandLine(parser, QStringList{"bbsterm"} + c.arguments, &error);
    ASSERT_EQ(line.has_value(), c.valid) << error.toStdString();
    if (!line) {
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    EXPECT_EQ(line->connectNow, c.connectNow);
    // An option not given reads as an empty text or 0, which is how the table writes it.
    EXPECT_EQ(line->host.value_or(QString()), c.host);
    EXPECT_EQ(line->port.value_or(0), c.port);
    EXPECT_EQ(line->user.value_or(QString()), c.user);
  }
}

}  // namespace
}  // namespace zeb::bbsterm
