// The rules of a new site's settings. What init writes of them is
// checked through the program (bbsd_program_test.cpp).
#include "hosts/server/bbsd/site_settings.h"

#include <gtest/gtest.h>

namespace zeb::bbsd {
namespace {

// Checks SettingsProblem against a table of settings, each row stating whether they should pass.
// With starts from the valid defaults and changes a single field, so a refusal can come only from
// that field. The test looks at whether a complaint is returned, not at its wording or which field
// it names.
struct SettingCase {
  const char* what;
  SiteSettings settings;
  bool valid;
};

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
SiteSettings With(void (*change)(SiteSettings&)) {
  SiteSettings settings;
  change(settings);
  return settings;
}

TEST(SiteSettings, RulesKeepEachValueToWhatTheModuleAndTheCertificateTake) {
  // Limits are tested from both sides where they are lengths of a single name: 31 and 32 for the
  // UUCP name, 64 and 65 for the BBS name. A new rule belongs here with a row that just passes and
  // one that just fails.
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
         // 40 + 1 + 39 makes 80 characters. Both labels stay below the 63 a label may have, so
         // only the limit of 79 on the whole name can refuse it.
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
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and c.what tells
    // which row it was.
    EXPECT_EQ(SettingsProblem(c.settings).empty(), c.valid) << c.what;
  }
}

}  // namespace
}  // namespace zeb::bbsd
