// bbsterm on a real X server, as a caller meets it: the real bbsterm process
// on Qt's X11 platform, on a private Xvfb display, against a real bbsd on
// loopback with a site made for the test, driven with xdotool's clicks and
// keys. Every step is judged on the screen itself: each toolbar button of
// the windows in front shows its whole face as the module's resources draw
// it (not the window's background, not half a face), and no window or menu
// is open that the step did not open. A screenshot of every step goes to
// the build's artifacts (desktop_*.png).
//
// The journey: trust the site, log in, open the mail folder, read a message,
// print it to PDF, reply and close the composer unsent (answering its
// question), compose a message with an attachment and post it, open the
// address book and the signature editor, change the NetID (dialogs 1 and
// 2), disconnect and connect again, then SIGTERM.
//
// Ending: with a module dialog, a file dialog, a message box, a popup menu
// or bbsterm's own question open, SIGTERM, SIGHUP, SIGINT or the window
// manager's close ends bbsterm within a second with status 0, the module
// ended first (the site hears the caller's Leave, which bbsterm sends only
// once the module's PLUGDESTROY has returned) and its files whole.
//
// Skipped, with the programs named, where Xvfb or xdotool is missing
// (scripts/setup.sh installs them).
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "proto/folder_record.h"
#include "tests/support/bbsd_site.h"
#include "tests/support/button_faces.h"
#include "tests/support/x_display.h"

namespace zeb {
namespace {

using namespace std::chrono_literals;
using testing::Toolbar;
using testing::XDisplay;

constexpr char kSiteName[] = "Harbour Lights BBS";
constexpr char kConnectedTitle[] = "bbsterm - Harbour Lights BBS";
constexpr char kIdleTitle[] = "bbsterm";
constexpr char kPassword[] = "ann's secret";
// Where the pointer rests between steps: the MDI area's empty corner, so
// that no tooltip covers a face.
const QPoint kRest(985, 640);

std::string Artifact(const std::string& name) {
  std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);
  return std::string(ZEB_TEST_ARTIFACTS) + "/" + name;
}

QImage Picture(const std::string& name) {
  return testing::LoadPicture(std::string(ZEB_TEST_PICTURES_DIR) + "/" + name + ".pic");
}

// A window of the module by its toolbar: the faces of its buttons in order
// (terminal/ui, each window's CreateButtons).
struct ModuleWindow {
  const char* name;
  std::vector<std::string> faces;

  std::vector<QImage> Pictures() const {
    std::vector<QImage> pictures;
    for (const std::string& face : faces) pictures.push_back(Picture(face));
    return pictures;
  }
};

const ModuleWindow kOption{"the option window",
                           {"open_folder", "netid", "signature_on", "address_book", "close"}};
const ModuleWindow kMailList{
    "the mail folder", {"previous", "next", "read", "delete", "compose", "address_book", "close"}};
const ModuleWindow kReader{"the reader",
                           {"previous", "next", "compose", "delete", "print", "close"}};
const ModuleWindow kComposer{"the composer", {"post", "close"}};
const ModuleWindow kAddressBook{"the address book", {"add_address", "delete", "compose", "close"}};
const ModuleWindow kSignature{"the signature editor", {"signature_off", "print", "close"}};

// The site: Harbour Lights BBS with ann, who has a plain message and one
// with an attachment, and bob, whom she writes to.
class DesktopSite {
 public:
  DesktopSite() : site_({"--name", kSiteName}) {
    annId_ = site_.AddUser("ann", kPassword, {"--first", "Ann", "--last", "Lee"});
    bobId_ = site_.AddUser("bob", "bob's secret", {"--first", "Bob", "--last", "Stone"});
    EXPECT_EQ(site_.Deliver(Folder(annId_),
                            "From: Bob Stone <bob@example.org>\nTo: ann@localhost\n"
                            "Subject: Lunch on Friday\nDate: Mon, 4 Jan 2027 10:00:00 +0000\n\n"
                            "At noon, at the harbour?\n"),
              0);
    EXPECT_EQ(site_.Deliver(Folder(annId_),
                            "From: Cy Vance <cy@example.net>\nTo: ann@localhost\n"
                            "Subject: Minutes of the sysop meeting\n"
                            "Date: Mon, 4 Jan 2027 11:00:00 +0000\nMIME-Version: 1.0\n"
                            "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
                            "--b\nContent-Type: text/plain\n\nThe minutes are attached.\n"
                            "--b\nContent-Type: application/octet-stream; name=\"minutes.txt\"\n"
                            "Content-Disposition: attachment; filename=\"minutes.txt\"\n"
                            "Content-Transfer-Encoding: base64\n\n"
                            "TWludXRlcyBvZiB0aGUgbWVldGluZy4K\n--b--\n"),
              0);
    serving_ = site_.Serve();
  }

