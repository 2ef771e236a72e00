// The site's own address book, signature and To choices as a sysop gives
// them and callers get them: the files put into a site made with `bbsd
// init`, signed with `bbsd sign`, `bbsd serve` as a separate process, and
// bbsterm's connection to it with the terminal module on the headless
// window layer. A new caller finds them in his signature editor, address
// book and composer; a caller with his own keeps his; a file changed after
// signing, never signed or signed by another key stays with the site and is
// logged; a changed file goes out again, an unchanged one does not, a
// removed one leaves the callers' stores; and a terminal of the first link
// version is served as before.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "hosts/link/module_signature.h"
#include "hosts/terminal/bbsterm/terminal_connection.h"
#include "platform/ui/headless/headless_ui.h"
#include "tests/support/bbsd_site.h"
#include "tests/support/event_pump.h"
#include "tests/support/raw_link.h"

namespace zeb {
namespace {

using bbsterm::TerminalConnection;
using testing::Pump;
using namespace std::chrono_literals;

// The first three are pressed in the option window and kCompose in the mail list. The last two are
// read, kTo in the composer and kSignatureText in the signature editor.
constexpr int kOpenFolder = 3;
constexpr int kEditSignature = 306;
constexpr int kEditAddressBook = 307;
constexpr int kCompose = 302;
constexpr int kTo = 310;
constexpr int kSignatureText = 1;

// The text is compared byte for byte in the stores and in the editor, so its line ends must
// survive the whole way.
constexpr char kSiteSignature[] = "-- \r\nHarbour Lights BBS, where the mail comes in\r\n";

// Pads the id to five digits, so 7 gives "zeb00007". A longer id is not cut: even the longest
// 32-bit number, sign included, fits the 16 bytes with its closing zero.
std::string FolderName(std::int32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "zeb%05d", id);
  return name;
}

// One record of an address book (terminal/ui/address_book.h): slot, then
// name and address in 64-byte fields.
std::string BookRecord(std::int32_t slot, const std::string& name, const std::string& address) {
  // 132 is 4 bytes of slot and two fields of 64. Starting from zeros leaves both texts ended and
  // padded with zeros.
  std::string record(132, '\0');
  // The slot goes in lowest byte first, so slot 1 becomes 01 00 00 00 whatever the byte order of
  // the machine.
  for (int i = 0; i < 4; ++i) {
    record[i] = static_cast<char>(static_cast<std::uint32_t>(slot) >> (8 * i));
  }
  // Each replacement is as long as what it replaces, so the record keeps its 132 bytes. Name and
  // address must stay under 64 bytes, or a name would run into the address field and an address
  // would lengthen the record.
  record.replace(4, name.size(), name);
  record.replace(68, address.size(), address);
  return record;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search moves on by one character, so overlapping matches count too.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One caller's terminal, its own configuration and data directories.
class Caller {
 public:
  // The handlers capture this object's address, so a Caller must stay where it was made. They only
  // set flags, which Call and Hangup wait for while pumping events.
  explicit Caller(ui::HeadlessUi& ui) : ui_(ui), mdi_(ui.CreateMdiClient()) {
    connection_ = std::make_unique<TerminalConnection>(
        bbsterm::TerminalPaths{QString::fromStdString(config_.path()),
                               QString::fromStdString(data_.path())},
        mdi_);
    QObject::connect(connection_.get(), &TerminalConnection::entered, [this] { entered_ = true; });
    QObject::connect(connection_.get(), &TerminalConnection::ended, [this] { over_ = true; });
    // A failure also sets over_, so that a wait for the end of the call does not run to its time
    // limit. The reason stays in failed_ for the test's message; a later Call does not clear it.
    QObject::connect(connection_.get(), &TerminalConnection::failed, [this](const QString& why) {
      failed_ = why.toStdString();
      over_ = true;
    });
  }

  // Connects and waits for the opening exchange to end with the option window.
  ui::Window Call(std::uint16_t port) {
    // Hanging up leaves over_ set, so without this reset a second call would look finished before
    // it had begun.
    entered_ = over_ = false;
    connection_->Connect("127.0.0.1", port, "ann", "ann's secret");
    // Gives 0 both when the wait runs out and when the connection ends before the caller is let
    // in.
    if (!Pump([&] { return entered_ || over_; }) || !entered_) return 0;
    // Entering comes before the option window, so this is a second wait. Its result can be
    // ignored: if the window never came, the search below gives 0.
    Pump([&] { return ui_.FindWindow("Option") != 0 || over_; });
    return ui_.FindWindow("Option");
  }
  bool Hangup() {
    // over_ is not reset first, so this succeeds at once when the connection has already ended.
    connection_->Disconnect();
    return Pump([&] { return over_; });
  }

  // The text the signature editor shows when it opens.
  std::string SignatureShown(ui::Window option) {
    // Opening the editor is more than reading: for a caller without a signature it takes over the
    // site's and writes it as his own. Checks on the stored zebsig.txt must therefore come before
    // this call.
    ui_.PressButton(option, kEditSignature);
    const ui::Window editor = ui_.FindWindow("Signature");
    return editor == 0 ? "(no editor)" : ui_.Control(editor, kSignatureText)->text;
  }
  std::vector<std::string> AddressBookLines(ui::Window option) {
    ui_.PressButton(option, kEditAddressBook);
    return Lines(ui_.FindWindow("AddressBook"), 0);
  }
  // Goes the caller's way from the option window through the mail list to the composer. The list
  // is waited for with events running, while the composer is looked up directly after the button.
  std::vector<std::string> ToChoices(ui::Window option) {
    ui_.PressButton(option, kOpenFolder);
    Pump([&] { return ui_.FindWindow("MailList") != 0; });
    ui_.PressButton(ui_.FindWindow("MailList"), kCompose);
    return Lines(ui_.FindWindow("MailCompose"), kTo);
  }

  std::string Stored(const std::string& name) const { return StoreDir() + "/" + name; }
  // Known only to the connection, which is asked each time; the tests write into this directory as
  // well as read from it.
  std::string StoreDir() const { return connection_->storeDir().toStdString(); }
  const std::string& failed() const { return failed_; }

 private:
  std::vector<std::string> Lines(ui::Window window, int control) {
    std::vector<std::string> lines;
    // A window or control that is not there gives an empty list, so the test fails on its
    // comparison with the expected lines instead of dereferencing nothing.
    const auto info = window == 0 ? std::nullopt : ui_.Control(window, control);
    if (!info) return lines;
    for (const auto& line : info->lines) lines.push_back(line.text);
    return lines;
  }

  ui::HeadlessUi& ui_;
  ui::Window mdi_;
  testing::TempDir config_;
  testing::TempDir data_;
  // Declared after the two directories, so it is destroyed while they still exist.
  std::unique_ptr<TerminalConnection> connection_;
  bool entered_ = false;
  bool over_ = false;
  std::string failed_;
};

class SiteFilesTest : public ::testing::Test {
 protected:
  // The caller's account must exist before a call can log in, and its id is needed for his file
  // names. Sodium is started for this process, which signs and verifies by itself; the server is a
  // separate one. A failed assertion here keeps the test body from running.
  void SetUp() override {
    annId_ = site_.AddUser("ann", "ann's secret", {"--first", "Ann", "--last", "Lee"});
    ASSERT_GT(annId_, 0);
    ASSERT_TRUE(link::StartSodium());
    ASSERT_TRUE(site_.Serve()) << site_.ServerErrors();
  }

  std::string SiteFile(const std::string& name) const { return site_.Path("modules/" + name); }
  void Put(const std::string& name, const std::string& content) const {
    testing::WriteText(SiteFile(name), content);
  }
  // The server is already running when the tests put and sign files, so new content has to reach
  // callers without a restart. A failed assertion ends only this helper and not the test that
  // called it.
  void Sign() const {
    const testing::CommandResult sign = site_.Bbsd({"sign", site_.dir()});
    ASSERT_EQ(sign.exitCode, 0) << sign.err;
  }
  // Waits for the log to hold the line as often as given.
  bool Logged(const std::string& line, std::size_t times) const {
    // The server writes its log from another process, so a line may come a little after the
    // terminal has seen the effect. More lines than asked for fail as well, once the time has run
    // out.
    return testing::WaitFor([&] { return Count(site_.Log(), line) == times; }, 5s);
  }
  std::string OwnFile(const std::string& extension) const { return FolderName(annId_) + extension; }

  ui::HeadlessUi ui_;
  testing::BbsdSite site_;
  std::int32_t annId_ = 0;
};

TEST_F(SiteFilesTest, SignSignsEachSiteFileBesideTheModuleAndSaysWhich) {
  Put("zebsig.txt", kSiteSignature);
  Put("zebaddrs.txt", "list@lists.example.org\n");
  const testing::CommandResult sign = site_.Bbsd({"sign", site_.dir()});
  ASSERT_EQ(sign.exitCode, 0) << sign.err;

  // Three are the module, which the site already has, and the two files put above. The third site
  // file, zebaddrs.dat, is absent and must not be counted.
  EXPECT_EQ(Count(sign.out, "Signed "), 3u) << sign.out;
  for (const char* name : {"zebterm.dll", "zebsig.txt", "zebaddrs.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(sign.out.find("Signed " + SiteFile(name) + " ("), std::string::npos) << sign.out;
    const std::vector<std::uint8_t> key = testing::ReadBytes(site_.Path("keys/module.pub"));
    const std::vector<std::uint8_t> signature = testing::ReadBytes(SiteFile(name) + ".sig");
    // The sizes are asserted before the copies below because the targets are fixed arrays, and a
    // longer file would be written past their end.
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(signature.size(), 64u);
    link::SigningKey publicKey{};
    link::Signature sig{};
    std::copy(key.begin(), key.end(), publicKey.begin());
    std::copy(signature.begin(), signature.end(), sig.begin());
    EXPECT_TRUE(link::VerifyModule(testing::ReadBytes(SiteFile(name)), sig, publicKey));
  }
  EXPECT_FALSE(testing::Exists(SiteFile("zebaddrs.dat.sig"))) << "no file, no signature";
}

TEST_F(SiteFilesTest, ANewCallerFindsTheSitesSignatureAddressBookAndToChoices) {
  Put("zebsig.txt", kSiteSignature);
  // The slots run opposite to the alphabet, so the expected lines further down show that the book
  // is listed by name and not by slot.
  Put("zebaddrs.dat", BookRecord(0, "Sysop", "sysop@bbs.example.org") +
                          BookRecord(1, "Help desk", "help@bbs.example.org"));
  Put("zebaddrs.txt", "list@lists.example.org\n");
  Sign();

  Caller caller(ui_);
  const ui::Window option = caller.Call(site_.port());
  ASSERT_NE(option, 0u) << caller.failed();
  // These comparisons must precede the opening of the signature editor, which takes zebsig.txt out
  // of the store.
  for (const char* name : {"zebsig.txt", "zebaddrs.dat", "zebaddrs.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testing::ReadBytes(caller.Stored(name)), testing::ReadBytes(SiteFile(name)));
    EXPECT_EQ(testing::ReadBytes(caller.Stored(name) + ".sig"),
              testing::ReadBytes(SiteFile(name) + ".sig"));
    EXPECT_TRUE(Logged(std::string("sent ") + name + " (", 1)) << site_.Log();
  }

  EXPECT_EQ(caller.SignatureShown(option), kSiteSignature);
  EXPECT_EQ(testing::ReadText(caller.Stored(OwnFile(".sig"))), kSiteSignature)
      << "the site's signature became the caller's";
  EXPECT_EQ(caller.AddressBookLines(option),
            (std::vector<std::string>{"Help desk <help@bbs.example.org>",
                                      "Sysop <sysop@bbs.example.org>"}));
  // The line from zebaddrs.txt comes first, followed by the address book's entries in the book's
  // own order.
  EXPECT_EQ(caller.ToChoices(option),
            (std::vector<std::string>{"list@lists.example.org", "Help desk <help@bbs.example.org>",
                                      "Sysop <sysop@bbs.example.org>"}));
  EXPECT_TRUE(caller.Hangup());

  // Taken over or not, the site's files are not sent again while they stay
  // as they are.
  ASSERT_NE(caller.Call(site_.port()), 0u) << caller.failed();
  // The count is still the one from the first call. The opening bracket ends the searched text, so
  // that exactly this file name is matched.
  for (const char* name : {"zebsig.txt", "zebaddrs.dat", "zebaddrs.txt"}) {
    EXPECT_EQ(Count(site_.Log(), std::string("sent ") + name + " ("), 1u) << site_.Log();
  }
  // The file's absence after being taken over must not pass for a missing copy, since a missing
  // copy is a reason to send.
  EXPECT_FALSE(testing::Exists(caller.Stored("zebsig.txt"))) << "taken over, not stored again";
  EXPECT_EQ(testing::ReadText(caller.Stored(OwnFile(".sig"))), kSiteSignature);
  EXPECT_TRUE(caller.Hangup());
}

TEST_F(SiteFilesTest, ACallerWithHisOwnSignatureAndBookKeepsThem) {
  Caller caller(ui_);
  // This first call runs before the site has files of its own, so the caller's signature and book
  // are in place in his store before the site's versions can arrive.
  ASSERT_NE(caller.Call(site_.port()), 0u) << caller.failed();
  ASSERT_TRUE(caller.Hangup());
  const std::string ownBook = BookRecord(0, "Bob Stone", "bob@example.org");
  testing::WriteText(caller.Stored(OwnFile(".sig")), "Ann\r\n");
  testing::WriteText(caller.Stored(OwnFile(".add")), ownBook);

  Put("zebsig.txt", kSiteSignature);
  Put("zebaddrs.dat", BookRecord(0, "Sysop", "sysop@bbs.example.org"));
  Sign();
  // The first round brings the site's files into the store beside the caller's own. The second
  // shows that they still wait there and are not sent again, as both counts stay at 1.
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    const ui::Window option = caller.Call(site_.port());
    ASSERT_NE(option, 0u) << caller.failed();
    EXPECT_EQ(caller.SignatureShown(option), "Ann\r\n");
    EXPECT_EQ(caller.AddressBookLines(option),
              std::vector<std::string>{"Bob Stone <bob@example.org>"});
    EXPECT_EQ(testing::ReadText(caller.Stored(OwnFile(".sig"))), "Ann\r\n");
    EXPECT_EQ(testing::ReadText(caller.Stored(OwnFile(".add"))), ownBook);
    // The site's copies wait in the store, neither taken nor sent again.
    EXPECT_EQ(testing::ReadText(caller.Stored("zebsig.txt")), kSiteSignature);
    EXPECT_TRUE(testing::Exists(caller.Stored("zebaddrs.dat")));
    EXPECT_TRUE(Logged("sent zebsig.txt (", 1)) << site_.Log();
    EXPECT_TRUE(Logged("sent zebaddrs.dat (", 1)) << site_.Log();
    ASSERT_TRUE(caller.Hangup());
  }
}

TEST_F(SiteFilesTest, AFileWhoseSignatureIsWrongOrMissingStaysWithTheSiteAndIsLogged) {
  Put("zebsig.txt", kSiteSignature);
  Put("zebaddrs.txt", "list@lists.example.org\n");
  Sign();
  // The signature made a moment ago belongs to the old text, so it no longer fits this one.
  Put("zebsig.txt", "-- \r\nchanged after signing\r\n");
  // Put after signing, this file has no signature at all and gets a log line of its own kind.
  Put("zebaddrs.dat", BookRecord(0, "Never", "never@signed.example"));
  const link::SigningKeyPair otherKey = link::GenerateSigningKey();
  const std::vector<std::uint8_t> list = testing::ReadBytes(SiteFile("zebaddrs.txt"));
  // This signature does fit the file's bytes but comes from another key. The server must find it
  // as wrong as one for changed content.
  const link::Signature byOtherKey = link::SignModule(list, otherKey.secretKey);
  testing::WriteBytes(SiteFile("zebaddrs.txt.sig"), {byOtherKey.begin(), byOtherKey.end()});

  Caller caller(ui_);
  const ui::Window option = caller.Call(site_.port());
  ASSERT_NE(option, 0u) << caller.failed();
  const struct {
    const char* name;
    const char* logged;
  } cases[] = {
      {"zebsig.txt", "zebsig.txt not sent: its signature is wrong; bbsd sign makes one"},
      {"zebaddrs.dat", "zebaddrs.dat not sent: its signature is missing; bbsd sign makes one"},
      {"zebaddrs.txt", "zebaddrs.txt not sent: its signature is wrong; bbsd sign makes one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Logged(c.logged, 1)) << site_.Log();
    EXPECT_FALSE(testing::Exists(caller.Stored(c.name)));
    EXPECT_FALSE(testing::Exists(caller.Stored(std::string(c.name) + ".sig")));
  }
  // The module's name starts with zeb too, which accounts for the one match. The refusals read
  // "not sent:" with a colon, so this search passes over them.
  EXPECT_EQ(Count(site_.Log(), "sent zeb"), 1u) << "only the module went out:\n" << site_.Log();
  // With no site signature delivered, the editor falls back on its built-in text.
  EXPECT_EQ(caller.SignatureShown(option), "Please edit this signature file.");
  EXPECT_TRUE(caller.Hangup());
}

TEST_F(SiteFilesTest, AChangedFileIsSentAgainAnUnchangedOneNotAndARemovedOneLeavesTheStore) {
  Put("zebsig.txt", kSiteSignature);
  Put("zebaddrs.txt", "list@lists.example.org\n");
  Sign();
  Caller caller(ui_);
  ASSERT_NE(caller.Call(site_.port()), 0u) << caller.failed();
  ASSERT_TRUE(caller.Hangup());
  // The line is 22 characters and a line feed, 23 bytes. With a second address of the same length
  // the file has 46, the number expected after the change.
  EXPECT_TRUE(Logged("sent zebaddrs.txt (23 bytes; the caller's copy was missing)", 1))
      << site_.Log();

  Put("zebaddrs.txt", "list@lists.example.org\nnews@lists.example.org\n");
  Sign();
  ASSERT_NE(caller.Call(site_.port()), 0u) << caller.failed();
  ASSERT_TRUE(caller.Hangup());
  EXPECT_TRUE(Logged("sent zebaddrs.txt (46 bytes; the caller's copy differs)", 1)) << site_.Log();
  // The second signing covered zebsig.txt as well, but its content is the same, so the count must
  // remain 1.
  EXPECT_TRUE(Logged("sent zebsig.txt (", 1)) << site_.Log();
  EXPECT_EQ(testing::ReadText(caller.Stored("zebaddrs.txt")),
            "list@lists.example.org\nnews@lists.example.org\n");

  // Only the file is removed and its signature stays behind at the site. The caller must lose both
  // of his copies all the same, while zebsig.txt, which the site still has, stays in his store.
  ASSERT_EQ(std::remove(SiteFile("zebaddrs.txt").c_str()), 0);
  ASSERT_NE(caller.Call(site_.port()), 0u) << caller.failed();
  EXPECT_FALSE(testing::Exists(caller.Stored("zebaddrs.txt")));
  EXPECT_FALSE(testing::Exists(caller.Stored("zebaddrs.txt.sig")));
  EXPECT_EQ(testing::ReadText(caller.Stored("zebsig.txt")), kSiteSignature);
  EXPECT_TRUE(caller.Hangup());
}

TEST_F(SiteFilesTest, ATerminalOfTheFirstLinkVersionIsServedAsBefore) {
  Put("zebsig.txt", kSiteSignature);
  Sign();
  testing::RawLink old(site_.port());
  ASSERT_TRUE(old.connected());
  // Speaks the link by hand, since the test needs a terminal that announces version 1.
  old.SendBytes(link::Encode(link::Hello{.version = 1}));
  std::vector<link::FrameKind> kinds;
  // Answers the welcome and the module query, passes over the other frames expected on the way in,
  // and stops at the first frame of another kind. That frame is then the last in kinds, or the
  // loop ends because no more frames come.
  while (auto frame = old.Receive()) {
    kinds.push_back(frame->kind);
    if (frame->kind == link::FrameKind::Welcome) {
      // The site must answer with the caller's version and not with the highest one it speaks,
      // which is 2.
      EXPECT_EQ(link::DecodeWelcome(frame->body)->version, 1);
      old.SendBytes(link::Encode(link::Login{.user = "ann", .password = "ann's secret"}));
    } else if (frame->kind == link::FrameKind::ModuleQuery) {
      old.SendBytes(link::Encode(link::ModuleReport{.name = "zebterm.dll"}));
    } else if (frame->kind != link::FrameKind::ModuleChunk &&
               frame->kind != link::FrameKind::ModuleVerdict &&
               frame->kind != link::FrameKind::ModuleSignature &&
               frame->kind != link::FrameKind::LoginAccepted) {
      break;
    }
  }
  ASSERT_FALSE(kinds.empty());
  // Ending on Enter shows that the login went through. A query about site files would have stopped
  // the loop earlier, as it is not among the frames passed over.
  EXPECT_EQ(kinds.back(), link::FrameKind::Enter);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), link::FrameKind::SiteFileQuery), 0);
  // Not even a refusal may be logged: for this terminal the signed file waiting at the site is not
  // mentioned.
  EXPECT_EQ(Count(site_.Log(), "zebsig.txt"), 0u) << site_.Log();

  // Version 3 lies just above the range of 1 to 2, and the refusal must be the first frame, before
  // a login is asked for.
  testing::RawLink newer(site_.port());
  newer.SendBytes(link::Encode(link::Hello{.version = 3}));
  const auto refused = newer.Receive();
  ASSERT_TRUE(refused);
  ASSERT_EQ(refused->kind, link::FrameKind::Refused);
  EXPECT_EQ(link::DecodeRefused(refused->body)->reason,
            "This site speaks link versions 1 to 2; please use a bbsterm that speaks one of them.");
}

}  // namespace
}  // namespace zeb

int main(int argc, char** argv) {
  // Qt needs its application object before the connections use events and timers, so this program
  // has its own main. It is made first and lives until the tests have run.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
