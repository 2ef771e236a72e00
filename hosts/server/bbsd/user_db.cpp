// The BBS's user database; see user_db.h.
//
// Every statement is prepared once when the database opens and bound anew
// for each use. A change that reads before it writes (the taken checks of
// AddUser and SetNetId) runs in one BEGIN IMMEDIATE transaction, so a
// second writer (bbsd serve, another sysop command) waits for it instead of
// slipping in between; every other change is one statement and so its own
// transaction.
#include "hosts/server/bbsd/user_db.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "proto/mail_address.h"

namespace zeb::bbsd {
namespace {

// Must equal the user_version that kSchema sets at its end. Open refuses a file whose version
// differs, so a change to one needs the same change to the other.
constexpr int kSchemaVersion = 1;
// SQLite retries for up to this long, 5 seconds, on a lock held by another connection before a
// statement fails as busy.
constexpr int kBusyTimeoutMs = 5000;

// The rules of the fields, as a sysop reads them.
constexpr char kHandleRule[] =
    "a handle is 1 to 24 printable characters without blanks at either end";
// The limits in these texts are written out by hand, while the checks use their own constants and
// literals, so a changed limit has to be changed in both places.
constexpr char kNameRule[] = "a name is at most 79 characters without control characters";
constexpr char kNetIdRule[] =
    "a NetID is at most 20 letters, digits, '.', '_', '-' or '+', with no dot at either end "
    "and no two dots together";
constexpr char kFlagRule[] = "a flag is 1 to 24 letters and digits";
constexpr char kAddressRule[] =
    "a NetID of digits alone or of zeb and five digits or more names a user id or a folder at "
    "the site's delivery; choose another";

// Runs as one transaction with the version set last, so a file that reads as version 1 has its
// tables and index too. AUTOINCREMENT keeps the id of a removed user from being given out again.
// The index on localnet is partial: many users may have an empty NetID, but two may not share a
// real one, in whatever letter case, since the column compares with NOCASE.
constexpr char kSchema[] = R"sql(
BEGIN;
CREATE TABLE user (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  handle TEXT NOT NULL UNIQUE COLLATE NOCASE,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  localnet TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
  balance INTEGER NOT NULL DEFAULT 0 CHECK (balance BETWEEN -2147483648 AND 2147483647),
  password_hash TEXT NOT NULL
);
CREATE UNIQUE INDEX user_localnet ON user (localnet) WHERE localnet <> '';
CREATE TABLE user_flag (
  user_id INTEGER NOT NULL REFERENCES user (id) ON DELETE CASCADE,
  flag TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY (user_id, flag)
) WITHOUT ROWID;
PRAGMA user_version = 1;
COMMIT;
)sql";

// SQLite keeps foreign_keys per connection and ignores a change to it inside a transaction, so it
// is set on connecting. Without it, removing a user would leave the flags behind and SetFlag would
// add flags for ids that do not exist. WAL lets readers go on while another connection writes;
// FULL syncs the log at each commit.
constexpr char kConnectionSettings[] =
    "PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL; PRAGMA journal_mode = WAL;";

// The columns ReadUser takes, in its order; the flags come as one text.
constexpr char kSelectUser[] =
    "SELECT id, handle, first_name, last_name, localnet, balance,"
    " (SELECT group_concat(flag, ' ') FROM user_flag WHERE user_id = user.id) FROM user";

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// One use of a prepared statement: binds, steps, reads columns, and resets
// the statement (its bindings cleared) when it ends. Texts are bound
// without a copy, so they must outlive the Query.
class Query {
 public:
  // Borrows the statement, which stays with Statements. Two live Query objects on one statement
  // would share its position and bindings, and the first to end would reset the other.
  explicit Query(const StatementPtr& statement) : statement_(statement.get()) {}
  ~Query() {
    // A statement left on a row keeps its read transaction open, so the reset matters even after a
    // lookup that took just one row. Clearing the bindings drops the pointers to the caller's
    // texts.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int index, std::int64_t value) {
    Keep(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Query& Bind(int index, std::string_view text) {
    // A null pointer would bind SQL NULL, not an empty text.
    Keep(sqlite3_bind_text(statement_, index, text.empty() ? "" : text.data(),
                           static_cast<int>(text.size()), SQLITE_STATIC));
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or the error of a bind or of the step.
  int Step() { return bound_ != SQLITE_OK ? bound_ : sqlite3_step(statement_); }
  // Steps to the end; whether the statement ran without error.
  bool Run() {
    // Starts as if a row had come, so that the first Step happens. Rows are thrown away. After a
    // Step that returned SQLITE_DONE, calling this would execute the statement a second time.
    int result = SQLITE_ROW;
    while (result == SQLITE_ROW) result = Step();
    return result == SQLITE_DONE;
  }

  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    // SQLite's pointer holds only until the next step or reset, so the text is copied out. SQL
    // NULL becomes an empty string, which is what ReadUser gets for a user without flags.
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text == nullptr ? std::string() : reinterpret_cast<const char*>(text);
  }

 private:
  void Keep(int result) {
    // Keeps the first error, so a chain of Bind calls needs no checks between them: Step then
    // returns that error without running the statement.
    if (bound_ == SQLITE_OK) bound_ = result;
  }
  sqlite3_stmt* statement_;
  int bound_ = SQLITE_OK;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  // Holds references to the statement pointers, so it must end before the Statements do. SQLite
  // refuses a BEGIN inside a transaction, so these do not nest; open() is false when BEGIN failed,
  // and the destructor then rolls nothing back.
  Transaction(const StatementPtr& begin, const StatementPtr& commit, const StatementPtr& rollback)
      : commit_(commit), rollback_(rollback), open_(Query(begin).Run()) {}
  ~Transaction() {
    if (open_) Query(rollback_).Run();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool open() const { return open_; }
  bool Commit() {
    // When COMMIT fails, as it can on a busy or full disk, the transaction still counts as open
    // and the destructor rolls it back.
    open_ = !Query(commit_).Run();
    return !open_;
  }

 private:
  const StatementPtr& commit_;
  const StatementPtr& rollback_;
  bool open_;
};

std::string DbError(sqlite3* db, const std::string& path) {
  return path + ": " + sqlite3_errmsg(db);
}

// Folds A to Z alone and ignores the locale, the same folding as SQLite's NOCASE, so code and
// database agree on which texts are equal.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  return lower;
}

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and
// count as below 0x20.
bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// Splits at single blanks, which cannot occur within a flag because IsValidFlag refuses them. The
// sort gives a fixed order, since group_concat promises none: "sysop beta" becomes {"beta",
// "sysop"}, and an empty text an empty list.
std::vector<std::string> SplitFlags(std::string_view text) {
  std::vector<std::string> flags;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    flags.emplace_back(text.substr(0, blank));
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  }
  std::sort(flags.begin(), flags.end());
  return flags;
}

// The column numbers follow kSelectUser, so a column added there shifts them here. The query must
// be on a row. The balance fits 32 bits because the table's CHECK holds it to that range.
UserRecord ReadUser(const Query& query) {
  UserRecord user;
  user.id = static_cast<std::int32_t>(query.Int(0));
  user.handle = query.Text(1);
  user.firstName = query.Text(2);
  user.lastName = query.Text(3);
  user.netId = query.Text(4);
  user.balance = static_cast<std::int32_t>(query.Int(5));
  user.flags = SplitFlags(query.Text(6));
  return user;
}

// Opens without SQLITE_OPEN_CREATE, so a missing file is an error and not a new empty database.
// NOMUTEX means SQLite does not serialize calls on this connection: two threads must not use it at
// once.
sqlite3* Connect(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      sqlite3_busy_timeout(db, kBusyTimeoutMs) != SQLITE_OK ||
      sqlite3_exec(db, kConnectionSettings, nullptr, nullptr, nullptr) != SQLITE_OK) {
    *error = DbError(db, path);
    // SQLite usually hands back a handle even when opening fails, and it must still be closed. The
    // message is read before this, as it lives in the handle.
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

// Record the database's error; false, or no value.
bool Failed(sqlite3* db, const std::string& path, std::string* error) {
  *error = DbError(db, path);
  return false;
}
std::nullopt_t Missing(sqlite3* db, const std::string& path, std::string* error) {
  *error = DbError(db, path);
  return std::nullopt;
}

// Runs a change of one user's row: true when it changed one; false with
// *error empty when the user is not there, or set when the database fails.
bool ChangedOne(Query& query, sqlite3* db, const std::string& path, std::string* error) {
  error->clear();
  if (!query.Run()) return Failed(db, path, error);
  // Counts rows the WHERE matched, even if the new value equals the old one, so setting the same
  // balance again is still true. Rows deleted by a cascade are not counted.
  return sqlite3_changes(db) > 0;
}

// The one user the query selects; nothing with *error empty when there is
// none.
std::optional<UserRecord> FindOne(Query& query, sqlite3* db, const std::string& path,
                                  std::string* error) {
  // Leaves *error alone when no row comes, so the callers clear it first; otherwise an old message
  // would make a missing user look like a database failure.
  const int result = query.Step();
  if (result == SQLITE_ROW) return ReadUser(query);
  if (result != SQLITE_DONE) *error = DbError(db, path);
  return std::nullopt;
}

// The -wal and -shm files may not exist, so only the result for the main file counts. The
// connection must be closed before this is called.
bool RemoveDatabaseFiles(const std::string& path) {
  unlink((path + "-wal").c_str());
  unlink((path + "-shm").c_str());
  return unlink(path.c_str()) == 0;
}

}  // namespace

struct UserDb::Statements {
  StatementPtr begin, commit, rollback;
  StatementPtr schemaVersion, findById, findByHandle, listUsers, userIds, passwordHash, exists;
  StatementPtr findByNetId, insertUser, insertFlag, deleteFlag, hasFlag;
  StatementPtr removeUser, setBalance, changeBalance, setNetId, setPassword;