  static std::string Folder(std::int32_t id) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "zeb%05d", id);
    return folder;
  }

  bool serving() const { return serving_; }
  testing::BbsdSite& site() { return site_; }
  std::int32_t bobId() const { return bobId_; }

  // The messages in the site's mail directory that hold `text`.
  int MessagesHolding(const std::string& text) const {
    int count = 0;
    const std::string dir = site_.Path("uucp/usr/bbsmail/mail");
    for (const std::string& name : testing::FilesIn(dir)) {
      if (testing::ReadText(dir + "/" + name).find(text) != std::string::npos) ++count;
    }
    return count;
  }

 private:
  testing::BbsdSite site_;
  std::int32_t annId_ = 0;
  std::int32_t bobId_ = 0;
  bool serving_ = false;
};

// One bbsterm process on the display, with its own settings and store.
class Bbsterm {
 public:
  Bbsterm(XDisplay& display, std::uint16_t port) : display_(display), port_(port) {}

  bool Start(const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> environment = display_.ClientEnvironment();
    environment["XDG_CONFIG_HOME"] = home_ / "config";
    environment["XDG_DATA_HOME"] = home_ / "data";
    environment["XDG_RUNTIME_DIR"] = home_.path();
    environment["HOME"] = home_.path();
    environment["ZEB_PASSWORD"] = kPassword;
    environment["ZEB_PRINT_TO_PDF"] = PrintFile();
    // Under LeakSanitizer: libdbus, which Qt's X11 platform opens for the
    // desktop's services, keeps a buffer it never frees at exit; that is
    // libdbus's, not bbsterm's, so it alone is let pass.
    testing::WriteText(home_ / "lsan.supp", "leak:libdbus-1.so\n");
    environment["LSAN_OPTIONS"] = "suppressions=" + home_ / "lsan.supp" + ":print_suppressions=0";
    for (const auto& [key, value] : extra) environment[key] = value;
    return process_.Start(ZEB_TEST_BBSTERM_PROGRAM,
                          {"--host", "127.0.0.1", "--port", std::to_string(port_), "--user", "ann"},
                          home_ / "out", home_ / "err", environment);
  }

  testing::BackgroundProcess& process() { return process_; }
  std::string Errors() const { return testing::ReadText(home_ / "err"); }
  std::string PrintFile() const { return home_ / "print.pdf"; }
  std::string KnownSites() const { return testing::ReadText(home_ / "config/bbsterm/known_sites"); }
  std::string home() const { return home_.path(); }

