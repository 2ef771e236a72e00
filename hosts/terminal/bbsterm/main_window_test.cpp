// The main window built offscreen as a caller meets it: its menus and the
// Window menu's entries for the open windows, the status bar's one text,
// the connect dialog's remembered fields (never the password) and its
// return after a refused login, the first-contact question, a changed site
// trusted again only behind the warning, Quit with dialogs open, the About
// text, and the command line.
#include "hosts/terminal/bbsterm/main_window.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "hosts/link/module_signature.h"
#include "hosts/terminal/bbsterm/command_line.h"
#include "hosts/terminal/bbsterm/site_confirmation.h"
#include "hosts/terminal/bbsterm/status_text.h"
#include "hosts/terminal/bbsterm/testing/test_files.h"
#include "hosts/terminal/bbsterm/testing/test_site.h"

namespace zeb::bbsterm {
namespace {

// A separator's text is empty, so it shows up as "" in the expected lists.
QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (const QAction* action : actions) texts << action->text();
  return texts;
}

// The title is compared with its ampersand, as in "&File"; null when no menu has it.
QMenu* MenuTitled(QMainWindow& window, const QString& title) {
  for (QAction* action : window.menuBar()->actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

// The last shown widget of that kind among the window's children; null
// when none is (closed ones wait for their deferred delete).
template <typename Widget>
Widget* Shown(QWidget& window) {
  Widget* shown = nullptr;
  for (Widget* widget : window.findChildren<Widget*>()) {
    if (widget->isVisible()) shown = widget;
  }
  return shown;
}

// The shown message box that has a button of that object name.
QMessageBox* BoxWithButton(QWidget& window, const char* button) {
  for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
    if (box->isVisible() && box->findChild<QPushButton*>(button) != nullptr) return box;
  }
  return nullptr;
}

// Gives 0 when the file cannot be examined. A file replaced by a new one under the same name
// normally gets another inode, which comparing contents would not show.
ino_t InodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Shown first because a child widget of a hidden window is not visible either, and the checks on
  // status bar labels would then pass without proving anything.
  MainWindowTest() { window_.show(); }

  TerminalPaths Paths() const {
    return {.configDir = dir_.filePath("config"), .dataDir = dir_.filePath("data")};
  }
  QString KnownSitesFile() const { return dir_.filePath("config/known_sites"); }

  // A call to the site up to the option window.
  void CallUpToTheOptionWindow(testing::TestSite& site) {
    // The password must not be empty, or ConnectTo would open the dialog instead of calling. The
    // numeric host also becomes part of the name under which the site is looked up in known_sites.
    window_.ConnectTo({.host = "127.0.0.1", .port = site.port(), .user = "ann", .password = "pw"});
    ASSERT_TRUE(testing::SpinUntil([&] {
      const QList<QMdiSubWindow*> windows = window_.mdiArea()->subWindowList();
      return !windows.isEmpty() && windows.front()->windowTitle() == "ZEB Mail";
    }));
  }

  // Declared before window_, whose constructor gets its paths from this directory, and so also
  // removed after the window is gone.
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
  // The version is spelled out, so a new one in VersionLine() needs the same change here.
  EXPECT_TRUE(AboutText().startsWith("bbsterm (ZEB Mail) 1.0.0.1\n"));
}

TEST_F(MainWindowTest, WindowMenuListsTheOpenWindowsWithTheActiveOneChecked) {
  QMenu* menu = MenuTitled(window_, "&Window");
  ASSERT_NE(menu, nullptr);
  // Emitted by hand, which has the entries brought up to date without opening a popup that would
  // need closing.
  emit menu->aboutToShow();
  EXPECT_EQ(Texts(menu->actions()), (QStringList{"&Cascade", "&Tile", ""}));

  QMdiArea* area = window_.mdiArea();
  QMdiSubWindow* mail = area->addSubWindow(new QWidget);
  mail->setWindowTitle("Internet E-Mail Folder");
  mail->show();
  QMdiSubWindow* option = area->addSubWindow(new QWidget);
  option->setWindowTitle("ZEB Mail");
  option->show();
  // Makes the active window certain, whatever order the two were shown in.
  area->setActiveSubWindow(option);
  emit menu->aboutToShow();
  const QList<QAction*> entries = menu->actions();
  ASSERT_EQ(Texts(entries),
            (QStringList{"&Cascade", "&Tile", "", "&1 Internet E-Mail Folder", "&2 ZEB Mail"}));
  EXPECT_FALSE(entries[3]->isChecked());
  EXPECT_TRUE(entries[4]->isChecked());

  // The check mark is read after this without another aboutToShow, so the menu has to follow the
  // area's activation by itself.
  entries[3]->trigger();
  EXPECT_EQ(area->activeSubWindow(), mail);
  EXPECT_TRUE(menu->actions()[3]->isChecked()) << "kept current as the active window changes";
  option->close();
  emit menu->aboutToShow();
  // Cascade, Tile and the separator, plus the one window still open, make 4.
  EXPECT_EQ(Texts(menu->actions()).size(), 4);
}

TEST_F(MainWindowTest, ConnectDialogRemembersHostPortAndUserButNeverThePassword) {
  // The temporary configuration directory starts without a settings file, so these are the
  // defaults.
  const ConnectFields fresh = RememberedFields(window_.settings());
  EXPECT_EQ(fresh.host, "127.0.0.1");
  EXPECT_EQ(fresh.port, 2323);
  EXPECT_EQ(fresh.user, "");

  // A call to a port where nothing listens: it fails, the fields stay.
  quint16 closedPort = 0;
  {
    // Listening without a port number lets the system choose a free one; the probe closes at the
    // end of the block, which leaves a port number that refuses connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }
  window_.ConnectTo(
      {.host = "localhost", .port = closedPort, .user = "ann", .password = "hunter2"});
  ASSERT_TRUE(testing::SpinUntil([this] { return !window_.connection().active(); }));
  // The raw file is searched rather than single settings, so a password stored under any key in
  // plain text would be found.
  const QByteArray remembered = testing::ReadAll(window_.connection().paths().SettingsFile());
  EXPECT_TRUE(remembered.contains("ann"));
  EXPECT_FALSE(remembered.contains("hunter2"));

  // Called without presets, so what the dialog shows can only come from the remembered fields. The
  // call has to be over first, or no dialog would open.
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

TEST_F(MainWindowTest, StatusBarShowsOneTextAtATimeAndElidesALongOne) {
  StatusText& status = window_.statusText();
  EXPECT_EQ(window_.statusBar()->findChildren<StatusText*>().size(), 1);
  // Text put beside StatusText in a label of its own would be a visible QLabel in the bar.
  for (const QLabel* label : window_.statusBar()->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->isVisible()) << "a second text: " << label->text().toStdString();
  }
  EXPECT_EQ(status.text(), "Not connected.");

  // A call's steps and its last word take the same place.
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }
  window_.ConnectTo({.host = "127.0.0.1", .port = closedPort, .user = "ann", .password = "pw"});
  // Read without running the event loop, so the first step has to be announced before ConnectTo
  // returns.
  EXPECT_EQ(status.text(), QString("Connecting to 127.0.0.1:%1…").arg(closedPort));
  ASSERT_TRUE(testing::SpinUntil([this] { return !window_.connection().active(); }));
  EXPECT_TRUE(status.text().startsWith("Nothing answers at 127.0.0.1"))
      << status.text().toStdString();

  // `fits` says whether the text should be shown whole at the window width set below; only a text
  // that is cut gets a tooltip.
  const struct {
    QString text;
    bool fits;
  } cases[] = {
      {"Receiving the mail folder…", true},
      {"The certificate of the site at bbs.example.org:2323 is not the one you trusted "
       "before. Someone may be intercepting the connection, or the site has a new "
       "certificate. The connection was stopped.",
       false},
      {"Two\nlines", true},
  };
  window_.resize(420, 300);
  // Lets the layout apply the new size, since the widths are measured against the status text's
  // contents rectangle.
  QCoreApplication::processEvents();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    status.SetText(c.text);
    const QString shown = status.shownText();
    EXPECT_LE(status.fontMetrics().horizontalAdvance(shown), status.contentsRect().width());
    if (c.fits) {
      // The text is shown on one line: "Two\nlines" becomes "Two lines", which counts as whole and
      // gets no tooltip.
      EXPECT_EQ(shown, c.text.simplified());
      EXPECT_EQ(status.toolTip(), "");
    } else {
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "cut with a sign: " << shown.toStdString();
      // Without its last character, the ellipsis, the shown text must be an unchanged beginning of
      // the full one.
      EXPECT_TRUE(c.text.startsWith(shown.chopped(1))) << shown.toStdString();
      EXPECT_EQ(status.toolTip(), c.text) << "the whole text is one hover away";
    }
  }
}

