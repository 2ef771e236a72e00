// Recipient resolution; see recipient.h.
#include "site/delivery/recipient.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/netid_record.h"
#include "site/delivery/aliases.h"
#include "site/delivery/user_database.h"

namespace zeb::site {
namespace {

constexpr std::string_view kFolderPrefix = "zeb";
// A minimum, not an exact length: "zeb123456" is a folder name too, while "zeb42" is not and is
// looked up as an alias or NetID.
constexpr std::size_t kFolderDigits = 5;
// The buffer holds whole records, so a full read ends on a record boundary and the next one starts
// with a new record.
constexpr std::size_t kRecordsPerRead = 512;
// 25 attempts with pauses of 20 ms wait about half a second before a locked register becomes
// EX_TEMPFAIL.
constexpr int kLockAttempts = 25;
constexpr auto kLockPause = std::chrono::milliseconds(20);

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value of a digit string, or nothing beyond INT32_MAX.
std::optional<std::int32_t> DigitsValue(std::string_view digits) {
  // The limit is checked after each digit, so the value never exceeds 2147483647 * 10 + 9 and
  // cannot overflow 64 bits, however long the text. Leading zeros do no harm: "00042" gives 42. An
  // empty text would give 0, so callers pass at least one digit.
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

bool IsFolderName(std::string_view name) {
  // The length is tested first, because substr throws when it is asked to start past the end of a
  // shorter name.
  return name.size() >= kFolderPrefix.size() + kFolderDigits &&
         EqualsNoCase(name.substr(0, kFolderPrefix.size()), kFolderPrefix) &&
         AllDigits(name.substr(kFolderPrefix.size()));
}

bool IsDecimalId(std::string_view name) {
  // A negative number counts as an id so that it is refused as one, and not looked up as an alias
  // or NetID. A lone "-" is no id.
  return AllDigits(name) || (name.size() > 1 && name[0] == '-' && AllDigits(name.substr(1)));
}

Outcome UserIdFromDigits(std::string_view name, std::string_view digits, std::int32_t* userId) {
  const std::optional<std::int32_t> value = DigitsValue(digits);
  if (!value) return Failure(EX_NOUSER, "no such user: " + std::string(name));
  *userId = *value;
  return Success();
}

Outcome UserIdFromDecimal(std::string_view name, std::int32_t* userId) {
  // Reading name[0] relies on IsDecimalId having accepted the name, which is then not empty.
  if (name[0] == '-') return Failure(EX_NOUSER, "no such user: " + std::string(name));
  return UserIdFromDigits(name, name, userId);
}

bool LockShared(FileHandle file) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    // Tries without waiting, so that a register locked for long delays the delivery but cannot
    // hang it.
    if (LockFile(file, LockKind::Shared, /*wait=*/false)) return true;
    std::this_thread::sleep_for(kLockPause);
  }
  return false;
}

// Scans the open register for the NetID: the position of the first record
// holding it, -1 when none does, -2 on a read error.
std::int64_t FindNetId(FileHandle file, std::string_view netId) {
  std::vector<std::uint8_t> chunk(kRecordsPerRead * proto::kNetIdRecordSize);
  std::int64_t position = 0;
  for (;;) {
    const std::int32_t got = ReadFile(file, chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    if (got < 0) return -2;
    // The division drops a record cut short at the end of the file.
    const std::size_t records = static_cast<std::size_t>(got) / proto::kNetIdRecordSize;
    for (std::size_t i = 0; i < records; ++i, ++position) {
      const std::span<const std::uint8_t, proto::kNetIdRecordSize> bytes(
          chunk.data() + i * proto::kNetIdRecordSize, proto::kNetIdRecordSize);
      // The record's position is the user id, so of two records with the same NetID the first
      // wins.
      if (EqualsNoCase(FieldText(proto::DecodeNetIdRecord(bytes).netId), netId)) return position;
    }
    // A read that does not fill the buffer is taken as the end. With 3000 records, five reads
    // bring 2560 and the sixth brings the last 440. When the file ends exactly with a full buffer,
    // one more read returns 0 and ends the scan.
    if (static_cast<std::size_t>(got) < chunk.size()) return -1;
  }
}

Outcome UserIdFromRegister(std::string_view netId, const std::string& registerPath,
                           std::int32_t* userId) {
  const std::string path = NativePath(registerPath);
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  if (file == kNoFile) return Failure(EX_TEMPFAIL, SystemReason("open", path));
  if (!LockShared(file)) {
    CloseFile(file);
    return Failure(EX_TEMPFAIL, "register " + path + " stays locked (being rebuilt?)");
  }
  const std::int64_t position = FindNetId(file, netId);
  // The reason is built before CloseFile, which could change errno. A read error is kept apart
  // from "not found", since EX_NOUSER would bounce mail that a later try could deliver.
  const Outcome read =
      position == -2 ? Failure(EX_TEMPFAIL, SystemReason("read", path)) : Success();
  CloseFile(file);
  if (!read.ok()) return read;
  if (position < 0 || position > INT32_MAX) {
    return Failure(EX_NOUSER, "no such NetID: " + std::string(netId));
  }
  *userId = static_cast<std::int32_t>(position);
  return Success();
}

// The user ids of a user list: the number at the start of each line that
// has one.
bool ListNames(const std::string& text, std::int32_t userId) {
  for (std::size_t start = 0; start < text.size();) {
    // A last line without a line break counts too: find returns npos, min turns it into the text's
    // size, and the next start lies past the end.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = std::string_view(text).substr(start, end - start);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    const std::string_view digits = line.substr(0, line.find_first_not_of("0123456789"));
    // A number beyond INT32_MAX has no value and so equals no user id. Whatever follows the digits
    // is ignored: "42\tada" names user 42.
    if (!digits.empty() && DigitsValue(digits) == userId) return true;
    start = end + 1;
  }
  return false;
}

Outcome CheckAgainstList(std::int32_t userId, const std::string& listPath, std::string_view name) {
  const std::string path = NativePath(listPath);
  std::string text;
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  if (file == kNoFile) return Failure(EX_TEMPFAIL, SystemReason("open the user list", path));
  char chunk[4096];
  std::int32_t got;
  while ((got = ReadFile(file, chunk, sizeof chunk)) > 0) text.append(chunk, got);
  const Outcome read =
      got < 0 ? Failure(EX_TEMPFAIL, SystemReason("read the user list", path)) : Success();
  CloseFile(file);
  // A list read only in part is not searched, as a user in the unread part would be refused for
  // good.
  if (!read.ok()) return read;
  if (ListNames(text, userId)) return Success();
  return Failure(EX_NOUSER, "no such user: " + std::string(name) + " (user " +
                                std::to_string(userId) + " is not in the site's user list " + path +
                                ")");
}

Outcome CheckAgainstRegister(std::int32_t userId, const std::string& registerPath,
                             std::string_view name) {
  const std::string path = NativePath(registerPath);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Success();  // no caller yet: nothing to check against
    return Failure(EX_TEMPFAIL, SystemReason("stat", path));
  }
  // Only whole records count. With 10 records, user id 9 passes and 10 is refused.
  const std::int64_t records = st.st_size / static_cast<std::int64_t>(proto::kNetIdRecordSize);
  if (userId < records) return Success();
  // An empty register gets its own wording, since the range would otherwise read "0 to -1".
  const std::string known =
      records == 0 ? "holds no user" : "knows user ids 0 to " + std::to_string(records - 1);
  return Failure(EX_NOUSER, "no such user: " + std::string(name) + " (the register " + path + " " +
                                known + ")");
}

Outcome CheckAgainstDatabase(std::int32_t userId, const std::string& database,
                             std::string_view name) {
  std::optional<std::int32_t> found;
  if (Outcome read = UserWithId(database, userId, &found); !read.ok()) return read;
  if (found) return Success();
  return Failure(EX_NOUSER, "no such user: " + std::string(name) + " (user " +
                                std::to_string(userId) + " is not in the user database " +
                                database + ")");
}

// A user id the recipient named directly, held against the site's users.
Outcome CheckUser(std::int32_t userId, const SiteUsers& users, std::string_view name) {
  // Just one source is asked, the first the site has: an id missing from the user list is refused
  // even when the database or register knows it.
  if (users.usersFile) return CheckAgainstList(userId, *users.usersFile, name);
  if (users.userDatabase) return CheckAgainstDatabase(userId, *users.userDatabase, name);
  return CheckAgainstRegister(userId, users.registerPath, name);
}

Outcome UserIdFromDatabase(std::string_view netId, const std::string& database,
                           std::int32_t* userId) {
  std::optional<std::int32_t> found;
  if (Outcome read = UserWithNetId(database, netId, &found); !read.ok()) return read;
  if (!found) return Failure(EX_NOUSER, "no such NetID: " + std::string(netId));
  *userId = *found;
  return Success();
}

// The folder-name, user-id and NetID forms of a plain name.
Outcome ResolveName(std::string_view name, const SiteUsers& users, std::int32_t* userId) {
  if (IsFolderName(name) || IsDecimalId(name)) {
    const Outcome named = IsFolderName(name)
                              ? UserIdFromDigits(name, name.substr(kFolderPrefix.size()), userId)
                              : UserIdFromDecimal(name, userId);
    // *userId is already set when CheckUser refuses the id, so a caller must go by the outcome and
    // not by the value.
    return named.ok() ? CheckUser(*userId, users, name) : named;
  }
  // A name too long for any NetID is refused before a source is opened, so a locked or missing
  // register does not turn it into a retry.
  if (name.size() > proto::kMaxNetId) {
    return Failure(EX_NOUSER, "no such NetID: " + std::string(name));
  }
  return users.userDatabase ? UserIdFromDatabase(name, *users.userDatabase, userId)
                            : UserIdFromRegister(name, users.registerPath, userId);
}

// The caller an alias names: a handle of the user database, else a name
// in one of the other forms.
Outcome ResolveAlias(std::string_view alias, const std::string& target, const SiteUsers& users,
                     std::int32_t* userId) {
  if (users.userDatabase) {
    std::optional<std::int32_t> found;
    // A database error ends the lookup here; going on could end in EX_NOUSER and bounce the mail.
    if (Outcome read = UserWithHandle(*users.userDatabase, target, &found); !read.ok()) {
      return read;
    }
    if (found) {
      *userId = *found;
      return Success();
    }
  }
  const std::string_view name = LocalPart(target);
  // Calls ResolveName and not ResolveRecipient, so an alias that names another alias is not
  // followed and two aliases cannot form a loop.
  Outcome named = IsPlainFileName(name) ? ResolveName(name, users, userId)
                                        : Failure(EX_NOUSER, "not a plain name");
  // Only "no such user" is reworded to name the alias and its target; a temporary failure keeps
  // its own reason and exit code.
  if (named.ok() || named.exitCode != EX_NOUSER) return named;
  return Failure(EX_NOUSER, "no such user: " + std::string(alias) + " is an alias of \"" + target +
                                "\", who is no caller of the site");
}

}  // namespace

std::string_view LocalPart(std::string_view address) {
  if (address.size() >= 2 && address.front() == '<' && address.back() == '>') {
    address = address.substr(1, address.size() - 2);
  }
  // The last '@' divides the address, so "a@b@c" gives "a@b". The result is a view into the
  // caller's text and must not outlive it.
  const std::size_t at = address.rfind('@');
  return at == std::string_view::npos ? address : address.substr(0, at);
}

Outcome ResolveRecipient(std::string_view recipient, const SiteUsers& users, std::int32_t* userId) {
  const std::string_view name = LocalPart(recipient);
  // Checked before any lookup. This also catches "@domain", whose local part is empty.
  if (!IsPlainFileName(name)) {
    return Failure(EX_NOUSER, "not a plain recipient name: \"" + std::string(recipient) + "\"");
  }
  // Folder names and ids skip the aliases, so an [Aliases] entry for "zeb00002" has no effect. A
  // name without an alias falls through to ResolveName.
  if (!IsFolderName(name) && !IsDecimalId(name) && users.settings) {
    if (const std::optional<std::string> target = AliasTarget(*users.settings, name)) {
      return ResolveAlias(name, *target, users, userId);
    }
  }
  return ResolveName(name, users, userId);
}

}  // namespace zeb::site