  // The caller's folder indexes in his store, by path: each must hold whole
  // records.
  std::vector<std::filesystem::path> FolderIndexes() const {
    std::vector<std::filesystem::path> found;
    const std::filesystem::path store = home_ / "data/bbsterm/sites";
    if (!std::filesystem::exists(store)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store)) {
      if (entry.path().extension() == ".fld") found.push_back(entry.path());
    }
    return found;
  }

  // Sends the signal and waits for the end; the exit code (-1 for a signal,
  // -2 when still running after the bound) and how long it took.
  std::pair<int, std::chrono::milliseconds> EndWith(const std::function<void()>& ask,
                                                    std::chrono::milliseconds bound = 5s) {
    const auto start = std::chrono::steady_clock::now();
    ask();
    const int code = process_.Wait(bound);
    return {code, std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)};
  }

 private:
  XDisplay& display_;
  std::uint16_t port_;
  testing::TempDir home_;
  testing::BackgroundProcess process_;
};

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!XDisplay::Missing().empty()) return;
    display_ = new XDisplay;
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    const std::string missing = XDisplay::Missing();
    if (!missing.empty()) GTEST_SKIP() << "no real display here: " << missing << " not installed";
    ASSERT_TRUE(display_ != nullptr && display_->ok()) << "Xvfb did not start";
    ASSERT_TRUE(site_.serving()) << site_.site().ServerErrors();
  }

  static XDisplay* display_;
  DesktopSite site_;

 public:
  // The steps, public for the tables' openers.
  XDisplay& display() { return *display_; }

  // --- Looking at the screen --------------------------------------------------------

  // Waits until the window's toolbar is on the screen with its faces whole;
  // the last sight of it (or nothing) when it never is.
  std::optional<Toolbar> WaitForToolbar(const ModuleWindow& window,
                                        std::chrono::milliseconds timeout = 15s) {
    std::optional<Toolbar> seen;
    const std::vector<QImage> faces = window.Pictures();
    display().WaitUntil(
        [&] {
          seen = testing::FindToolbar(display().Grab(), faces);
          return seen && seen->Whole();
        },
        timeout);
    return seen;
  }

  bool WaitUntilToolbarGone(const ModuleWindow& window) {
    const std::vector<QImage> faces = window.Pictures();
    const bool gone = display().WaitUntil([&] {
      const std::optional<Toolbar> seen = testing::FindToolbar(display().Grab(), faces);
      return !seen || !seen->Whole();
    });
    if (!gone) Shoot(std::string("still_") + window.name);
    return gone;
  }

  // The screen as it is, into the artifacts.
  void Shoot(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    EXPECT_TRUE(
        display().Grab().save(QString::fromStdString(Artifact("desktop_" + name + ".png"))));
  }

  static std::string Shares(const Toolbar& toolbar, const ModuleWindow& window) {
    std::string text;
    for (std::size_t i = 0; i < toolbar.shares.size(); ++i) {
      text += " " + window.faces[i] + "=" +
              std::to_string(static_cast<int>(toolbar.shares[i] * 100)) + "%";
    }
    return text;
  }

  // The step's judgement: the screenshot kept, the toolbars of the windows
  // in front whole, and exactly the expected windows on view besides
  // tooltips (the main window, and the dialogs the step opened).
  void Check(const std::string& step, const std::vector<const ModuleWindow*>& inFront,
             std::set<std::string> expectedWindows) {
    SCOPED_TRACE(step);
    display().MovePointer(kRest);
    for (const ModuleWindow* window : inFront) {
      const std::optional<Toolbar> toolbar = WaitForToolbar(*window, 5s);
      ASSERT_TRUE(toolbar.has_value()) << window->name << "'s toolbar is not on the screen";
      EXPECT_TRUE(toolbar->Whole())
          << "every button of " << window->name << " shows its face:" << Shares(*toolbar, *window);
    }
    std::set<std::string> shown;
    for (const XDisplay::Window& window : display().Windows()) {
      if (window.type == "TOOLTIP" || window.frame.width() <= 3) continue;
      shown.insert(window.overrideRedirect ? "menu or popup (" + window.type + ")" : window.title);
    }
    EXPECT_EQ(shown, expectedWindows) << "windows and menus on view";
    Shoot(step);
  }

  // Clicks the toolbar's button and brings the pointer back to rest.
  void Press(const Toolbar& toolbar, int index) {
    ASSERT_TRUE(display().Click(toolbar.Button(index)));
    display().MovePointer(kRest);
  }

  std::optional<XDisplay::Window> WaitAndFocus(const std::string& title) {
    std::optional<XDisplay::Window> window = display().WaitForWindow(title);
    if (window) display().Focus(window->id);
    return window;
  }

  // Starts bbsterm, trusts the new site and waits for the option window.
  std::optional<Toolbar> StartAndTrust(Bbsterm& bbsterm) {
    if (!bbsterm.Start()) return std::nullopt;
    if (!WaitAndFocus("New site")) return std::nullopt;
    display().Key("alt+t");
    if (!display().WaitForWindow(kConnectedTitle)) return std::nullopt;
    return WaitForToolbar(kOption);
  }

  // Whether the first line of the mail list under this toolbar shows text
  // (dark on white, or white on the selection's colour).
  bool ListShowsLines(const Toolbar& list) {
    const QImage screen = display().Grab();
    const QRect line(list.origin + QPoint(6, 46), QSize(300, 14));
    int dark = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
      for (int x = line.left(); x <= line.right(); ++x)
        dark += qGray(screen.pixel(x, y)) < 200 ? 1 : 0;
    }
    return dark > 30;
  }

  // The line's middle in the mail list under the toolbar.
  static QPoint ListLine(const Toolbar& list, int line) {
    return list.origin + QPoint(120, 54 + 17 * line);
  }

  // The site's Leave from this caller, as bbsd logged it.
  bool SiteHeardTheLeave(const std::string& reason) {
    return testing::WaitFor(
        [&] { return site_.site().Log().find("the caller left: " + reason) != std::string::npos; },
        5s);
  }

  // Waits for a popup menu (an override-redirect window that is no tooltip).
  bool WaitForMenu() {
    return display().WaitUntil([&] {
      const auto windows = display().Windows();
      return std::any_of(windows.begin(), windows.end(), [](const XDisplay::Window& w) {
        return w.overrideRedirect && w.type != "TOOLTIP";
      });
    });
  }

  // Right-clicks the window's band beside its toolbar: its popup menu.
  bool OpenMenuOf(const Toolbar& toolbar) {
    return display().Click(toolbar.origin + QPoint(300, 19), 3) && WaitForMenu();
  }
};

