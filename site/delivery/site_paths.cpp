// The site's tree and account, and the paths below them; see site_paths.h.
#include "site/delivery/site_paths.h"

#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace zeb::site {
namespace {

// Finds the tree and account of the site and forms the delivery's paths from them. ReadSitePaths
// takes each value from its override or from zeb.ini, checks it and stops at the first failure, so
// the outcome must be looked at before the SitePaths is used. The path functions check nothing
// themselves and rely on the lengths enforced there. Where a value came from decides how its
// failure is reported: EX_TEMPFAIL for a setting, EX_USAGE for an override.
constexpr std::size_t kPathSize = 256;  // holds any path formed from two settings
constexpr char kUnset[] = "NotSetYet";

enum class Origin { Settings, CommandLine };

// Settings problems wait for the sysop; command-line problems are the caller's.
int FailureCode(Origin origin) {
  return origin == Origin::Settings ? EX_TEMPFAIL : EX_USAGE;
}

std::string ReadSetting(const char* key) {
  // Larger than kMaxSettingLength, so that a value of 80 characters arrives long enough for
  // CheckValue to refuse it rather than being cut to a length that looks valid.
  char value[kPathSize];
  ProfileReadText(kSettingsSection, key, "", value, sizeof value, kSettingsFile);
  return value;
}

Outcome CheckValue(const char* key, const std::string& value, Origin origin) {
  const std::string where = origin == Origin::Settings
                                ? std::string(key) + " in " + ProfilePath(kSettingsFile)
                                : std::string(key);
  if (value.empty() || EqualsNoCase(value, kUnset)) {
    return Failure(FailureCode(origin), where + " is not set yet");
  }
  if (value.size() > kMaxSettingLength) {
    return Failure(FailureCode(origin), where + " is longer than the server module keeps");
  }
  return Success();
}

Outcome TakeValue(const char* key, const std::optional<std::string>& override, std::string* out) {
  // An override that is present but empty still counts as the command line's: an empty tree gives
  // EX_USAGE and does not fall back to zeb.ini.
  const Origin origin = override ? Origin::CommandLine : Origin::Settings;
  *out = override ? *override : ReadSetting(key);
  return CheckValue(key, *out, origin);
}

}  // namespace

Outcome ReadSitePaths(const SiteOverrides& overrides, SitePaths* out) {
  // One override is not enough to do without the file, since the other value must still come from
  // it.
  if (!overrides.tree || !overrides.user) {
    const std::string problem = ProfileReadProblem(kSettingsFile);
    if (!problem.empty()) return Failure(EX_TEMPFAIL, "cannot read the settings file " + problem);
  }
  if (Outcome tree = TakeValue("WinNetDir", overrides.tree, &out->winNetDir); !tree.ok()) {
    return tree;
  }
  if (Outcome user = TakeValue("UserName", overrides.user, &out->userName); !user.ok()) {
    return user;
  }
  // The name becomes a single component below usr, so a separator in it would lead to another
  // directory. WinNetDir is a whole path and has no such check.
  if (!IsPlainFileName(out->userName)) {
    return Failure(FailureCode(overrides.user ? Origin::CommandLine : Origin::Settings),
                   "UserName \"" + out->userName + "\" is not a plain file name");
  }
  return Success();
}

std::string MailDirectory(const SitePaths& site) {
  char path[kPathSize];
  FormatText(path, sizeof path, "%s\\usr\\%s\\mail", site.winNetDir.c_str(), site.userName.c_str());
  return path;
}

std::string FolderIndexPath(const SitePaths& site, std::int32_t userId) {
  // The longest result fits: 79 + 5 + 79 + 4 + 10 digits + 4 is 181 characters for user id
  // 2147483647.
  char path[kPathSize];
  FormatText(path, sizeof path, "%s\\usr\\%s\\zeb%05ld.fld", site.winNetDir.c_str(),
             site.userName.c_str(), static_cast<long>(userId));
  return path;
}

std::string RegisterPath(const SitePaths& site) {
  char path[kPathSize];
  FormatText(path, sizeof path, "%s\\netid.dat", site.winNetDir.c_str());
  return path;
}

}  // namespace zeb::site
