// The BBS's user database: one SQLite file (users.db in the site) that
// `bbsd user ...` edits and `bbsd serve` reads and writes while callers are
// on, both at once (WAL journal, a busy timeout, every change its own
// durable transaction: synchronous=FULL).
//
//   table user
//     id             INTEGER PRIMARY KEY AUTOINCREMENT  never reused: a new
//                    caller must not inherit a removed one's folder
//                    (zeb%05ld) or NetID
//     handle         TEXT UNIQUE COLLATE NOCASE          the login name
//     first_name, last_name  TEXT  as the sysop typed them (UTF-8 on
//                    today's systems); the server module reads what
//                    AlFirstName/AlLastName hand it by the stored-text rule
//                    (server/gateway/text_charset.h), so a name in any
//                    script reaches the Internet as it was typed
//     localnet       TEXT COLLATE NOCASE  the NetID, at most 20 characters,
//                    '' for none; no two users hold one NetID in any
//                    letter case (a unique index over the non-empty ones),
//                    as the server module's register requires
//     balance        INTEGER (32-bit signed)
//     password_hash  TEXT   argon2id, libsodium's crypto_pwhash_str format,
//                    or "!" (kNoPassword) for a user who has none yet and
//                    cannot log in until the sysop sets one (the sysop
//                    that `bbsd init` made without a terminal to ask on)
//   table user_flag  (user_id, flag), flag a lower-case word such as
//                    "cosysop", "zebanon", "zebhandle"; flags are stored in
//                    lower case and compared without regard to case; a
//                    user's flags go with the user
//   PRAGMA user_version = 1
//
// Every statement is prepared with bound parameters, never formatted from
// input. Calls return false / nullopt on failure with the reason in
// error(); a user that is not there is not a failure of the database
// (nullopt / false with error() empty).
//
// One UserDb is used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace zeb::bbsd {

inline constexpr std::size_t kMaxHandle = 24;  // AlHandle's 25-byte buffer
inline constexpr std::size_t kMaxName = 79;    // AlFirstName/AlLastName's 80 bytes
inline constexpr std::size_t kMaxNetId = 20;
// The password hash of a user without a password: no password verifies.
inline constexpr char kNoPassword[] = "!";

struct UserRecord {
  std::int32_t id = 0;
  std::string handle;
  std::string firstName;
  std::string lastName;
  std::string netId;  // "localnet"
  std::int32_t balance = 0;
  std::vector<std::string> flags;  // sorted
};

struct NewUser {
  std::string handle;
  std::string firstName;
  std::string lastName;
  std::string netId;
  std::int32_t balance = 0;
  std::vector<std::string> flags;
  std::string passwordHash;  // from HashPassword
};

class UserDb {
 public:
  // Creates the file with its schema; fails when it exists.
  static std::unique_ptr<UserDb> Create(const std::string& path, std::string* error);
  // Opens an existing database of this schema.
  static std::unique_ptr<UserDb> Open(const std::string& path, std::string* error);
  ~UserDb();
  UserDb(const UserDb&) = delete;
  UserDb& operator=(const UserDb&) = delete;

  std::optional<UserRecord> FindById(std::int32_t id);
  std::optional<UserRecord> FindByHandle(std::string_view handle);  // any letter case
  std::optional<UserRecord> FindByNetId(std::string_view netId);    // any letter case; not ""
  std::optional<std::string> PasswordHashOf(std::int32_t id);
  // Every user id in ascending order (AlQuery "user", "id").
  std::optional<std::vector<std::int32_t>> UserIds();
  std::optional<std::vector<UserRecord>> ListUsers();  // by id

  // The new user's id; nullopt when the handle is taken (error() says so)
  // or the database fails.
  std::optional<std::int32_t> AddUser(const NewUser& user);
  bool RemoveUser(std::int32_t id);
  bool SetBalance(std::int32_t id, std::int32_t balance);
  // Adds delta (negative to take away) in one step and gives the new
  // balance; nullopt with error() set when it would leave the 32-bit range.
  std::optional<std::int32_t> ChangeBalance(std::int32_t id, std::int32_t delta);
  // Fails with error() set for an invalid NetID or one another user holds.
  bool SetNetId(std::int32_t id, std::string_view netId);
  bool SetPasswordHash(std::int32_t id, std::string_view hash);
  bool SetFlag(std::int32_t id, std::string_view flag, bool on);
  bool HasFlag(std::int32_t id, std::string_view flag);

  const std::string& error() const { return error_; }

 private:
  struct Statements;
  UserDb() = default;
  // Whether no user but exceptId holds the NetID; error_ says who does.
  bool NetIdIsFree(std::string_view netId, std::int32_t exceptId);

  std::string path_;  // for messages
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;
  std::string error_;
};

// An argon2id hash of the password (crypto_pwhash_str, libsodium's
// interactive limits), empty when hashing fails (out of memory).
std::string HashPassword(std::string_view password);
// Whether the password matches the hash; false for a malformed hash.
bool VerifyPassword(const std::string& hash, std::string_view password);

// Rules of the fields, for the sysop commands: a handle of 1 to 24
// printable characters without blanks at either end; a NetID that a posting
// may carry (proto::IsPostingNetId: a dot-atom such as "john.smith" of at
// most 20 letters, digits, '.', '_', '-' and '+'; the server module refuses
// to post for a caller whose NetID is anything else); a flag of 1 to
// 24 lower-case letters and digits. AddUser and the setters refuse what
// breaks them. A NetID may be empty (none); a first or last name is at
// most 79 bytes, none of them a control character.
bool IsValidHandle(std::string_view handle);
bool IsValidNetId(std::string_view netId);
// Whether the site's delivery would read the NetID as a user id (digits
// alone) or a folder name ("zeb" in any case and at least five digits)
// other than the user's own folder name zeb%05d: mail to it would go to
// that user, not to its holder. AddUser and SetNetId refuse such a NetID
// (AddUser knows no id yet: ownId 0).
bool ReadsAsAnotherAddress(std::string_view netId, std::int32_t ownId);
bool IsValidFlag(std::string_view flag);
bool IsValidName(std::string_view name);
// What breaks these rules in the user's fields, as a sentence, or empty.
// The password hash is not looked at.
std::string NewUserProblem(const NewUser& user);

}  // namespace zeb::bbsd