XDisplay* DesktopTest::display_ = nullptr;

TEST_F(DesktopTest, ACallersJourneyShowsEveryButtonWholeAndNoStrayWindow) {
  Bbsterm bbsterm(display(), site_.site().port());
  ASSERT_TRUE(bbsterm.Start());

  // Trust the site.
  ASSERT_TRUE(WaitAndFocus("New site")) << bbsterm.Errors();
  Check("01_new_site", {}, {kIdleTitle, "New site"});
  display().Key("alt+t");
  ASSERT_TRUE(display().WaitForWindow(kConnectedTitle)) << bbsterm.Errors() << site_.site().Log();
  std::optional<Toolbar> option = WaitForToolbar(kOption);
  ASSERT_TRUE(option);
  Check("02_connected", {&kOption}, {kConnectedTitle});
  EXPECT_NE(bbsterm.KnownSites().find("127.0.0.1:"), std::string::npos);

  // Open the mail folder and read the first message.
  Press(*option, 0);
  std::optional<Toolbar> list = WaitForToolbar(kMailList);
  ASSERT_TRUE(list);
  const bool lines = display().WaitUntil([&] { return ListShowsLines(*list); });
  Check("03_mail_folder", {&kMailList}, {kConnectedTitle});
  ASSERT_TRUE(lines) << "the folder's lines";
  ASSERT_TRUE(display().Click(ListLine(*list, 0), 1, 2));
  display().MovePointer(kRest);
  std::optional<Toolbar> reader = WaitForToolbar(kReader);
  ASSERT_TRUE(reader);
  Check("04_reader", {&kReader}, {kConnectedTitle});

  // Print it, into the PDF file bbsterm was given.
  Press(*reader, 4);
  ASSERT_TRUE(display().WaitUntil([&] {
    return testing::ReadText(bbsterm.PrintFile()).starts_with("%PDF");
  })) << "nothing printed";
  Check("05_printed", {&kReader}, {kConnectedTitle});

  // Reply, and close the composer without posting: the composer asks
  // before its text is thrown away.
  Press(*reader, 2);
  std::optional<Toolbar> composer = WaitForToolbar(kComposer);
  ASSERT_TRUE(composer);
  Check("06_reply", {&kComposer}, {kConnectedTitle});
  Press(*composer, 1);
  std::optional<XDisplay::Window> question;
  display().WaitUntil(
      [&] {
        for (const XDisplay::Window& window : display().Windows()) {
          if (window.title != kConnectedTitle && !window.overrideRedirect &&
              window.frame.width() > 3)
            question = window;
        }
        return question.has_value() ||
               !testing::FindToolbar(display().Grab(), kComposer.Pictures());
      },
      5s);
  EXPECT_TRUE(question.has_value())
      << "closing a composer with text asks before the text is thrown away";
  if (question) {
    Check("07_reply_question", {}, {kConnectedTitle, question->title});
    display().Focus(question->id);
    display().Key("alt+y");  // yes, throw it away
    display().WaitUntilGone(question->title, 5s);
  }
  EXPECT_TRUE(WaitUntilToolbarGone(kComposer)) << "the composer closed unsent";
  EXPECT_EQ(site_.MessagesHolding("Subject: Re: Lunch on Friday"), 0);

  // Compose a message with an attachment and post it, from the folder.
  Press(*reader, 5);
  ASSERT_TRUE(WaitUntilToolbarGone(kReader));
  list = WaitForToolbar(kMailList);
  ASSERT_TRUE(list);
  Press(*list, 4);
  composer = WaitForToolbar(kComposer);
  ASSERT_TRUE(composer);
  const QPoint client = composer->origin - QPoint(5, 3);
  const std::string attachment = bbsterm.home() + "/agenda.txt";
  testing::WriteText(attachment, "1. The harbour lights\n2. Any other business\n");
  ASSERT_TRUE(display().Click(client + QPoint(200, 60)));
  display().Type(DesktopSite::Folder(site_.bobId()) + "@localhost");  // bob, by his folder's name
  ASSERT_TRUE(display().Click(client + QPoint(200, 96)));
  display().Type("The agenda");
  ASSERT_TRUE(display().Click(client + QPoint(60, 160)));
  display().Type("Here it is.");
  ASSERT_TRUE(OpenMenuOf(*composer)) << "the composer's popup menu";
  display().Key("a");  // "&Attach a file"
  ASSERT_TRUE(WaitAndFocus("Get File to be attached"));
  Check("08_attach_file_dialog", {}, {kConnectedTitle, "Get File to be attached"});
  display().Type(attachment);
  display().Key("Return");
  ASSERT_TRUE(display().WaitUntilGone("Get File to be attached"));
  Check("09_composed", {&kComposer}, {kConnectedTitle});
  Press(*composer, 0);
  EXPECT_TRUE(WaitUntilToolbarGone(kComposer)) << "posting closes the composer";
  ASSERT_TRUE(WaitAndFocus("Confirmation"));
  Check("10_posted", {}, {kConnectedTitle, "Confirmation"});
  display().Key("Return");
  ASSERT_TRUE(display().WaitUntilGone("Confirmation"));
  EXPECT_TRUE(display().WaitUntil([&] { return site_.MessagesHolding("agenda.txt") == 1; }, 20s))
      << "the posting with its attachment reached bob\n"
      << site_.site().Log();
  Check("11_mail_folder_again", {&kMailList}, {kConnectedTitle});

  // The address book and the signature editor, from the option window.
  Press(*list, 6);
  ASSERT_TRUE(WaitUntilToolbarGone(kMailList));
  option = WaitForToolbar(kOption);
  ASSERT_TRUE(option);
  Press(*option, 3);
  std::optional<Toolbar> book = WaitForToolbar(kAddressBook);
  ASSERT_TRUE(book);
  Check("12_address_book", {&kAddressBook}, {kConnectedTitle});
  Press(*book, 3);
  ASSERT_TRUE(WaitUntilToolbarGone(kAddressBook));
  Press(*option, 2);
  std::optional<Toolbar> signature = WaitForToolbar(kSignature);
  ASSERT_TRUE(signature);
  Check("13_signature_editor", {&kSignature}, {kConnectedTitle});
  Press(*signature, 2);
  ASSERT_TRUE(WaitUntilToolbarGone(kSignature));

  // Change the NetID: dialog 1 asks, dialog 2 takes the new one.
  Press(*option, 1);
  ASSERT_TRUE(WaitAndFocus("UserID Editor"));
  Check("14_netid_question", {}, {kConnectedTitle, "UserID Editor"});
  display().Key("Return");  // Yes
  ASSERT_TRUE(WaitAndFocus("Userid Editor"));
  display().Type("harbourann");
  Check("15_netid_new", {}, {kConnectedTitle, "Userid Editor"});
  display().Key("Return");  // OK
  ASSERT_TRUE(display().WaitUntilGone("Userid Editor"));
  EXPECT_TRUE(display().WaitUntil([&] {
    return site_.site().Bbsd({"user", "list", site_.site().dir()}).out.find("harbourann") !=
           std::string::npos;
  })) << site_.site().Bbsd({"user", "list", site_.site().dir()}).out;
  // Should the module tell the outcome in a box of its own, the caller
  // reads it and answers it.
  std::optional<XDisplay::Window> outcome;
  display().WaitUntil(
      [&] {
        for (const XDisplay::Window& window : display().Windows()) {
          if (window.title != kConnectedTitle && window.frame.width() > 3 &&
              !window.overrideRedirect)
            outcome = window;
        }
        return outcome.has_value();
      },
      1s);
  if (outcome) {
    Shoot("16_netid_outcome");
    display().Focus(outcome->id);
    display().Key("Return");
    EXPECT_TRUE(display().WaitUntilGone(outcome->title));
  }
  Check("16_netid_changed", {&kOption}, {kConnectedTitle});

  // Disconnect from the File menu, and connect again with Ctrl+O.
  const std::optional<XDisplay::Window> main = display().WindowTitled(kConnectedTitle);
  ASSERT_TRUE(main);
  display().Focus(main->id);
  display().Key("alt+f");
  ASSERT_TRUE(WaitForMenu()) << "the File menu";
  display().Key("d");
  ASSERT_TRUE(display().WaitForWindow(kIdleTitle));
  EXPECT_TRUE(WaitUntilToolbarGone(kOption)) << "no window of the module is left";
  EXPECT_TRUE(SiteHeardTheLeave("The caller disconnected."));
  Check("17_disconnected", {}, {kIdleTitle});
  display().Focus(display().WindowTitled(kIdleTitle)->id);
  display().Key("ctrl+o");
  ASSERT_TRUE(WaitAndFocus("Connect to a site"));
  display().Type(kPassword);
  Check("18_connect_dialog", {}, {kIdleTitle, "Connect to a site"});
  display().Key("Return");
  ASSERT_TRUE(display().WaitForWindow(kConnectedTitle)) << bbsterm.Errors();
  ASSERT_TRUE(WaitForToolbar(kOption));
  Check("19_reconnected", {&kOption}, {kConnectedTitle});

  const auto [code, took] = bbsterm.EndWith([&] { bbsterm.process().Signal(SIGTERM); });
  EXPECT_EQ(code, 0) << bbsterm.Errors();
  EXPECT_LT(took, 1s);
}

