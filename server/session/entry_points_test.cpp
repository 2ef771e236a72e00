// The server module as its host sees it: the built zebserv.dll loaded with
// dlopen, driven through libalchemw.so by the test host. Starting and
// refusing a session, the no-op entry points, ending a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "hosts/server/testing/server_test_host.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"

namespace zeb::server {
namespace {

using zeb::testing::ScopedEnv;
using zeb::testing::ServerTestHost;
using zeb::testing::TempDir;

// Every key is present, in the order and spelling the module itself writes, so a start leaves the
// file byte for byte as it was. WinNetDir is the root directory because that exists on any machine
// and passes the check of the UUCP tree. Other tests copy this text and spoil one or two of its
// lines.
constexpr char kCompleteSettings[] =
    "[ZEBOV!]\r\n"
    "UserName=bbsmail\r\n"
    "LocalSite=mybbs1\r\n"
    "DomainName=mybbs.example\r\n"
    "BBSName=My BBS\r\n"
    "Attachment=Yes\r\n"
    "ZEBTag=Yes\r\n"
    "ZEBTagString=ZEB Mail\r\n"
    "WinNetDir=/\r\n"
    "MailCost=0\r\n"
    "NewsCost=0\r\n";

class ServerEntryTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, not in the order written here: the
  // directory first, then the environment variable that points to it, then the host. Moving host_
  // above profileEnv_ would bring the host up before the profile directory is set. Destruction
  // runs the other way round, so the host goes first and the directory last.
  ServerEntryTest() : profileEnv_("ZEB_PROFILE_DIR", dir_.path()), host_(zeb::testing::ServerModule()) {
    host_.AddUser({.id = 42, .firstName = "Ann", .lastName = "Lee"});
    session_ = host_.Attach(42);
  }

  std::string SettingsFile() const { return zeb::testing::ReadText(dir_ / "zeb.ini"); }

  TempDir dir_;
  ScopedEnv profileEnv_;
  ServerTestHost host_;
  // Zero only until the constructor's body attaches user 42; a test that needs a further session
  // calls Attach itself.
  std::uint32_t session_ = 0;
};

TEST_F(ServerEntryTest, FreshInstallationRefusesTheFirstCaller) {
  // Starts non-empty so that the empty string expected below must come from the call.
  std::string name = "untouched";
  EXPECT_EQ(host_.Type(session_, &name), 1);
  EXPECT_EQ(name, "");
  // 9 is PluginState::Ending, for which PLUGPROCESS answers 2 and the host ends the session.
  EXPECT_EQ(host_.State(session_), 9);
  EXPECT_EQ(host_.Process(session_), 2);
  // The refused start has written a file with every key. NotSetYet marks what the sysop has to
  // fill in, while the tag, attachment and cost keys get defaults that work as they are.
  EXPECT_EQ(SettingsFile(),
            "[ZEBOV!]\r\n"
            "UserName=NotSetYet\r\n"
            "LocalSite=NotSetYet\r\n"
            "DomainName=NotSetYet\r\n"
            "BBSName=NotSetYet\r\n"
            "Attachment=Yes\r\n"
            "ZEBTag=Yes\r\n"
            "ZEBTagString=ZEB Mail\r\n"
            "WinNetDir=NotSetYet\r\n"
            "MailCost=0\r\n"
            "NewsCost=0\r\n");
  EXPECT_TRUE(host_.HasBlock(session_)) << "a refused start keeps its block until PLUGDESTROY";
  host_.Destroy(session_);
  EXPECT_FALSE(host_.HasBlock(session_));
  EXPECT_EQ(host_.log(), (std::vector<std::string>{
                             "Entering ZEB Mail",
                             "ZEB Mail: no settings file " + (dir_ / "zeb.ini") +
                                 ": No such file or directory; it is made with every key, to be "
                                 "filled in",
                             "Leaving ZEB Mail"}));
  EXPECT_EQ(host_.status(), std::vector<std::string>{"Plug-In: ZEB Mail"});
}

TEST_F(ServerEntryTest, SettingsThatCannotBeReadRefuseTheCallerAndStayAsTheyAre) {
  zeb::testing::MakeDirs(dir_ / "zeb.ini");  // what no reader gets through, even as root
  EXPECT_EQ(host_.Type(session_), 1);
  EXPECT_EQ(host_.State(session_), 9);
  host_.Destroy(session_);
  EXPECT_EQ(host_.log(), (std::vector<std::string>{"Entering ZEB Mail",
                                                   "ZEB Mail: cannot read the settings file " +
                                                       (dir_ / "zeb.ini") + ": Is a directory",
                                                   "Leaving ZEB Mail"}));
  // The directory is still there, so the failed read did not lead to a new settings file in its
  // place, as a missing file does.
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "zeb.ini"));
}

