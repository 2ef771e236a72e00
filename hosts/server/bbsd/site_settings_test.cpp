// The rules of a new site's settings, and the zeb.ini they are written to.
#include "hosts/server/bbsd/site_settings.h"

#include <gtest/gtest.h>

#include "platform/profile/profile.h"
#include "tests/support/test_support.h"

namespace zeb::bbsd {
namespace {

struct SettingCase {
  const char* what;
  SiteSettings settings;
  bool valid;
};

SiteSettings With(void (*change)(SiteSettings&)) {
  SiteSettings settings;
  change(settings);
  return settings;
}

TEST(SiteSettings, RulesKeepEachValueToWhatTheModuleAndTheCertificateTake) {
  const SettingCase cases[] = {
      {"the defaults", SiteSettings{}, true},
      {"UUCP name of 31", With([](SiteSettings& s) { s.localSite = std::string(31, 'a'); }), true},
      {"UUCP name of 32", With([](SiteSettings& s) { s.localSite = std::string(32, 'a'); }), false},
      {"UUCP name with '-'", With([](SiteSettings& s) { s.localSite = "my-bbs2"; }), true},
      {"UUCP name with '.'", With([](SiteSettings& s) { s.localSite = "my.bbs"; }), false},
      {"UUCP name with '_'", With([](SiteSettings& s) { s.localSite = "my_bbs"; }), false},
      {"empty UUCP name", With([](SiteSettings& s) { s.localSite = ""; }), false},
      {"domain", With([](SiteSettings& s) { s.domainName = "bbs.example.org"; }), true},
      {"domain with '-'", With([](SiteSettings& s) { s.domainName = "my-bbs.example"; }), true},
      {"domain label ends in '-'", With([](SiteSettings& s) { s.domainName = "bbs-.org"; }), false},
      {"domain with empty label", With([](SiteSettings& s) { s.domainName = "bbs..org"; }), false},
      {"domain ending in '.'", With([](SiteSettings& s) { s.domainName = "bbs.org."; }), false},
      {"domain with '@'", With([](SiteSettings& s) { s.domainName = "a@b.org"; }), false},
      {"domain of 80", With([](SiteSettings& s) {
         s.domainName = std::string(40, 'a') + "." + std::string(39, 'b');
       }),
       false},
      {"BBS name of 64", With([](SiteSettings& s) { s.bbsName = std::string(64, 'B'); }), true},
      {"BBS name of 65", With([](SiteSettings& s) { s.bbsName = std::string(65, 'B'); }), false},
      {"BBS name with a tab", With([](SiteSettings& s) { s.bbsName = "My\tBBS"; }), false},
      {"BBS name with a blank at the end", With([](SiteSettings& s) { s.bbsName = "BBS "; }),
       false},
      {"BBS name not ASCII", With([](SiteSettings& s) { s.bbsName = "Caf\xC3\xA9"; }), false},
      {"IPv6 listen", With([](SiteSettings& s) { s.listen = "[::1]:2323"; }), true},
      {"every interface", With([](SiteSettings& s) { s.listen = "0.0.0.0:23"; }), true},
      {"listen without port", With([](SiteSettings& s) { s.listen = "127.0.0.1"; }), false},
      {"listen port too big", With([](SiteSettings& s) { s.listen = "127.0.0.1:65536"; }), false},
      {"listen on a name", With([](SiteSettings& s) { s.listen = "localhost:2323"; }), false},
  };
  for (const SettingCase& c : cases) {
    EXPECT_EQ(SettingsProblem(c.settings).empty(), c.valid) << c.what;
  }
}

TEST(SiteSettings, ZebIniHoldsEveryKeyOfBothSections) {
  zeb::testing::TempDir dir;
  const std::string path = dir / "zeb.ini";
  SiteSettings settings;
  settings.bbsName = "The Analytical Engine";
  std::string error;
  ASSERT_TRUE(WriteSiteSettings(path, settings, "/srv/bbs/uucp", "ABCDEFGHIJK", &error)) << error;
  const std::pair<const char*, const char*> expected[] = {
      {"UserName", "bbsmail"},
      {"LocalSite", "zebbbs"},
      {"DomainName", "localhost"},
      {"BBSName", "The Analytical Engine"},
      {"Attachment", "Yes"},
      {"ZEBTag", "Yes"},
      {"ZEBTagString", "ZEB Mail"},
      {"WinNetDir", "/srv/bbs/uucp"},
      {"MailCost", "0"},
      {"NewsCost", "0"},
  };
  char value[100];
  for (const auto& [key, text] : expected) {
    ProfileReadText("ZEBOV!", key, "missing", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, text) << key;
  }
  ProfileReadText("ZEBOV!", "FileId", "missing", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "missing");  // the spool counter starts at 1 without it
  ProfileReadText("Bbsd", "SiteCode", "", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "ABCDEFGHIJK");
  ProfileReadText("Bbsd", "Listen", "", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "127.0.0.1:2323");
  EXPECT_EQ(ProfileReadInt("Bbsd", "LoginDelay", -1, path.c_str()), 1000);
  EXPECT_EQ(ProfileReadInt("Bbsd", "HandshakeTimeout", -1, path.c_str()), 30);
  EXPECT_FALSE(zeb::testing::Exists(path + ".lock"));
}

}  // namespace
}  // namespace zeb::bbsd