// --- Ending with a dialog open -------------------------------------------------------

// Opens a dialog from the option window; the title of the window it opens,
// empty for a popup menu.
using DialogOpener = std::function<std::string(DesktopTest&, const Toolbar& option)>;

struct Ending {
  const char* name;
  DialogOpener open;
  const char* how;  // "SIGTERM", "SIGHUP", "SIGINT" or "close box"
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class EndingTest : public DesktopTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingTest, EndsWithinASecondTheModuleEndedFirst) {
  Bbsterm bbsterm(display(), site_.site().port());
  const std::optional<Toolbar> option = StartAndTrust(bbsterm);
  ASSERT_TRUE(option) << bbsterm.Errors();
  const std::string title = GetParam().open(*this, *option);
  if (title.empty()) {
    ASSERT_TRUE(WaitForMenu());
  } else {
    ASSERT_TRUE(display().WaitForWindow(title)) << title;
  }
  const std::string how = GetParam().how;
  const int signal = how == "SIGHUP" ? SIGHUP : how == "SIGINT" ? SIGINT : SIGTERM;
  const std::optional<XDisplay::Window> main = display().WindowTitled(kConnectedTitle);
  ASSERT_TRUE(main);
  const auto [code, took] = bbsterm.EndWith([&] {
    if (how == "close box") {
      display().RequestClose(main->id);
    } else {
      bbsterm.process().Signal(signal);
    }
  });
  EXPECT_EQ(code, 0) << bbsterm.Errors();
  EXPECT_LT(took, 1s);
  EXPECT_TRUE(SiteHeardTheLeave("The caller disconnected.")) << site_.site().Log();
  EXPECT_TRUE(std::filesystem::exists(bbsterm.home() + "/config/bbsterm/exzeb.ini"));
  for (const std::filesystem::path& index : bbsterm.FolderIndexes()) {
    EXPECT_EQ(std::filesystem::file_size(index) % proto::kFolderRecordSize, 0u)
        << index << " holds whole records";
  }
  EXPECT_TRUE(display().WaitUntil([&] { return !display().WindowTitled(kConnectedTitle); }, 2s));
}

