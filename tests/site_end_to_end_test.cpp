// The whole system as it runs for a sysop and a caller: a site made with
// `bbsd init`, callers added with `bbsd user add`, mail handed to the real
// zebdeliver, `bbsd serve` as a separate process on a loopback port, and
// bbsterm's connection to it over TLS with the terminal module on the
// headless window layer, driven as a caller drives it: the module handed
// over and verified, the folder listed, a message read and deleted, the
// NetID changed, leaving — and what goes wrong: a module whose signature
// does not verify, a wrong password, a site that goes away.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "hosts/terminal/bbsterm/terminal_connection.h"
#include "platform/ui/headless/headless_ui.h"
#include "proto/folder_record.h"
#include "tests/support/bbsd_site.h"
#include "tests/support/event_pump.h"

namespace zeb {
namespace {

using bbsterm::TerminalConnection;
using namespace std::chrono_literals;

// Drives bbsterm's TerminalConnection against a live bbsd process and checks what the caller sees,
// what lands in the caller's store and what remains at the site. The fixture makes a site with one
// caller, ann, and has it serving before a test body runs. A Caller then wraps one connection,
// whose signals set flags that its waiting methods read. The connection advances while the Qt
// event loop turns, so waits on the terminal go through Pump; a plain sleep would stall it.
// Windows live in the fixture's HeadlessUi, found by name and driven by button id.
constexpr int kOpenFolder = 3;
constexpr int kChangeNetId = 305;
// The same id closes both the list window and the option window; which one is meant depends on the
// window passed to Press.
constexpr int kClose = 301;
constexpr int kRead = 317;
constexpr int kDeleteMark = 303;

using testing::Pump;

// Gives the name mail is delivered to for a user id, padded to five digits: 42 becomes zeb00042.
// The padding is a minimum, so 123456 gives zeb123456, and 16 bytes still hold the longest 32-bit
// number with its sign.
std::string FolderName(std::int32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "zeb%05d", id);
  return name;
}

std::size_t FilesIn(const std::string& dir) {
  std::size_t n = 0;
  // Adds the bool as 0 or 1 and does not descend, so subdirectories and the files in them are left
  // out.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.is_regular_file();
  return n;
}

// The size of the caller's local folder index in the site's store.
std::uintmax_t LocalIndexSize(const std::string& store) {
  // Takes the first .fld file the walk meets, and the order of the walk is unspecified, so the
  // answer is only meaningful while the store holds a single folder index.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(store)) {
    if (entry.path().extension() == ".fld") return entry.file_size();
  }
  return 0;
}

// One caller's terminal: its own configuration and data directories, and
// the connection with what it told the caller.
class Caller {
 public:
  explicit Caller(ui::HeadlessUi& ui) : ui_(ui), mdi_(ui.CreateMdiClient()) {
    connection_ = std::make_unique<TerminalConnection>(
        bbsterm::TerminalPaths{QString::fromStdString(config_.path()),
                               QString::fromStdString(data_.path())},
        mdi_);
    // The handlers hold this Caller's address, so it must stay in place while the connection
    // lives. Both ended and failed set over_, so a wait need not know which way the call will
    // finish.
    QObject::connect(connection_.get(), &TerminalConnection::entered, [this] { entered_ = true; });
    QObject::connect(connection_.get(), &TerminalConnection::moduleTransferred,
                     [this] { ++transfers_; });
    QObject::connect(connection_.get(), &TerminalConnection::ended,
                     [this](const QString& why) { ended_ = why.toStdString(), over_ = true; });
    QObject::connect(connection_.get(), &TerminalConnection::failed,
                     [this](const QString& why) { failed_ = why.toStdString(), over_ = true; });
  }

  // Connects and waits for the module to be entered or the call to end.
  bool Call(std::uint16_t port, const std::string& user, const std::string& password) {
    // Clears what an earlier call left, or the wait below would end at once on old flags.
    // transfers_ is not cleared: it counts over all calls of this Caller.
    entered_ = over_ = false;
    ended_.clear();
    failed_.clear();
    connection_->Connect("127.0.0.1", port, QString::fromStdString(user),
                         QString::fromStdString(password));
    // entered_ is tested again because the wait also ends on over_: a refused login makes Pump
    // return true but Call return false.
    return Pump([&] { return entered_ || over_; }) && entered_;
  }

  // The option window, once the opening exchange has run.
  ui::Window Option() {
    // Watching over_ as well lets a call that ends during the exchange return at once instead of
    // after Pump's 20 seconds.
    Pump([&] { return ui_.FindWindow("Option") != 0 || over_; });
    return ui_.FindWindow("Option");
  }