  // Needs the tables to exist, because SQLite resolves their names while preparing. Returns null
  // with the reason in *why, without the path.
  static std::unique_ptr<Statements> Prepare(sqlite3* db, std::string* why);
};

std::unique_ptr<UserDb::Statements> UserDb::Statements::Prepare(sqlite3* db, std::string* why) {
  auto made = std::make_unique<Statements>();
  const std::string selectUser = kSelectUser;
  // Pairs each member with its SQL. A statement added to the struct needs an entry here too, or
  // its pointer stays null. findByNetId repeats the condition of the partial index, which lets
  // SQLite use that index and makes an empty NetID match nobody.
  const std::pair<StatementPtr Statements::*, std::string> texts[] = {
      {&Statements::begin, "BEGIN IMMEDIATE"},
      {&Statements::commit, "COMMIT"},
      {&Statements::rollback, "ROLLBACK"},
      {&Statements::schemaVersion, "PRAGMA user_version"},
      {&Statements::findById, selectUser + " WHERE id = ?1"},
      {&Statements::findByHandle, selectUser + " WHERE handle = ?1"},
      {&Statements::listUsers, selectUser + " ORDER BY id"},
      {&Statements::userIds, "SELECT id FROM user ORDER BY id"},
      {&Statements::passwordHash, "SELECT password_hash FROM user WHERE id = ?1"},
      {&Statements::exists, "SELECT 1 FROM user WHERE id = ?1"},
      {&Statements::findByNetId, selectUser + " WHERE localnet = ?1 AND localnet <> ''"},
      {&Statements::insertUser,
       "INSERT INTO user (handle, first_name, last_name, localnet, balance, password_hash)"
       " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"},
      {&Statements::insertFlag, "INSERT OR IGNORE INTO user_flag (user_id, flag) VALUES (?1, ?2)"},
      {&Statements::deleteFlag, "DELETE FROM user_flag WHERE user_id = ?1 AND flag = ?2"},
      {&Statements::hasFlag, "SELECT 1 FROM user_flag WHERE user_id = ?1 AND flag = ?2"},
      {&Statements::removeUser, "DELETE FROM user WHERE id = ?1"},
      {&Statements::setBalance, "UPDATE user SET balance = ?2 WHERE id = ?1"},
      {&Statements::changeBalance,
       "UPDATE user SET balance = balance + ?2 WHERE id = ?1 RETURNING balance"},
      {&Statements::setNetId, "UPDATE user SET localnet = ?2 WHERE id = ?1"},
      {&Statements::setPassword, "UPDATE user SET password_hash = ?2 WHERE id = ?1"},
  };
  for (const auto& [member, text] : texts) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
      *why = sqlite3_errmsg(db);
      // Statements prepared so far are finalized as `made` goes out of scope.
      return nullptr;
    }
    ((*made).*member).reset(statement);
  }
  return made;
}