std::string OpenNetIdQuestion(DesktopTest& test, const Toolbar& option) {
  test.Press(option, 1);
  return "UserID Editor";
}

// The signature switch tells what it did in a message box.
std::string OpenSignatureSwitchNotice(DesktopTest& test, const Toolbar& option) {
  test.Press(option, 2);
  const std::optional<Toolbar> signature = test.WaitForToolbar(kSignature);
  if (signature) test.Press(*signature, 0);
  return "Signature Option";
}

// The second message has an attachment; the reader's menu detaches it.
std::string OpenDetachDialog(DesktopTest& test, const Toolbar& option) {
  test.Press(option, 0);
  const std::optional<Toolbar> list = test.WaitForToolbar(kMailList);
  if (!list || !test.display().WaitUntil([&] { return test.ListShowsLines(*list); })) return "-";
  test.display().Click(DesktopTest::ListLine(*list, 1), 1, 2);
  const std::optional<Toolbar> reader = test.WaitForToolbar(kReader);
  if (reader && test.OpenMenuOf(*reader)) test.display().Key("f");  // "Detach attached &file"
  return "Detach attached files";
}

std::string OpenAttachmentFileDialog(DesktopTest& test, const Toolbar& option) {
  test.Press(option, 0);
  const std::optional<Toolbar> list = test.WaitForToolbar(kMailList);
  if (list) test.Press(*list, 4);
  const std::optional<Toolbar> composer = test.WaitForToolbar(kComposer);
  if (composer && test.OpenMenuOf(*composer)) test.display().Key("a");  // "&Attach a file"
  return "Get File to be attached";
}