  bool Press(ui::Window window, int id) { return ui_.PressButton(window, id); }
  std::vector<std::string> ListLines() {
    std::vector<std::string> lines;
    // Gives no lines when the control is not found, so a test can poll the count while the list is
    // still on its way.
    if (const auto list = ui_.Control(ui_.FindWindow("MailList"), 0)) {
      for (const auto& line : list->lines) lines.push_back(line.text);
    }
    return lines;
  }
  bool WaitOver() { return Pump([&] { return over_; }); }

  TerminalConnection& connection() { return *connection_; }
  ui::Window mdiClient() const { return mdi_; }
  std::string StoreDir() const { return connection_->storeDir().toStdString(); }
  int transfers() const { return transfers_; }
  const std::string& ended() const { return ended_; }
  const std::string& failed() const { return failed_; }

 private:
  ui::HeadlessUi& ui_;
  ui::Window mdi_;
  testing::TempDir config_;
  testing::TempDir data_;
  // Declared after the two directories, so the connection is destroyed before they are.
  std::unique_ptr<TerminalConnection> connection_;
  bool entered_ = false;
  bool over_ = false;
  int transfers_ = 0;
  std::string ended_;
  std::string failed_;
};

class SiteEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // AddUser gives 0 when it finds no id. A failed ASSERT here keeps the test body from running
    // against a site that is not up.
    annId_ = site_.AddUser("ann", "ann's secret", {"--first", "Ann", "--last", "Lee"});
    ASSERT_GT(annId_, 0);
    ASSERT_TRUE(site_.Serve()) << site_.ServerErrors();
  }

  ui::HeadlessUi ui_;
  testing::BbsdSite site_;
  std::int32_t annId_ = 0;
};

TEST_F(SiteEndToEndTest, ACallerReadsDeletesChangesTheNetIdAndLeaves) {
  const std::string folder = FolderName(annId_);
  ASSERT_EQ(site_.Deliver(folder, "From: Bob Stone <bob@example.org>\nSubject: Lunch\n\nAt noon?\n"), 0);
  ASSERT_EQ(site_.Deliver(folder, "From: cy@example.org\nSubject: Minutes\n\nAttached.\n"), 0);

  Caller caller(ui_);
  ASSERT_TRUE(caller.Call(site_.port(), "ann", "ann's secret")) << caller.failed();
  EXPECT_EQ(caller.transfers(), 1) << "the first call hands the module over";
  EXPECT_EQ(testing::ReadBytes(caller.StoreDir() + "/zebterm.dll"),
            testing::ReadBytes(site_.Path("modules/zebterm.dll")));
  const ui::Window option = caller.Option();
  ASSERT_NE(option, 0u) << "the opening exchange ends with the option window";

  ASSERT_TRUE(caller.Press(option, kOpenFolder));
  ASSERT_TRUE(Pump([&] { return caller.ListLines().size() == 2; })) << "the folder is listed";
  EXPECT_NE(caller.ListLines()[0].find("Bob Stone"), std::string::npos) << caller.ListLines()[0];

  const ui::Window list = ui_.FindWindow("MailList");
  ASSERT_TRUE(ui_.SelectLine(list, 0, 0));
  ASSERT_TRUE(caller.Press(list, kRead));
  ASSERT_TRUE(Pump([&] { return ui_.FindWindow("MailRead") != 0; })) << "the message is shown";
  // Two messages were delivered and one was fetched, so one file must remain. The check is pumped
  // because the window can appear before the site has removed its copy.
  EXPECT_TRUE(Pump([&] { return FilesIn(site_.Path("uucp/usr/bbsmail/mail")) == 1; }))
      << "a fetched message leaves the site";
  // The first line is marked and the list closed, and the index is measured only once the window
  // is gone: two records less one leave the size of one.
  ASSERT_TRUE(ui_.SelectLine(list, 0, 0));
  ASSERT_TRUE(caller.Press(list, kDeleteMark));
  ASSERT_TRUE(caller.Press(list, kClose));
  ASSERT_TRUE(Pump([&] { return ui_.FindWindow("MailList") == 0; }));
  EXPECT_EQ(LocalIndexSize(caller.StoreDir()), proto::kFolderRecordSize)
      << "the deleted message is gone from the caller's folder, the other kept";

  // The handlers are registered before the button is pressed, so each dialog finds its answer
  // waiting when it opens.
  ui_.ExpectDialog(1, [](ui::RunningDialog& d) { d.Press(1); });
  ui_.ExpectDialog(2, [](ui::RunningDialog& d) {
    d.Type(102, "annlee");
    d.Press(1);
  });
  std::string confirmation;
  ui_.ExpectDialog(5, [&](ui::RunningDialog& d) {
    confirmation = d.Text(201);
    d.Press(1);
  });
  ASSERT_TRUE(caller.Press(option, kChangeNetId));
  ASSERT_TRUE(Pump([&] { return !confirmation.empty(); }));
  EXPECT_EQ(confirmation, "Your UserID has been changed");
  // Asks the site through a separate bbsd run, which shows that the new NetID is stored there and
  // not merely confirmed on screen.
  EXPECT_EQ(site_.Bbsd({"user", "netid", site_.dir(), "ann"}).out, "annlee\n");

  ASSERT_TRUE(caller.Press(option, kClose));
  ASSERT_TRUE(caller.WaitOver());
  EXPECT_TRUE(caller.failed().empty()) << caller.failed();
  EXPECT_TRUE(ui_.MdiChildren(caller.mdiClient()).empty());
  // The log is written by another process, which may get to it after the caller's side has
  // finished, so the line is polled for up to 5 seconds.
  EXPECT_TRUE(testing::WaitFor([&] { return site_.Log().find("Leaving ZEB Mail") != std::string::npos; }, 5s))
      << site_.Log();

  // The second call finds the module current: nothing is handed over.
  ASSERT_TRUE(caller.Call(site_.port(), "ann", "ann's secret")) << caller.failed();
  // The count carries over from the first call, so a value still at 1 means no transfer this time.
  EXPECT_EQ(caller.transfers(), 1);
  ASSERT_NE(caller.Option(), 0u);
  caller.connection().Disconnect();
  EXPECT_TRUE(caller.WaitOver());
  EXPECT_TRUE(ui_.FindWindow("Option") == 0) << "no window of the module is left";
}