std::unique_ptr<UserDb> UserDb::Create(const std::string& path, std::string* error) {
  // Made here, not by SQLite, so that it is 0600 from the start: it holds
  // the password hashes. The journal files SQLite adds take its mode.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  // Closed before SQLite opens the file: closing any descriptor of a file drops the process's
  // POSIX locks on it, including those SQLite would hold. The empty file left behind is a valid
  // empty database.
  close(fd);
  std::unique_ptr<UserDb> db(new UserDb());
  db->path_ = path;
  db->db_ = Connect(path, error);
  if (db->db_ != nullptr &&
      sqlite3_exec(db->db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    *error = DbError(db->db_, path);
    // Sets db_ to null in the same step, so the preparing below is skipped and the destructor does
    // not close the handle twice.
    db->db_ = (sqlite3_close_v2(db->db_), nullptr);
  }
  if (db->db_ != nullptr) db->statements_ = Statements::Prepare(db->db_, error);
  if (db->statements_ == nullptr) {
    // Closes the connection before the files go. Since O_EXCL made the file in this call, the
    // removal cannot hit a database that was there before, and a retry finds the path free.
    db.reset();
    RemoveDatabaseFiles(path);
  }
  return db;
}

std::unique_ptr<UserDb> UserDb::Open(const std::string& path, std::string* error) {
  if (access(path.c_str(), F_OK) != 0) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<UserDb> db(new UserDb());
  db->path_ = path;
  db->db_ = Connect(path, error);
  if (db->db_ == nullptr) return nullptr;
  // A SQLite file without these tables or columns fails here, before its version is looked at.
  db->statements_ = Statements::Prepare(db->db_, error);
  if (db->statements_ == nullptr) {
    *error = path + ": not a ZEB Mail user database (" + *error + ")";
    return nullptr;
  }
  // Declared after db, so on a refusal it resets its statement before db finalizes it.
  Query version(db->statements_->schemaVersion);
  if (version.Step() != SQLITE_ROW || version.Int(0) != kSchemaVersion) {
    *error = path + ": not a user database of this bbsd (schema version " +
             std::to_string(version.Int(0)) + ")";
    return nullptr;
  }
  return db;
}

UserDb::~UserDb() {
  // Finalized first: sqlite3_close_v2 would otherwise keep the connection, and its files, open
  // until the last statement is gone.
  statements_.reset();
  sqlite3_close_v2(db_);
}

// An empty result has two meanings, told apart by error_: empty when there is no such user, set
// when the database failed. The other lookups follow the same rule.
std::optional<UserRecord> UserDb::FindById(std::int32_t id) {
  error_.clear();
  Query query(statements_->findById);
  return FindOne(query.Bind(1, id), db_, path_, &error_);
}

std::optional<UserRecord> UserDb::FindByHandle(std::string_view handle) {
  error_.clear();
  Query query(statements_->findByHandle);
  return FindOne(query.Bind(1, handle), db_, path_, &error_);
}

std::optional<UserRecord> UserDb::FindByNetId(std::string_view netId) {
  error_.clear();
  Query query(statements_->findByNetId);
  return FindOne(query.Bind(1, netId), db_, path_, &error_);
}

// UserRecord carries no hash, so listing or finding users does not hand it around; it has to be
// asked for here.
std::optional<std::string> UserDb::PasswordHashOf(std::int32_t id) {
  error_.clear();
  Query query(statements_->passwordHash);
  const int result = query.Bind(1, id).Step();
  if (result == SQLITE_ROW) return query.Text(0);
  if (result != SQLITE_DONE) error_ = DbError(db_, path_);
  return std::nullopt;
}

std::optional<std::vector<std::int32_t>> UserDb::UserIds() {
  error_.clear();
  Query query(statements_->userIds);
  std::vector<std::int32_t> ids;
  int result = SQLITE_ROW;
  while ((result = query.Step()) == SQLITE_ROW) {
    ids.push_back(static_cast<std::int32_t>(query.Int(0)));
  }
  // A failure midway gives no list at all, so a caller cannot take a partial one for the whole.
  if (result != SQLITE_DONE) {
    error_ = DbError(db_, path_);
    return std::nullopt;
  }
  return ids;
}

std::optional<std::vector<UserRecord>> UserDb::ListUsers() {
  error_.clear();
  Query query(statements_->listUsers);
  std::vector<UserRecord> users;
  int result = SQLITE_ROW;
  while ((result = query.Step()) == SQLITE_ROW) users.push_back(ReadUser(query));
  if (result != SQLITE_DONE) {
    error_ = DbError(db_, path_);
    return std::nullopt;
  }
  return users;
}

// Pass 0 as exceptId for a user not yet added; ids given out by the table start at 1. An empty
// NetID is free for everyone. False comes with error_ set, either naming the holder or giving the
// database's error. For the answer to still hold at the write, call it inside the transaction that
// writes.
bool UserDb::NetIdIsFree(std::string_view netId, std::int32_t exceptId) {
  const std::optional<UserRecord> holder = FindByNetId(netId);
  if (holder && holder->id != exceptId) {
    error_ = "the NetID " + holder->netId + " is held by " + holder->handle + " (user " +
             std::to_string(holder->id) + ")";
    return false;
  }
  return error_.empty();
}

std::optional<std::int32_t> UserDb::AddUser(const NewUser& user) {
  // Checked before the transaction begins, so bad input does not take the write lock.
  error_ = user.passwordHash.empty() ? "no password hash" : NewUserProblem(user);
  if (!error_.empty()) return std::nullopt;
  Transaction transaction(statements_->begin, statements_->commit, statements_->rollback);
  if (!transaction.open()) return Missing(db_, path_, &error_);
  if (const std::optional<UserRecord> holder = FindByHandle(user.handle)) {
    error_ = "the handle " + holder->handle + " is taken (user " + std::to_string(holder->id) + ")";
    return std::nullopt;
  }
  // The order matters: NetIdIsFree clears error_ through FindByNetId, so a failure of the handle
  // lookup must be caught first or it would be lost.
  if (!error_.empty() || !NetIdIsFree(user.netId, 0)) return std::nullopt;
  Query insert(statements_->insertUser);
  insert.Bind(1, user.handle).Bind(2, user.firstName).Bind(3, user.lastName);
  insert.Bind(4, user.netId).Bind(5, user.balance).Bind(6, user.passwordHash);
  if (!insert.Run()) return Missing(db_, path_, &error_);
  // Holds the rowid of the connection's latest insert, which is the new user's id because the
  // column is INTEGER PRIMARY KEY.
  const auto id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
  // Stored in lower case; a flag given twice, say "Beta" and "beta", is one row, as the insert
  // ignores duplicates. A failure here rolls back the user as well.
  for (const std::string& flag : user.flags) {
    const std::string lower = LowerCase(flag);
    if (!Query(statements_->insertFlag).Bind(1, id).Bind(2, lower).Run()) {
      return Missing(db_, path_, &error_);
    }
  }
  if (!transaction.Commit()) return Missing(db_, path_, &error_);
  return id;
}

// The user's flags go with the row through ON DELETE CASCADE.
bool UserDb::RemoveUser(std::int32_t id) {
  Query query(statements_->removeUser);
  return ChangedOne(query.Bind(1, id), db_, path_, &error_);
}

bool UserDb::SetBalance(std::int32_t id, std::int32_t balance) {
  Query query(statements_->setBalance);
  return ChangedOne(query.Bind(1, id).Bind(2, balance), db_, path_, &error_);
}

// Adds inside one UPDATE, so two writers changing the same balance cannot lose each other's
// change, as reading and then setting could. RETURNING gives the new balance.
std::optional<std::int32_t> UserDb::ChangeBalance(std::int32_t id, std::int32_t delta) {
  error_.clear();
  Query query(statements_->changeBalance);
  const int result = query.Bind(1, id).Bind(2, delta).Step();
  if (result == SQLITE_ROW) {
    const auto balance = static_cast<std::int32_t>(query.Int(0));
    // The statement is its own transaction and ends only when stepped to SQLITE_DONE, so the
    // balance is reported after that succeeds.
    if (query.Run()) return balance;
  }
  if (result == SQLITE_DONE) return std::nullopt;
  // SQLite adds in 64 bits, so the sum does not wrap: 2147483647 + 1 gives 2147483648, which the
  // CHECK refuses, and the stored balance stays as it was.
  if (sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_CHECK) {
    error_ = "the balance would leave the range -2147483648 to 2147483647";
    return std::nullopt;
  }
  return Missing(db_, path_, &error_);
}

bool UserDb::SetNetId(std::int32_t id, std::string_view netId) {
  error_.clear();
  if (!IsValidNetId(netId)) {
    error_ = kNetIdRule;
    return false;
  }
  if (ReadsAsAnotherAddress(netId, id)) {
    error_ = kAddressRule;
    return false;
  }
  Transaction transaction(statements_->begin, statements_->commit, statements_->rollback);
  if (!transaction.open()) return Failed(db_, path_, &error_);
  // Excepts the user's own id, so setting the NetID already held, or the same one in other letter
  // case, is allowed.
  if (!NetIdIsFree(netId, id)) return false;
  Query query(statements_->setNetId);
  // With no such user this returns false with error_ empty, and the transaction rolls back.
  if (!ChangedOne(query.Bind(1, id).Bind(2, netId), db_, path_, &error_)) return false;
  return transaction.Commit() || Failed(db_, path_, &error_);
}

bool UserDb::SetPasswordHash(std::int32_t id, std::string_view hash) {
  // An empty hash is what HashPassword returns on failure, so it must not replace a working one.
  if (hash.empty()) {
    error_ = "no password hash";
    return false;
  }
  Query query(statements_->setPassword);
  return ChangedOne(query.Bind(1, id).Bind(2, hash), db_, path_, &error_);
}

// True means the user exists and the flag is now as asked, whether or not anything changed. False
// with error_ empty means there is no such user.
bool UserDb::SetFlag(std::int32_t id, std::string_view flag, bool on) {
  error_.clear();
  const std::string lower = LowerCase(flag);
  if (!IsValidFlag(lower)) {
    error_ = kFlagRule;
    return false;
  }
  Query change(on ? statements_->insertFlag : statements_->deleteFlag);
  if (!change.Bind(1, id).Bind(2, lower).Run()) {
    // The user is not there when the flag's reference to it fails.
    if (sqlite3_extended_errcode(db_) != SQLITE_CONSTRAINT_FOREIGNKEY) {
      error_ = DbError(db_, path_);
    }
    return false;
  }
  // No row changes when the flag was already set, already absent, or when a flag is taken off an
  // unknown id. Only the last is a failure, so the user is looked up.
  if (sqlite3_changes(db_) > 0) return true;
  Query exists(statements_->exists);
  const int result = exists.Bind(1, id).Step();
  if (result != SQLITE_ROW && result != SQLITE_DONE) error_ = DbError(db_, path_);
  return result == SQLITE_ROW;
}

// False for a missing flag and for a missing user alike; error_ is set only when the database
// fails.
bool UserDb::HasFlag(std::int32_t id, std::string_view flag) {
  error_.clear();
  const std::string lower = LowerCase(flag);
  Query query(statements_->hasFlag);
  const int result = query.Bind(1, id).Bind(2, lower).Step();
  if (result != SQLITE_ROW && result != SQLITE_DONE) error_ = DbError(db_, path_);
  return result == SQLITE_ROW;
}

// The result is a text that carries its own salt and cost settings, so the same password hashes
// differently each time and two hashes cannot be compared. Empty when libsodium cannot start or
// the hashing fails, for instance for lack of memory.
std::string HashPassword(std::string_view password) {
  char hash[crypto_pwhash_STRBYTES];
  if (sodium_init() < 0 ||
      crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return hash;
}

// The length test leaves room for the closing NUL within libsodium's fixed size; a longer text
// cannot have come from HashPassword.
bool VerifyPassword(const std::string& hash, std::string_view password) {
  return sodium_init() >= 0 && hash.size() < crypto_pwhash_STRBYTES &&
         crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Returns the first broken rule, or an empty text when none is. It looks at the values alone:
// whether the handle or NetID is taken, and whether there is a hash, is for AddUser.
std::string NewUserProblem(const NewUser& user) {
  if (!IsValidHandle(user.handle)) {
    return kHandleRule;
  }
  if (!IsValidName(user.firstName) || !IsValidName(user.lastName)) {
    return kNameRule;
  }
  if (!IsValidNetId(user.netId)) {
    return kNetIdRule;
  }
  if (ReadsAsAnotherAddress(user.netId, 0)) {
    return kAddressRule;
  }
  for (const std::string& flag : user.flags) {
    if (!IsValidFlag(LowerCase(flag))) return kFlagRule;
  }
  return {};
}

bool IsValidHandle(std::string_view handle) {
  return !handle.empty() && handle.size() <= kMaxHandle && handle.front() != ' ' &&
         handle.back() != ' ' &&
         std::all_of(handle.begin(), handle.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Empty is valid and means the user has no NetID.
bool IsValidNetId(std::string_view netId) {
  return netId.empty() || proto::IsPostingNetId(netId);
}

// The user's own folder name is allowed. For id 7 that is "zeb00007", in any letter case;
// "zeb00008" and "zeb000007" are refused, while "zeb0007", with four digits, is no folder name and
// passes. Digits alone are refused even when they are the user's own id.
bool ReadsAsAnotherAddress(std::string_view netId, std::int32_t ownId) {
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (digits(netId)) return true;
  const bool folderName =
      netId.size() >= 8 && LowerCase(netId.substr(0, 3)) == "zeb" && digits(netId.substr(3));
  char own[32];
  std::snprintf(own, sizeof own, "zeb%05d", static_cast<int>(ownId));
  return folderName && LowerCase(netId) != own;
}

// Accepts lower case only, so callers fold the flag with LowerCase first.
bool IsValidFlag(std::string_view flag) {
  return !flag.empty() && flag.size() <= 24 && std::all_of(flag.begin(), flag.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// An empty name is valid, as both names are optional. The length is counted in bytes.
bool IsValidName(std::string_view name) {
  return name.size() <= kMaxName && std::none_of(name.begin(), name.end(), [](char c) {
           return IsControl(static_cast<unsigned char>(c));
         });
}

}  // namespace zeb::bbsd
