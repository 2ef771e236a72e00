// Helpers for the delivery's tests; see delivery_site.h.
#include "site/delivery/testing/delivery_site.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "proto/netid_record.h"

// Gives the delivery's tests a site on disk and a way to run a program against it. The constructor
// makes the tree and writes the zeb.ini that points to it; tests then add a register or user
// database and look at the mail directory afterwards. RunProgram starts the program with this
// process's environment, which is how it finds that zeb.ini.
extern char** environ;

namespace zeb::testing {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& inputPath, const std::string& errorPath) {
  std::vector<char*> argv;
  // The pointers borrow the strings of program and arguments, which outlive the spawn. posix_spawn
  // needs the null pointer at the end of the list.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ProgramRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal may interrupt the wait, which is then repeated; other errors return with exitCode
    // still -1.
    if (errno != EINTR) return run;
  }
  // A program ended by a signal keeps exitCode -1, but its error text is still read.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.errorText = ReadText(errorPath);
  return run;
}

std::vector<std::uint8_t> RegisterBytes(const std::vector<std::string>& netIds) {
  std::vector<std::uint8_t> bytes(netIds.size() * proto::kNetIdRecordSize);
  for (std::size_t k = 0; k < netIds.size(); ++k) {
    const auto record = proto::MakeNetIdRecord(static_cast<std::int32_t>(k), netIds[k]);
    proto::EncodeNetIdRecord(
        record, std::span<std::uint8_t, proto::kNetIdRecordSize>(
                    bytes.data() + k * proto::kNetIdRecordSize, proto::kNetIdRecordSize));
  }
  return bytes;
}

bool WriteUserDatabase(const std::string& path, const std::vector<DatabaseUser>& users,
                       int schemaVersion) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and it has to be closed too.
    sqlite3_close(db);
    return false;
  }
  std::string sql =
      "PRAGMA journal_mode = WAL;"
      "CREATE TABLE user (id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " handle TEXT NOT NULL UNIQUE COLLATE NOCASE,"
      " localnet TEXT NOT NULL DEFAULT '' COLLATE NOCASE, password_hash TEXT NOT NULL);"
      "PRAGMA user_version = " +
      std::to_string(schemaVersion) + ";";
  bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO user (id, handle, localnet, password_hash)"
                                " VALUES (?1, ?2, ?3, '!')",
                                -1, &insert, nullptr) == SQLITE_OK;
  for (const DatabaseUser& user : users) {
    // Once a step fails, ok stops all later calls. The reset makes the statement ready for the
    // next user's values.
    ok = ok && sqlite3_bind_int(insert, 1, user.id) == SQLITE_OK &&
         sqlite3_bind_text(insert, 2, user.handle.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_bind_text(insert, 3, user.netId.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  }
  sqlite3_finalize(insert);
  // The close stands before ok so that it runs after a failure too; the statement must be
  // finalized first, or the close reports busy.
  return sqlite3_close(db) == SQLITE_OK && ok;
}

// The members are built in the order declared: the profile directory exists before ZEB_PROFILE_DIR
// names it.
DeliverySite::DeliverySite()
    : tree_(root_ / "uucp"), profileEnv_("ZEB_PROFILE_DIR", profile_.path()) {
  MakeDirs(MailDir());
  WriteSettings("[ZEBOV!]\r\nUserName=bbsmail\r\nWinNetDir=" + tree_ + "\r\n");
}

std::string DeliverySite::IndexPath(std::int32_t userId) const {
  // The longest id, -2147483648, makes 31 characters, which fill the buffer with the final null;
  // user 7 gives zeb00007.fld.
  char name[32];
  std::snprintf(name, sizeof name, "/usr/bbsmail/zeb%05d.fld", userId);
  return tree_ + name;
}

std::vector<std::string> DeliverySite::MailFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(MailDir())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order, so sorting makes comparisons with an expected list
  // stable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zeb::testing