TEST_F(ServerEntryTest, SettingsTheSysopMustMendAreLoggedWithTheirReason) {
  std::string settings = kCompleteSettings;
  // The counts are the lengths of the texts searched for: 11 for "WinNetDir=/" and 10 for
  // "MailCost=0". They must change together with those lines of kCompleteSettings.
  settings.replace(settings.find("WinNetDir=/"), 11, "WinNetDir=" + (dir_ / "no-tree"));
  settings.replace(settings.find("MailCost=0"), 10, "MailCost=ten");
  zeb::testing::WriteText(dir_ / "zeb.ini", settings);
  // Both settings are logged, yet the start returns 3: a missing tree or a cost that is no number
  // does not refuse the caller, unlike a bad LocalSite or UserName.
  EXPECT_EQ(host_.Type(session_), 3);
  host_.Destroy(session_);
  EXPECT_EQ(host_.log(),
            (std::vector<std::string>{"Entering ZEB Mail",
                                      "ZEB Mail: the UUCP tree (WinNetDir) " + (dir_ / "no-tree") +
                                          ": No such file or directory",
                                      "ZEB Mail: MailCost in " + (dir_ / "zeb.ini") +
                                          " is \"ten\", not a number; written back as 0",
                                      "Leaving ZEB Mail"}));
  // The line breaks on both sides make this match the whole line, so "MailCost=0" followed by
  // other text would not pass.
  EXPECT_NE(SettingsFile().find("\r\nMailCost=0\r\n"), std::string::npos);

  // Written back, the cost is logged no more.
  const std::uint32_t again = host_.Attach(42);
  EXPECT_EQ(host_.Type(again), 3);
  host_.Destroy(again);
  // The log covers both sessions, so a count of 1 means the first start logged the cost and the
  // second, reading the file written back, did not.
  EXPECT_EQ(std::count_if(
                host_.log().begin(), host_.log().end(),
                [](const std::string& line) { return line.find("MailCost") != std::string::npos; }),
            1);
}

