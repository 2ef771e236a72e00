// Reading zeb.ini at session start; see settings.h.
#include "server/session/settings.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "hosts/server/alchemw.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace zeb::server {
namespace {

constexpr std::size_t kTextSize = 80;

bool IsUnset(std::string_view value) { return EqualsNoCase(value, kUnset); }

void WriteSetting(const char* key, const char* value) {
  ProfileWriteText(kSettingsSection, key, value, kSettingsFile);
}

// Reads a text key into its field; true when it is set.
bool ReadText(const char* key, char (&field)[kTextSize]) {
  ProfileReadText(kSettingsSection, key, kUnset, field, kTextSize, kSettingsFile);
  return !IsUnset(FieldText(field));
}

// A key without which the session cannot start.
bool ReadRequired(const char* key, char (&field)[kTextSize]) {
  if (ReadText(key, field)) return true;
  WriteSetting(key, kUnset);
  return false;
}

// A text key that has a default: written back and used when unset.
void ReadWithDefault(const char* key, char (&field)[kTextSize], const char* fallback) {
  if (ReadText(key, field)) return;
  CopyText(field, fallback);
  WriteSetting(key, fallback);
}

std::int16_t ReadAttachmentAllowed() {
  char value[kTextSize];
  if (!ReadText("Attachment", value)) {
    WriteSetting("Attachment", "Yes");
    return 1;
  }
  return EqualsNoCase(FieldText(value), "no") ? 0 : 1;
}

// A cost per 1000 bytes: -1 (missing) is written back as 0; a negative cost
// counts by its amount; the field holds at most 32767.
std::int16_t ReadCost(const char* key) {
  std::int32_t cost = ProfileReadInt(kSettingsSection, key, -1, kSettingsFile);
  if (cost == -1) {
    char zero[8];
    std::snprintf(zero, sizeof zero, "%d", 0);
    WriteSetting(key, zero);
    cost = 0;
  }
  const std::int64_t amount = std::llabs(static_cast<std::int64_t>(cost));
  return static_cast<std::int16_t>(amount > INT16_MAX ? INT16_MAX : amount);
}

}  // namespace

bool ReadSettings(std::uint32_t session, SessionBlock& block) {
  bool ready = ReadRequired("UserName", block.userName);
  ready = ReadRequired("LocalSite", block.localSite) && ready;
  ready = ReadRequired("DomainName", block.domainName) && ready;
  ready = ReadRequired("BBSName", block.bbsName) && ready;
  block.attachAllowed = ReadAttachmentAllowed();
  ReadWithDefault("ZEBTag", block.tag, "Yes");
  ReadWithDefault("ZEBTagString", block.tagString, "ZEB Mail");
  block.tagEnabled = EqualsNoCase(FieldText(block.tag), "NO") ? 0 : 1;
  if (!ReadText("WinNetDir", block.winNetDir)) {
    WriteSetting("WinNetDir", kUnset);
    AlLog(session, kUnset);
    ready = false;
  }
  block.mailCost = ReadCost("MailCost");
  block.newsCost = ReadCost("NewsCost");
  CopyText(block.sitePrefix, FieldText(block.localSite).substr(0, 5));
  return ready;
}

}  // namespace zeb::server