std::string OpenOptionMenu(DesktopTest& test, const Toolbar& option) {
  test.display().Click(option.origin + QPoint(300, 19), 3);
  return "";
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, EndingTest,
    ::testing::Values(Ending{"NetIdQuestionSigterm", &OpenNetIdQuestion, "SIGTERM"},
                      Ending{"NetIdQuestionCloseBox", &OpenNetIdQuestion, "close box"},
                      Ending{"MessageBoxSighup", &OpenSignatureSwitchNotice, "SIGHUP"},
                      Ending{"DetachDialogSigterm", &OpenDetachDialog, "SIGTERM"},
                      Ending{"FileDialogSigint", &OpenAttachmentFileDialog, "SIGINT"},
                      Ending{"PopupMenuSigterm", &OpenOptionMenu, "SIGTERM"}),
    [](const auto& info) { return std::string(info.param.name); });

// bbsterm's own question, before any module runs: the site is not trusted,
// nothing is pinned.
TEST_F(DesktopTest, EndsWithinASecondWhileItsOwnQuestionIsOpen) {
  Bbsterm bbsterm(display(), site_.site().port());
  ASSERT_TRUE(bbsterm.Start());
  ASSERT_TRUE(display().WaitForWindow("New site")) << bbsterm.Errors();
  const auto [code, took] = bbsterm.EndWith([&] { bbsterm.process().Signal(SIGTERM); });
  EXPECT_EQ(code, 0) << bbsterm.Errors();
  EXPECT_LT(took, 1s);
  EXPECT_EQ(bbsterm.KnownSites(), "");
  EXPECT_TRUE(SiteHeardTheLeave("The caller did not trust the site.")) << site_.site().Log();
}

}  // namespace
}  // namespace zeb
