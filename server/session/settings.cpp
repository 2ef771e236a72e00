// Reading zeb.ini at session start; see settings.h.
#include "server/session/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "server/gateway/text_charset.h"

namespace zeb::server {
namespace {

constexpr std::size_t kTextSize = 80;
// What is read of a value before it is cut to its field.
constexpr std::size_t kLongestValue = 1024;

bool IsUnset(std::string_view value) { return EqualsNoCase(value, kUnset); }

void WriteSetting(const char* key, const char* value) {
  ProfileWriteText(kSettingsSection, key, value, kSettingsFile);
}

// Reads a text key into its field, cut to the field without splitting a
// UTF-8 character (text_charset.h); true when it is set.
bool ReadText(const char* key, char (&field)[kTextSize]) {
  char value[kLongestValue];
  ProfileReadText(kSettingsSection, key, kUnset, value, sizeof value, kSettingsFile);
  CopyText(field, CutHostText(FieldText(value), kTextSize - 1));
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
// counts by its amount; the field holds at most 32767. A value that is not
// a number is logged as it is written back, so once.
std::int16_t ReadCost(std::uint32_t session, const char* key) {
  std::int32_t cost = ProfileReadInt(kSettingsSection, key, -1, kSettingsFile);
  if (cost == -1) {
    char text[kTextSize];
    ProfileReadText(kSettingsSection, key, "", text, sizeof text, kSettingsFile);
    const std::string_view value = FieldText(text);
    if (!value.empty() && value != "-1") {  // read as -1: not a number, or out of range
      AlLog(session, FormatString("ZEB Mail: %s in %s is \"%s\", not a number; written back as 0",
                                  key, ProfilePath(kSettingsFile).c_str(), text)
                         .c_str());
    }
    WriteSetting(key, "0");
    cost = 0;
  }
  const std::int64_t amount = std::llabs(static_cast<std::int64_t>(cost));
  return static_cast<std::int16_t>(amount > INT16_MAX ? INT16_MAX : amount);
}

// A settings file that is there but cannot be read refuses the session and
// is left alone (writing keys back would replace it); a missing one is a
// fresh installation, whose keys are all written back.
bool SettingsReadable(std::uint32_t session, bool* missing) {
  const std::string problem = ProfileReadProblem(kSettingsFile);
  *missing = !problem.empty() && !FileExists(ProfilePath(kSettingsFile).c_str());
  if (problem.empty()) return true;
  AlLog(session, (*missing ? "ZEB Mail: no settings file " + problem +
                                 "; it is made with every key, to be filled in"
                           : "ZEB Mail: cannot read the settings file " + problem)
                     .c_str());
  return *missing;
}

// A UUCP node name: letters, digits and '-'. It goes into the execute
// file's lines and the spool files' names, which nothing else may break.
bool IsNodeName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A directory name below usr: one plain name, no control byte in it.
bool IsDirectoryName(std::string_view name) {
  return IsPlainFileName(name) && std::none_of(name.begin(), name.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
}

// A set key whose value the spool or the mailboxes cannot take refuses the
// session, logged with the key.
bool CheckedValue(std::uint32_t session, const char* key, const char (&field)[kTextSize],
                  bool (*acceptable)(std::string_view), const char* what) {
  const std::string_view value = FieldText(field);
  if (IsUnset(value) || acceptable(value)) return true;
  AlLog(session, FormatString("ZEB Mail: %s in %s is \"%s\", not %s; the session is refused", key,
                              ProfilePath(kSettingsFile).c_str(), field, what)
                     .c_str());
  return false;
}

// The root of the UUCP tree is there, else the log says why not.
void CheckTree(std::uint32_t session, const SessionBlock& block) {
  const std::string tree = NativePath(FieldText(block.winNetDir));
  struct stat st;
  const char* why = ::stat(tree.c_str(), &st) != 0 ? std::strerror(errno)
                    : !S_ISDIR(st.st_mode)         ? "not a directory"
                                                   : nullptr;
  if (why == nullptr) return;
  AlLog(session,
        FormatString("ZEB Mail: the UUCP tree (WinNetDir) %s: %s", tree.c_str(), why).c_str());
}

}  // namespace

bool ReadSettings(std::uint32_t session, SessionBlock& block) {
  bool missing = false;
  if (!SettingsReadable(session, &missing)) return false;
  bool ready = ReadRequired("UserName", block.userName);
  ready = CheckedValue(session, "UserName", block.userName, IsDirectoryName,
                       "a plain directory name") &&
          ready;
  ready = ReadRequired("LocalSite", block.localSite) && ready;
  ready = CheckedValue(session, "LocalSite", block.localSite, IsNodeName,
                       "a UUCP node name (letters, digits and '-')") &&
          ready;
  ready = ReadRequired("DomainName", block.domainName) && ready;
  ready = ReadRequired("BBSName", block.bbsName) && ready;
  block.attachAllowed = ReadAttachmentAllowed();
  ReadWithDefault("ZEBTag", block.tag, "Yes");
  ReadWithDefault("ZEBTagString", block.tagString, "ZEB Mail");
  block.tagEnabled = EqualsNoCase(FieldText(block.tag), "NO") ? 0 : 1;
  if (!ReadText("WinNetDir", block.winNetDir)) {
    WriteSetting("WinNetDir", kUnset);
    if (!missing) AlLog(session, kUnset);
    ready = false;
  } else {
    CheckTree(session, block);
  }
  block.mailCost = ReadCost(session, "MailCost");
  block.newsCost = ReadCost(session, "NewsCost");
  CopyText(block.sitePrefix, FieldText(block.localSite).substr(0, 5));
  return ready;
}

}  // namespace zeb::server