// Settings that reach the spool's files and the mailboxes' paths refuse the
// session with a line naming the key.
TEST_F(ServerEntryTest, SettingsThatReachTheSpoolMustBeNamesOfTheirKind) {
  struct Case {
    const char* key;
    const char* value;
    const char* kind;
  };
  // The values probe different edges of each rule: a dot is refused in a node name though domain
  // names have them, ".." is refused though it holds no separator, and a backslash is refused as
  // well as a slash.
  const Case cases[] = {
      {"LocalSite", "a;rm -rf /", "a UUCP node name (letters, digits and '-')"},
      {"LocalSite", "my bbs", "a UUCP node name (letters, digits and '-')"},
      {"LocalSite", "mybbs.example", "a UUCP node name (letters, digits and '-')"},
      {"UserName", "../../x", "a plain directory name"},
      {"UserName", "..", "a plain directory name"},
      {"UserName", "a\\b", "a plain directory name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // A fresh copy for each case, so that just one key is wrong at a time and the refusal can only
    // come from that key.
    std::string settings = kCompleteSettings;
    const std::string line = std::string(c.key) + "=";
    const std::size_t at = settings.find(line);
    // Replaces the line from its key up to, but not including, its line break. For the second case
    // "LocalSite=mybbs1" becomes "LocalSite=my bbs" and the next line stays intact.
    settings.replace(at, settings.find("\r\n", at) - at, line + c.value);
    zeb::testing::WriteText(dir_ / "zeb.ini", settings);
    const std::uint32_t session = host_.Attach(42);
    EXPECT_EQ(host_.Type(session), 1);
    host_.Destroy(session);
    // The host and its log are shared by all cases, so the log keeps growing. Each expected line
    // quotes its own value, and no two cases have the same one, so an earlier case's line cannot
    // satisfy a later case.
    EXPECT_NE(std::find(host_.log().begin(), host_.log().end(),
                        "ZEB Mail: " + std::string(c.key) + " in " + (dir_ / "zeb.ini") + " is \"" +
                            c.value + "\", not " + c.kind + "; the session is refused"),
              host_.log().end());
  }
}

TEST_F(ServerEntryTest, CompletedSettingsStartTheSession) {
  zeb::testing::WriteText(dir_ / "zeb.ini", kCompleteSettings);
  std::string name;
  EXPECT_EQ(host_.Type(session_, &name), 3);
  EXPECT_EQ(name, "zebterm.dll");
  // 11 is PluginState::Running, in which a step has nothing to do and returns 0.
  EXPECT_EQ(host_.State(session_), 11);
  EXPECT_EQ(host_.BlockSize(session_), 6000u);
  EXPECT_EQ(host_.Process(session_), 0);
  EXPECT_EQ(SettingsFile(), kCompleteSettings) << "a complete file is not rewritten";
  EXPECT_TRUE(host_.TakePackets(session_).empty()) << "the server never starts a conversation";
  host_.Destroy(session_);
  EXPECT_FALSE(host_.HasBlock(session_));
  // Only the two lines that every session writes: complete settings give the log nothing to
  // report.
  EXPECT_EQ(host_.log(), (std::vector<std::string>{"Entering ZEB Mail", "Leaving ZEB Mail"}));
  EXPECT_EQ(host_.status(), std::vector<std::string>{"Plug-In: ZEB Mail"});
}

TEST_F(ServerEntryTest, DialogEndsTheSessionAtTheNextStep) {
  zeb::testing::WriteText(dir_ / "zeb.ini", kCompleteSettings);
  ASSERT_EQ(host_.Type(session_), 3);
  EXPECT_EQ(host_.entries().PLUGDIALOG(session_, 0), 1);
  EXPECT_EQ(host_.State(session_), 9);
  EXPECT_EQ(host_.Process(session_), 2);
  // Asked twice because a step does not leave the Ending state: the answer stays 2 until the
  // session is destroyed.
  EXPECT_EQ(host_.Process(session_), 2);
  host_.Destroy(session_);
}

TEST_F(ServerEntryTest, IdleEntryPointsAnswerAndChangeNothing) {
  zeb::testing::WriteText(dir_ / "zeb.ini", kCompleteSettings);
  ASSERT_EQ(host_.Type(session_), 3);
  const auto& e = host_.entries();
  EXPECT_EQ(e.LIBMAIN(nullptr), 1);
  EXPECT_EQ(e.WEP(0), 1);
  EXPECT_EQ(e.PLUGUNIQUE(session_, 1, 2), 1);
  EXPECT_EQ(e.PLUGBUTTON(session_, 7), 0);
  EXPECT_EQ(e.PLUGMOUSE(session_, 1, 2, 3), 0);
  // These three return nothing, so the state, step, packet and log checks below are what shows
  // that they had no effect.
  e.PLUGACTIVATE(session_, 1);
  e.PLUGPAINT(session_, 1, 2);
  e.PLUGRESIZE(session_, 640, 480);
  EXPECT_EQ(host_.State(session_), 11);
  EXPECT_EQ(host_.Process(session_), 0);
  EXPECT_TRUE(host_.TakePackets(session_).empty());
  // The one line is "Entering ZEB Mail" from the start; a call above that logged anything would
  // raise the count.
  EXPECT_EQ(host_.log().size(), 1u);
  host_.Destroy(session_);
}

TEST_F(ServerEntryTest, SessionsOfDifferentCallersKeepTheirOwnBlocks) {
  zeb::testing::WriteText(dir_ / "zeb.ini", kCompleteSettings);
  host_.AddUser({.id = 7});
  const std::uint32_t other = host_.Attach(7);
  ASSERT_EQ(host_.Type(session_), 3);
  ASSERT_EQ(host_.Type(other), 3);
  // Ends only the second caller's session. The state is kept for each session, so the first still
  // steps with 0 while this one answers 2.
  EXPECT_EQ(host_.entries().PLUGDIALOG(other, 0), 1);
  EXPECT_EQ(host_.Process(session_), 0);
  EXPECT_EQ(host_.Process(other), 2);
  host_.Destroy(other);
  // Destroying one session frees that session's block alone.
  EXPECT_TRUE(host_.HasBlock(session_));
  host_.Destroy(session_);
}

}  // namespace
}  // namespace zeb::server
