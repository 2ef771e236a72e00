// Reading zeb.ini at session start: what each setting does to the session
// block, what is written back, and when the start is refused.
#include "server/session/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/profile/profile.h"
#include "tests/support/test_support.h"

namespace zeb::server {
namespace {

using zeb::testing::ScopedEnv;
using zeb::testing::TempDir;

// The section line is 10 bytes, eight characters plus CR LF, so kComplete + 10 gives the keys
// alone, for tests that write the section line and a key of their own first. Attachment, ZEBTag,
// ZEBTagString and both costs are left out, so that their defaults apply.
constexpr char kComplete[] =
    "[ZEBOV!]\r\n"
    "UserName=bbsmail\r\n"
    "LocalSite=mybbs1\r\n"
    "DomainName=mybbs.example\r\n"
    "BBSName=My BBS\r\n"
    "WinNetDir=/srv/uucp\r\n";

// Each test runs on a zeb.ini in a temporary directory of its own, which ZEB_PROFILE_DIR names for
// the profile functions. Until WriteSettings is called there is no settings file, which
// ReadSettings takes for a fresh installation.
class SettingsTest : public ::testing::Test {
 protected:
  // env_ needs the path of dir_, so dir_ must stay declared before it: members are built in
  // declaration order and destroyed in reverse.
  SettingsTest() : env_("ZEB_PROFILE_DIR", dir_.path()) {}

  void WriteSettings(const std::string& text) { zeb::testing::WriteText(dir_ / "zeb.ini", text); }

  // Reads the settings into a fresh block; returns whether the start may go on.
  bool Read() {
    // Cleared so that a table test, which reads once per row, can't pass on a value left by the
    // row before.
    block_ = SessionBlock{};
    return ReadSettings(1, block_);
  }

  // Reads the key back from the file, not the block, to show what was written back; "(missing)"
  // tells an absent key from one set to NotSetYet.
  std::string Key(const char* key) {
    char value[128];
    ProfileReadText("ZEBOV!", key, "(missing)", value, sizeof value, "zeb.ini");
    return value;
  }