TEST_F(MainWindowTest, AWrongPasswordBringsTheConnectDialogBackUntilCancelled) {
  testing::TestSite site;
  site.RefuseLogins("Wrong user name or password.");
  // Replaces the window's own question about an unknown site, which would wait for an answer
  // nobody gives here.
  window_.connection().SetConfirmSite([](const SiteIdentity&) { return true; });
  window_.ConnectTo({.host = "127.0.0.1", .port = site.port(), .user = "ann", .password = "wrong"});

  // The first round answers with another wrong password and must meet the same dialog again; the
  // second cancels. The login count equals the attempt number each time, so each acceptance makes
  // exactly one call.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    ConnectDialog* dialog = nullptr;
    // The dialog is searched for anew each round. One that was just accepted may still be a child
    // of the window, but it is hidden and so passed over.
    ASSERT_TRUE(testing::SpinUntil([&] { return (dialog = Shown<ConnectDialog>(window_)); }));
    const auto* refusal = dialog->findChild<QLabel*>("refusal");
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text(), "Wrong user name or password.");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("host")->text(), "127.0.0.1");
    EXPECT_EQ(dialog->findChild<QSpinBox*>("port")->value(), site.port());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("user")->text(), "ann");
    auto* password = dialog->findChild<QLineEdit*>("password");
    EXPECT_EQ(password->text(), "");
    // Asks the dialog for its own focus widget, which does not depend on the offscreen window
    // being the active one.
    EXPECT_EQ(dialog->focusWidget(), password);
    EXPECT_EQ(Shown<QMessageBox>(window_), nullptr) << "the dialog itself says why";
    EXPECT_EQ(site.logins(), attempt);
    if (attempt == 1) {
      password->setText("still wrong");
      dialog->accept();
    } else {
      dialog->reject();
    }
  }
  EXPECT_FALSE(window_.connection().active()) << "Cancel leaves bbsterm not connected";
  // Still the two logins from the loop: cancelling made no further call.
  EXPECT_EQ(site.logins(), 2);
  EXPECT_EQ(window_.windowTitle(), "bbsterm");
  EXPECT_EQ(Shown<ConnectDialog>(window_), nullptr);
  EXPECT_EQ(Shown<QMessageBox>(window_), nullptr);
}

