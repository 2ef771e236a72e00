// The site's users as bbsd's user database holds them; see user_database.h.
#include "site/delivery/user_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <variant>

#include "platform/profile/profile.h"

namespace zeb::site {
namespace {

// Looks up one user by id, NetID or handle in an SQLite file that is only read. The three UserWith
// functions supply a query and a key, and LookUp does the work in a fixed order: open, check the
// schema, prepare, bind, step. The first failure ends it with EX_TEMPFAIL, while a user who is not
// there is a success with an empty id, so callers must look at both. Each lookup has its own
// connection, and nothing is kept between calls.
constexpr int kSchemaVersion = 1;
// A writer holds the database for one short transaction; a checkpoint of
// bbsd serve may make a reader wait as long.
constexpr int kBusyTimeoutMs = 3000;

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The text is that of the connection's latest error, so this must be called before anything else
// uses db. A null db means SQLite could not allocate the connection.
Outcome DatabaseFailure(const std::string& what, const std::string& database, sqlite3* db) {
  return Failure(EX_TEMPFAIL, what + " the user database " + database + ": " +
                                  (db == nullptr ? "out of memory" : sqlite3_errmsg(db)));
}

Outcome Open(const std::string& database, Connection* out) {
  sqlite3* db = nullptr;
  // Without the create flag a missing file is an error here, not a new empty database.
  const int opened =
      sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // Ownership is taken before the result is checked, because a failed open can still leave a
  // connection to close and to ask for its message.
  out->reset(db);
  if (opened != SQLITE_OK || sqlite3_busy_timeout(db, kBusyTimeoutMs) != SQLITE_OK) {
    return DatabaseFailure("cannot open", database, db);
  }
  return Success();
}

Outcome Prepare(sqlite3* db, const std::string& database, const char* sql, Statement* out) {
  sqlite3_stmt* statement = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  out->reset(statement);
  return prepared == SQLITE_OK ? Success() : DatabaseFailure("cannot read", database, db);
}

Outcome CheckSchema(sqlite3* db, const std::string& database) {
  Statement version;
  if (Outcome prepared = Prepare(db, database, "PRAGMA user_version", &version); !prepared.ok()) {
    return prepared;
  }
  // SQLite reads the file only when it first needs it, so a file that is no database can pass Open
  // and fail here.
  if (sqlite3_step(version.get()) != SQLITE_ROW) {
    return DatabaseFailure("cannot read", database, db);
  }
  const int found = sqlite3_column_int(version.get(), 0);
  // Only an exact match passes, so newer schemas are refused as well as older ones; a database
  // whose version was never set reports schema 0.
  if (found == kSchemaVersion) return Success();
  return Failure(EX_TEMPFAIL, database + " is not a user database this delivery reads (schema " +
                                  std::to_string(found) + ", not " +
                                  std::to_string(kSchemaVersion) + ")");
}

using Key = std::variant<std::int64_t, std::string_view>;

bool Bind(sqlite3_stmt* statement, const Key& key) {
  if (const auto* number = std::get_if<std::int64_t>(&key)) {
    return sqlite3_bind_int64(statement, 1, *number) == SQLITE_OK;
  }
  const std::string_view text = std::get<std::string_view>(key);
  // An empty view may hold a null pointer, which SQLite would bind as NULL, and no comparison with
  // NULL is true; "" keeps it an empty text.
  return sqlite3_bind_text(statement, 1, text.empty() ? "" : text.data(),
                           static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// The id in the first row the query selects with its one parameter bound.
Outcome LookUp(const std::string& database, const char* sql, const Key& key,
               std::optional<std::int32_t>* userId) {
  // Clearing first keeps an id from an earlier lookup from surviving a failure or a missing row.
  userId->reset();
  // The connection is declared before the statement, so the statement is finalized first.
  Connection db;
  Statement query;
  if (Outcome opened = Open(database, &db); !opened.ok()) return opened;
  if (Outcome schema = CheckSchema(db.get(), database); !schema.ok()) return schema;
  if (Outcome prepared = Prepare(db.get(), database, sql, &query); !prepared.ok()) return prepared;
  if (!Bind(query.get(), key)) return DatabaseFailure("cannot read", database, db.get());
  const int step = sqlite3_step(query.get());
  if (step == SQLITE_ROW) {
    *userId = static_cast<std::int32_t>(sqlite3_column_int64(query.get(), 0));
  } else if (step != SQLITE_DONE) {
    return DatabaseFailure("cannot read", database, db.get());
  }
  return Success();
}

}  // namespace

std::optional<std::string> SiteUserDatabase() {
  const std::string path = ProfilePath(kUserDatabaseFile);
  struct stat st;
  // A database that is there but cannot be looked at is named all the same,
  // so that its lookup fails for the time being instead of going round it.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  return path;
}

Outcome UserWithId(const std::string& database, std::int32_t id,
                   std::optional<std::int32_t>* userId) {
  return LookUp(database, "SELECT id FROM user WHERE id = ?1", std::int64_t{id}, userId);
}

Outcome UserWithNetId(const std::string& database, std::string_view netId,
                      std::optional<std::int32_t>* userId) {
  // Users without a NetID hold an empty text, so without the second condition an empty netId would
  // match one of them.
  return LookUp(database, "SELECT id FROM user WHERE localnet = ?1 AND localnet <> ''", netId,
                userId);
}

Outcome UserWithHandle(const std::string& database, std::string_view handle,
                       std::optional<std::int32_t>* userId) {
  return LookUp(database, "SELECT id FROM user WHERE handle = ?1", handle, userId);
}

}  // namespace zeb::site