  TempDir dir_;
  ScopedEnv env_;
  SessionBlock block_{};
};

TEST_F(SettingsTest, FreshInstallationIsRefusedAndEveryKeyWrittenBack) {
  EXPECT_FALSE(Read());
  // The whole file is compared, so this also fixes the order in which ReadSettings handles the
  // keys.
  EXPECT_EQ(zeb::testing::ReadText(dir_ / "zeb.ini"),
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
}

TEST_F(SettingsTest, CompleteSettingsFillTheBlock) {
  WriteSettings(kComplete);
  ASSERT_TRUE(Read());
  EXPECT_STREQ(block_.userName, "bbsmail");
  EXPECT_STREQ(block_.localSite, "mybbs1");
  EXPECT_STREQ(block_.domainName, "mybbs.example");
  EXPECT_STREQ(block_.bbsName, "My BBS");
  EXPECT_STREQ(block_.winNetDir, "/srv/uucp");
  // The first five characters of "mybbs1".
  EXPECT_STREQ(block_.sitePrefix, "mybbs");
  EXPECT_EQ(block_.attachAllowed, 1);
  EXPECT_STREQ(block_.tag, "Yes");
  EXPECT_EQ(block_.tagEnabled, 1);
  EXPECT_STREQ(block_.tagString, "ZEB Mail");
  EXPECT_EQ(block_.mailCost, 0);
  EXPECT_EQ(block_.newsCost, 0);
}

TEST_F(SettingsTest, EachSettingHasItsEffect) {
  // A table over the keys whose values change the block.
  struct Row {
    const char* line;
    std::function<void(const SessionBlock&)> check;
    // Null when the row checks the block alone; otherwise the key whose text in the file must
    // equal written after the read.
    const char* key = nullptr;
    const char* written = nullptr;
  };
  // Only "no", in any case, turns Attachment or ZEBTag off, so "false" and "Off" leave them on. A
  // cost of -7 is used as 7 while the file keeps -7, but -1 stands for a missing key and becomes 0
  // in both. 99999 is held to 32767, the most the 16-bit field takes.
  const Row rows[] = {
      {"Attachment=No", [](const SessionBlock& b) { EXPECT_EQ(b.attachAllowed, 0); }},
      {"Attachment=NO", [](const SessionBlock& b) { EXPECT_EQ(b.attachAllowed, 0); }},
      {"Attachment=false", [](const SessionBlock& b) { EXPECT_EQ(b.attachAllowed, 1); }},
      {"Attachment=notsetyet", [](const SessionBlock& b) { EXPECT_EQ(b.attachAllowed, 1); },
       "Attachment", "Yes"},
      {"ZEBTag=no", [](const SessionBlock& b) { EXPECT_EQ(b.tagEnabled, 0); }},
      {"ZEBTag=Off", [](const SessionBlock& b) { EXPECT_EQ(b.tagEnabled, 1); }},
      {"ZEBTagString=Sent from the Board",
       [](const SessionBlock& b) { EXPECT_STREQ(b.tagString, "Sent from the Board"); }},
      {"MailCost=-7", [](const SessionBlock& b) { EXPECT_EQ(b.mailCost, 7); }, "MailCost", "-7"},
      {"MailCost=-1", [](const SessionBlock& b) { EXPECT_EQ(b.mailCost, 0); }, "MailCost", "0"},
      {"MailCost=5", [](const SessionBlock& b) { EXPECT_EQ(b.mailCost, 5); }},
      {"MailCost=lots", [](const SessionBlock& b) { EXPECT_EQ(b.mailCost, 0); }, "MailCost", "0"},
      {"MailCost=99999", [](const SessionBlock& b) { EXPECT_EQ(b.mailCost, 32767); }},
      {"NewsCost=-3", [](const SessionBlock& b) { EXPECT_EQ(b.newsCost, 3); }},
      {"NewsCost=-1", [](const SessionBlock& b) { EXPECT_EQ(b.newsCost, 0); }, "NewsCost", "0"},
      {"LocalSite=abc", [](const SessionBlock& b) { EXPECT_STREQ(b.sitePrefix, "abc"); }},
      {"LocalSite=kingston", [](const SessionBlock& b) { EXPECT_STREQ(b.sitePrefix, "kings"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // A later line of the same key does not override the first one, so the
    // row's line goes first.
    WriteSettings(std::string("[ZEBOV!]\r\n") + row.line + "\r\n" + (kComplete + 10));
    // Holds for every row, since an unset optional key gets its default and doesn't refuse the
    // session.
    EXPECT_TRUE(Read());
    row.check(block_);
    if (row.key != nullptr) {
      EXPECT_EQ(Key(row.key), row.written);
    }
  }
}

TEST_F(SettingsTest, AnyRequiredKeyUnsetRefusesAndIsWrittenBack) {
  for (const char* key : {"UserName", "LocalSite", "DomainName", "BBSName", "WinNetDir"}) {
    SCOPED_TRACE(key);
    WriteSettings(std::string("[ZEBOV!]\r\n") + key + "=notsetyet\r\n" + (kComplete + 10));
    EXPECT_FALSE(Read());
    // The lower-case value counts as unset and is replaced by the standard spelling.
    EXPECT_EQ(Key(key), "NotSetYet");
    // MailCost is not in the file written above and is read after all five required keys, so its
    // "0" can only come from a read that went on.
    EXPECT_EQ(Key("MailCost"), "0") << "every key is read after a refusal";
  }
}

TEST_F(SettingsTest, LongTextsAreCutToTheirField) {
  const std::string longName(200, 'x');
  WriteSettings(std::string("[ZEBOV!]\r\nBBSName=") + longName + "\r\n" + (kComplete + 10));
  ASSERT_TRUE(Read());
  // The field has 80 bytes, one of them for the closing NUL.
  EXPECT_EQ(std::string(block_.bbsName), longName.substr(0, 79));
}

// A UTF-8 text (as an editor writes zeb.ini today) keeps its characters
// whole; a Windows-1252 one is cut at the byte, as always.
TEST_F(SettingsTest, ALongUtf8TextIsCutOnACharacter) {
  // Each character takes two bytes, so a cut at 79 would split the fortieth; the text ends at 78,
  // after 39 whole ones.
  std::string greek;
  for (int i = 0; i < 50; ++i) greek += "\xCE\xA9";  // 100 bytes
  // A run of E9 bytes is not valid UTF-8, so all 79 bytes are kept.
  const std::string latin(100, '\xE9');
  WriteSettings(std::string("[ZEBOV!]\r\nBBSName=") + greek + "\r\nZEBTagString=" + latin + "\r\n" +
                (kComplete + 10));
  ASSERT_TRUE(Read());
  EXPECT_EQ(std::string(block_.bbsName), greek.substr(0, 78));
  EXPECT_EQ(std::string(block_.tagString), latin.substr(0, 79));
}

}  // namespace
}  // namespace zeb::server