TEST_F(SiteEndToEndTest, AModuleWhoseSignatureDoesNotVerifyIsNeitherStoredNorLoaded) {
  std::vector<std::uint8_t> signature = testing::ReadBytes(site_.Path("modules/zebterm.dll.sig"));
  ASSERT_EQ(signature.size(), 64u);
  // Flips one bit, so the signature is certain to differ while keeping its length of 64. The
  // server is already running from SetUp, so the test relies on it using the changed file.
  signature[10] ^= 0x40;
  testing::WriteBytes(site_.Path("modules/zebterm.dll.sig"), signature);

  Caller caller(ui_);
  EXPECT_FALSE(caller.Call(site_.port(), "ann", "ann's secret"));
  EXPECT_NE(caller.failed().find("does not verify"), std::string::npos) << caller.failed();
  EXPECT_FALSE(testing::Exists(caller.StoreDir() + "/zebterm.dll"));
  EXPECT_EQ(ui_.FindWindow("Option"), 0u);
}

TEST_F(SiteEndToEndTest, AWrongPasswordIsRefusedWithTheSitesReason) {
  Caller caller(ui_);
  EXPECT_FALSE(caller.Call(site_.port(), "ann", "not ann's secret"));
  EXPECT_EQ(caller.failed(), "Wrong user name or password.");
  // The refused password must not turn up in the site's log.
  EXPECT_EQ(site_.Log().find("not ann's secret"), std::string::npos);
}

TEST_F(SiteEndToEndTest, ASiteThatGoesAwayEndsTheModuleAndKeepsTheCallersMail) {
  ASSERT_EQ(site_.Deliver(FolderName(annId_), "Subject: kept\n\nkept mail\n"), 0);
  Caller caller(ui_);
  ASSERT_TRUE(caller.Call(site_.port(), "ann", "ann's secret")) << caller.failed();
  const ui::Window option = caller.Option();
  ASSERT_NE(option, 0u);
  ASSERT_TRUE(caller.Press(option, kOpenFolder));
  // Waits for the line to be listed before the site is killed; otherwise the index check at the
  // end could look at a folder that never arrived.
  ASSERT_TRUE(Pump([&] { return caller.ListLines().size() == 1; }));

  // SIGKILL gives the site no chance to close the connection in an orderly way. The -1 means ended
  // by a signal; -2 would mean still running after 20 seconds.
  EXPECT_EQ(site_.StopServing(SIGKILL), -1);
  ASSERT_TRUE(caller.WaitOver());
  // The reason may come with either signal, so both texts are searched.
  EXPECT_NE((caller.failed() + caller.ended()).find("lost"), std::string::npos)
      << caller.failed() << caller.ended();
  EXPECT_EQ(ui_.FindWindow("Option"), 0u) << "the module was ended, its windows closed";
  EXPECT_EQ(ui_.FindWindow("MailList"), 0u);
  EXPECT_EQ(LocalIndexSize(caller.StoreDir()), proto::kFolderRecordSize)
      << "the folder that arrived is still on the caller's disk";
}

}  // namespace
}  // namespace zeb

int main(int argc, char** argv) {
  // The application object must exist before the event loop is turned and must outlive the tests,
  // which is why this program has its own main.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
