// Where the delivery files mail: from the server module's own settings, or
// the command line's overrides; a site not set up yet makes the mail wait.
#include "site/delivery/site_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "site/delivery/testing/delivery_site.h"

namespace zeb::site {
namespace {

// Checks how ReadSitePaths chooses between zeb.ini and the overrides, which exit code each kind of
// bad value gives, and how the resulting paths are spelled. Each test builds its own DeliverySite,
// which starts with valid settings, and then rewrites or removes the settings file to set up its
// case. The table covers values that come from the file; the later tests cover an unreadable file,
// the path formats and the overrides.
struct SettingsCase {
  const char* name;
  std::string settings;
  int exitCode;
};

TEST(SitePaths, SettingsNotMadeYetAreTempFail) {
  // One character past the limit; the "longest value kept" case holds the limit itself, so the two
  // pin both sides of the boundary.
  const std::string longValue(kMaxSettingLength + 1, 'd');
  const std::vector<SettingsCase> cases = {
      {"complete", "[ZEBOV!]\nWinNetDir=/srv/uucp\nUserName=bbsmail\n", EX_OK},
      {"section and keys in any case", "[zebov!]\nwinnetdir = /srv/uucp \nUSERNAME=bbsmail\n",
       EX_OK},
      {"longest value kept",
       "[ZEBOV!]\nWinNetDir=" + std::string(kMaxSettingLength, 'd') + "\nUserName=bbsmail\n",
       EX_OK},
      {"no settings file", "", EX_TEMPFAIL},
      {"WinNetDir NotSetYet", "[ZEBOV!]\nWinNetDir=NotSetYet\nUserName=bbsmail\n", EX_TEMPFAIL},
      {"UserName notsetyet", "[ZEBOV!]\nWinNetDir=/srv/uucp\nUserName=notsetyet\n", EX_TEMPFAIL},
      {"UserName missing", "[ZEBOV!]\nWinNetDir=/srv/uucp\n", EX_TEMPFAIL},
      {"WinNetDir empty", "[ZEBOV!]\nWinNetDir=\nUserName=bbsmail\n", EX_TEMPFAIL},
      {"other section", "[OTHER]\nWinNetDir=/srv/uucp\nUserName=bbsmail\n", EX_TEMPFAIL},
      {"longer than the server keeps", "[ZEBOV!]\nWinNetDir=" + longValue + "\nUserName=b\n",
       EX_TEMPFAIL},
      {"UserName with a directory", "[ZEBOV!]\nWinNetDir=/srv/uucp\nUserName=../etc\n",
       EX_TEMPFAIL},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new site for each case, so that a file removed or rewritten by one case cannot affect the
    // next.
    zeb::testing::DeliverySite site;
    // Empty settings in the table mean that there is no file at all, not a file without content.
    if (c.settings.empty()) {
      std::remove(site.SettingsPath().c_str());
    } else {
      site.WriteSettings(c.settings);
    }
    SitePaths paths;
    const Outcome outcome = ReadSitePaths({}, &paths);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.reason;
    if (!outcome.ok()) {
      EXPECT_FALSE(outcome.reason.empty());
    }
  }
}

TEST(SitePaths, ASettingsFileThatCannotBeReadIsNamedWithTheReason) {
  zeb::testing::DeliverySite site;
  std::remove(site.SettingsPath().c_str());
  SitePaths paths;
  Outcome outcome = ReadSitePaths({}, &paths);
  EXPECT_EQ(outcome.exitCode, EX_TEMPFAIL);
  EXPECT_EQ(outcome.reason,
            "cannot read the settings file " + site.SettingsPath() + ": No such file or directory");
  // A directory now stands where the file was, which gives a different reason from a missing file.
  zeb::testing::MakeDirs(site.SettingsPath());
  // The tree must still come from zeb.ini, so the file is needed although the user is given.
  outcome = ReadSitePaths({.user = "bbsmail"}, &paths);
  EXPECT_EQ(outcome.reason,
            "cannot read the settings file " + site.SettingsPath() + ": Is a directory");
  EXPECT_TRUE(ReadSitePaths({.tree = "/srv/uucp", .user = "bbsmail"}, &paths).ok())
      << "the command line alone needs no settings file";
}

TEST(SitePaths, PathsAreFormedFromTheSettings) {
  zeb::testing::DeliverySite site;
  // CR LF line ends must not become part of the values, or they would show up in the middle of the
  // paths below.
  site.WriteSettings("[ZEBOV!]\r\nWinNetDir=C:\\uucp\r\nUserName=bbsmail\r\n");
  SitePaths paths;
  ASSERT_TRUE(ReadSitePaths({}, &paths).ok());
  EXPECT_EQ(MailDirectory(paths), "C:\\uucp\\usr\\bbsmail\\mail");
  // The id is padded to at least five digits, and a longer one is written in full: 42 gives
  // zeb00042, 123456 gives zeb123456.
  EXPECT_EQ(FolderIndexPath(paths, 42), "C:\\uucp\\usr\\bbsmail\\zeb00042.fld");
  EXPECT_EQ(FolderIndexPath(paths, 123456), "C:\\uucp\\usr\\bbsmail\\zeb123456.fld");
  EXPECT_EQ(RegisterPath(paths), "C:\\uucp\\netid.dat");
}

TEST(SitePaths, OverridesStandInForTheSettings) {
  zeb::testing::DeliverySite site;
  // NotSetYet would fail if it were read, so success below shows that an overridden setting is not
  // looked at.
  site.WriteSettings("[ZEBOV!]\nWinNetDir=NotSetYet\nUserName=bbsmail\n");
  SitePaths paths;
  ASSERT_TRUE(ReadSitePaths({.tree = "/other/uucp"}, &paths).ok());
  EXPECT_EQ(paths.winNetDir, "/other/uucp");
  EXPECT_EQ(paths.userName, "bbsmail");
  ASSERT_TRUE(ReadSitePaths({.tree = "/t", .user = "guest"}, &paths).ok());
  EXPECT_EQ(paths.userName, "guest");
}

TEST(SitePaths, BadOverridesAreUsageErrors) {
  zeb::testing::DeliverySite site;
  SitePaths paths;
  // The tree comes from the site's valid settings here and passes, so the exit code is that of the
  // user override.
  EXPECT_EQ(ReadSitePaths({.user = "a/b"}, &paths).exitCode, EX_USAGE);
  // The tree is checked first and ends the call, so the user name does not matter in this case or
  // the next.
  EXPECT_EQ(ReadSitePaths({.tree = ""}, &paths).exitCode, EX_USAGE);
  EXPECT_EQ(ReadSitePaths({.tree = std::string(kMaxSettingLength + 1, 't')}, &paths).exitCode,
            EX_USAGE);
}

}  // namespace
}  // namespace zeb::site
