// The site's aliases; see aliases.h.
#include "site/delivery/aliases.h"

#include "platform/profile/profile.h"

namespace zeb::site {
namespace {

constexpr std::size_t kTargetSize = 256;

// A local part that could be read back as a key of its own line: blanks at
// either end are not significant in a profile, '=' would end the key, and
// ';' or '[' would start a comment or a section.
bool CanBeKey(std::string_view name) {
  return !name.empty() && name.find_first_of("=;[") == std::string_view::npos &&
         name.front() != ' ' && name.back() != ' ' && name.front() != '\t' && name.back() != '\t';
}

}  // namespace

std::optional<std::string> AliasTarget(const std::string& settings, std::string_view localPart) {
  if (!CanBeKey(localPart)) return std::nullopt;
  const std::string key(localPart);
  char target[kTargetSize];
  ProfileReadText(kAliasesSection, key.c_str(), "", target, sizeof target, settings.c_str());
  if (target[0] == '\0') return std::nullopt;
  return std::string(target);
}

}  // namespace zeb::site