struct ChangedSiteAnswer {
  // Becomes the end of the test's name, where GoogleTest allows only letters, digits and
  // underscores.
  const char* name;
  const char* refusalButton;  // the refusal's answer
  const char* warningButton;  // the warning's; "Escape" for the key; null: no warning
  // Whether the known_sites line is expected to be replaced and the connect dialog to come back.
  bool trusted;
};

class ChangedSiteTest : public MainWindowTest,
                        public ::testing::WithParamInterface<ChangedSiteAnswer> {};

// A first call records the site's pin, then the site changes its certificate and key, and a second
// call runs into the refusal. Each parameter answers the boxes in its own way, and the test
// compares the known_sites file before and after.
TEST_P(ChangedSiteTest, IsTrustedAgainOnlyBehindTheWarningAndOnlyItsLineChanges) {
  testing::TestSite site;
  window_.connection().SetConfirmSite([](const SiteIdentity&) { return true; });
  CallUpToTheOptionWindow(site);
  window_.connection().Disconnect();
  ASSERT_TRUE(testing::SpinUntil([this] { return !window_.connection().active(); }));
  const KnownSites known(KnownSitesFile());
  // Copied now, because the old fingerprints are needed later for comparison with the warning's
  // text.
  const KnownSites::Entry trusted = *known.Find(QString("127.0.0.1:%1").arg(site.port()));
  // A second entry in the file's own form, site name and two fields of 64 digits, which must
  // survive whatever is answered.
  const QByteArray otherSite =
      "other.example.org:2323 " + QByteArray(64, '7') + ' ' + QByteArray(64, '8') + "\n";
  const QByteArray before = testing::ReadAll(KnownSitesFile()) + otherSite;
  testing::WriteAll(KnownSitesFile(), before);
  // Taken after the test's own write, so that a difference later can only come from the window's
  // handling of the answers.
  const ino_t inode = InodeOf(KnownSitesFile());

  // Both are renewed, which is why the refusal and the warning's button name the certificate and
  // the key together.
  site.NewCertificate();
  site.NewSigningKey();
  window_.ConnectTo({.host = "127.0.0.1", .port = site.port(), .user = "ann", .password = "pw"});
  QMessageBox* refusal = nullptr;
  ASSERT_TRUE(
      testing::SpinUntil([&] { return (refusal = BoxWithButton(window_, "trustChange")); }));
  EXPECT_EQ(site.logins(), 1) << "the changed site got no login";
  EXPECT_TRUE(refusal->text().startsWith("The certificate and module-signing key of the site"))
      << refusal->text().toStdString();
  // Pressing Enter without reading must refuse, so Close is the default here and "doNotTrust" in
  // the warning.
  EXPECT_EQ(refusal->defaultButton(), refusal->button(QMessageBox::Close));
  // Close is a standard button and is fetched by its role, the others by object name. Making one
  // side a std::string compares the characters instead of two pointers.
  QAbstractButton* first = GetParam().refusalButton == std::string("close")
                               ? refusal->button(QMessageBox::Close)
                               : refusal->findChild<QPushButton*>(GetParam().refusalButton);
  first->click();

  if (GetParam().warningButton != nullptr) {
    QMessageBox* warning = nullptr;
    ASSERT_TRUE(testing::SpinUntil([&] { return (warning = BoxWithButton(window_, "trust")); }));
    EXPECT_EQ(warning->defaultButton(), warning->findChild<QPushButton*>("doNotTrust"));
    EXPECT_EQ(warning->findChild<QPushButton*>("trust")->text(),
              "Trust the new &certificate and key");
    const SiteIdentity old{.certificate = trusted.pin.certificate,
                           .signingKey = trusted.pin.signingKey};
    // Holds just the key, as only its key fingerprint is used. The new certificate is checked
    // against the test site's OpensslFingerprint() instead.
    const SiteIdentity now{.certificate = {}, .signingKey = site.signingKey()};
    const QString shown = warning->informativeText();
    EXPECT_TRUE(shown.contains(old.CertificateFingerprint())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(site.OpensslFingerprint())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(old.KeyFingerprint()));
    EXPECT_TRUE(shown.contains(now.KeyFingerprint()));
    if (GetParam().warningButton == std::string("Escape")) {
      // Sent straight to the box, so it arrives whether or not the box has the keyboard focus.
      // Escape has to count as declining.
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(warning, &escape);
    } else {
      warning->findChild<QPushButton*>(GetParam().warningButton)->click();
    }
  }
  // Waits for both boxes to go, since agreeing to the first one opens the second.
  ASSERT_TRUE(testing::SpinUntil([&] {
    return BoxWithButton(window_, "trustChange") == nullptr &&
           BoxWithButton(window_, "trust") == nullptr;
  }));
  // One more round of events, so that a connect dialog about to open is there to be seen, also in
  // the cases that expect none.
  QCoreApplication::processEvents();

  const QByteArray after = testing::ReadAll(KnownSitesFile());
  ConnectDialog* dialog = Shown<ConnectDialog>(window_);
  if (!GetParam().trusted) {
    EXPECT_EQ(after, before);
    EXPECT_EQ(InodeOf(KnownSitesFile()), inode) << "not even rewritten";
    EXPECT_EQ(dialog, nullptr);
    return;
  }
  // Builds the expected line from the site's current values: a fingerprint such as "AB:CD" is
  // written as "abcd", with the key in hex after it.
  const QByteArray pin = QString("127.0.0.1:%1 %2 %3\n")
                             .arg(site.port())
                             .arg(site.OpensslFingerprint().remove(':').toLower(),
                                  QString::fromStdString(link::Hex(site.signingKey())))
                             .toUtf8();
  // The comparison covers order too: the replaced line keeps its place before the other site's.
  EXPECT_EQ(after, pin + otherSite) << "that site's line replaced, the other kept";
  ASSERT_NE(dialog, nullptr) << "the call is one password away";
  EXPECT_EQ(dialog->findChild<QLineEdit*>("user")->text(), "ann");
  // The dialog came back with the user but without a password; accepting it makes a real call with
  // the new pin, which must go through without another refusal.
  dialog->findChild<QLineEdit*>("password")->setText("pw");
  dialog->accept();
  ASSERT_TRUE(testing::SpinUntil([&] { return window_.windowTitle() == "bbsterm - Test BBS"; }));
  // The first call and this one; the refused call in between never logged in.
  EXPECT_EQ(site.logins(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ChangedSiteTest,
    ::testing::Values(ChangedSiteAnswer{"RefusalClosed", "close", nullptr, false},
                      ChangedSiteAnswer{"WarningDeclined", "trustChange", "doNotTrust", false},
                      ChangedSiteAnswer{"WarningEscaped", "trustChange", "Escape", false},
                      ChangedSiteAnswer{"WarningConfirmed", "trustChange", "trust", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Nested as a module's would be: a menu open over a modal box, each in its
// own event loop; Quit closes the menu first, then the box, then ends the
// module, and only then is the program free to go.
TEST_F(MainWindowTest, QuitClosesTheDialogsInnermostFirstThenEndsTheModule) {
  // Each exec() below blocks inside the previous timer's callback, so the loops are nested on the
  // stack. They can return only from the inside out, and `returned` records that order.
  testing::TestSite site;
  window_.connection().SetConfirmSite([](const SiteIdentity&) { return true; });
  CallUpToTheOptionWindow(site);
  bool finished = false;
  QObject::connect(&window_, &MainWindow::quitFinished, [&] { finished = true; });
  std::vector<std::string> returned;
  QElapsedTimer clock;
  // Started from a timer so that SpinUntil below is already running the event loop when the box
  // blocks.
  QTimer::singleShot(0, &window_, [&] {
    QMessageBox box(QMessageBox::Information, "ZEB Mail", "A module's question", QMessageBox::Ok,
                    &window_);
    // Queued before box.exec(), because the code after that call runs only once the box has
    // closed.
    QTimer::singleShot(0, &window_, [&] {
      QMenu menu(&window_);
      menu.addAction("Detach attached &file");
      // The delay gives the menu time to open, so that Quit() meets both the menu and the box.
      QTimer::singleShot(50, &window_, [&] {
        clock.start();
        window_.Quit();
      });
      menu.exec(window_.mapToGlobal(QPoint(100, 100)));
      returned.push_back("menu");
      EXPECT_TRUE(window_.connection().active()) << "the module waits for the loops";
    });
    box.exec();
    returned.push_back("box");
  });
  ASSERT_TRUE(testing::SpinUntil([&] { return finished; }));
  // Far below kQuitBoundMs, 5000, at which the window would leave without the module. With steps
  // 10 ms apart, closing two dialogs needs only a few.
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(returned, (std::vector<std::string>{"menu", "box"}));
  EXPECT_FALSE(window_.connection().active());
  EXPECT_FALSE(window_.isVisible());
  // Waited for separately, because the site may learn of the departure after the window has
  // already closed. The list must then hold exactly one entry.
  ASSERT_TRUE(testing::SpinUntil([&] { return !site.leaves().empty(); }));
  EXPECT_EQ(site.leaves(), std::vector<std::string>{"The caller disconnected."});
}

TEST_F(MainWindowTest, ClosingWhileConnectedEndsTheModuleFirst) {
  testing::TestSite site;
  window_.connection().SetConfirmSite([](const SiteIdentity&) { return true; });
  window_.ConnectTo({.host = "127.0.0.1", .port = site.port(), .user = "ann", .password = "pw"});
  QMdiArea* area = window_.mdiArea();
  ASSERT_TRUE(testing::SpinUntil([&] {
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    return !windows.isEmpty() && windows.front()->windowTitle() == "ZEB Mail";
  }));
  EXPECT_EQ(window_.windowTitle(), "bbsterm - Test BBS");

  // closeEvent ignores this first request and starts Quit(), so close() returns false; the window
  // disappears when QuitStep closes it again.
  EXPECT_FALSE(window_.close()) << "the module ends before the window closes";
  ASSERT_TRUE(testing::SpinUntil([&] { return !window_.isVisible(); }));
  EXPECT_FALSE(window_.connection().active());
  EXPECT_TRUE(testing::SpinUntil([&] { return area->subWindowList().isEmpty(); }));
  ASSERT_TRUE(testing::SpinUntil([&] { return !site.leaves().empty(); }));
  EXPECT_EQ(site.leaves(), std::vector<std::string>{"The caller disconnected."});
}

TEST(SiteConfirmation, ShowsTheSiteAndBothFingerprintsWithCancelAsDefault) {
  SiteIdentity site{.site = "bbs.example.org:2323", .siteName = "Example BBS"};
  // Each byte is 8 times its index, so all 32 differ and a swapped or missing one would show:
  // index 1 gives 08, 20 gives A0 and 31 gives F8, the largest that still fits a byte.
  for (std::size_t i = 0; i < site.certificate.size(); ++i) site.certificate[i] = i * 8;
  // Without a parent, the unique_ptr alone owns the box; it is examined without being opened.
  const std::unique_ptr<QMessageBox> box = MakeSiteConfirmation(site, nullptr);

  EXPECT_TRUE(box->text().contains("bbs.example.org:2323")) << box->text().toStdString();
  EXPECT_TRUE(box->text().contains("Example BBS"));
  const QString shown = box->informativeText();
  EXPECT_TRUE(
      shown.contains("00:08:10:18:20:28:30:38:40:48:50:58:60:68:70:78:80:88:90:98:A0:A8:"
                     "B0:B8:C0:C8:D0:D8:E0:E8:F0:F8"))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(site.KeyFingerprint()));
  // As with a changed site, Enter alone must not lead to trust.
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
}

TEST(CommandLine, OptionsConnectAtOnceAndBadOnesAreRefused) {
  const struct {
    // The given port may be 1 to 65535, so the table tries 0 and 65536, the first values outside.
    // As "--port 0" is refused, 0 is free to mean "not given" in the expected results. A user name
    // alone is enough to connect at once.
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
    // The program's name goes first, because QCommandLineParser takes the first element for it and
    // would otherwise skip a real argument.
    const auto line = ParseCommandLine(parser, QStringList{"bbsterm"} + c.arguments, &error);
    ASSERT_EQ(line.has_value(), c.valid) << error.toStdString();
    // A refused line has no value to look into, so only its error text is checked.
    if (!line) {
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    EXPECT_EQ(line->connectNow, c.connectNow);
    // An option that was not given is turned into the table's empty value, so one comparison
    // covers both cases.
    EXPECT_EQ(line->host.value_or(QString()), c.host);
    EXPECT_EQ(line->port.value_or(0), c.port);
    EXPECT_EQ(line->user.value_or(QString()), c.user);
  }
}

}  // namespace
}  // namespace zeb::bbsterm
