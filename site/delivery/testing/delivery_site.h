// Helpers for the delivery's tests: a site of its own (a temporary UUCP
// tree with the shared mail directory, and a zeb.ini naming it, found
// through ZEB_PROFILE_DIR), NetID registers written from a list, a user
// database with the columns the delivery reads of bbsd's, and running a
// built program with a file as its standard input.
//
// RunProgram uses no test macros, so a forked child may call it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace zeb::testing {

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string errorText;
};

// Runs program with the arguments, standard input read from inputPath and
// stderr kept in errorPath; waits for it.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& inputPath, const std::string& errorPath);

// netid.dat bytes: record k holds user id k and netIds[k].
std::vector<std::uint8_t> RegisterBytes(const std::vector<std::string>& netIds);

struct DatabaseUser {
  std::int32_t id;
  std::string handle;
  std::string netId;  // "" for none
};

// A new SQLite file at path with bbsd's table user (id, handle and
// localnet, both compared without regard to case) holding the users, and
// the schema version given; false when it cannot be made.
bool WriteUserDatabase(const std::string& path, const std::vector<DatabaseUser>& users,
                       int schemaVersion = 1);

class DeliverySite {
 public:
  static constexpr char kUserName[] = "bbsmail";

  DeliverySite();
  DeliverySite(const DeliverySite&) = delete;
  DeliverySite& operator=(const DeliverySite&) = delete;

  const std::string& tree() const { return tree_; }  // WinNetDir
  std::string MailDir() const { return tree_ + "/usr/bbsmail/mail"; }
  std::string IndexPath(std::int32_t userId) const;
  std::string RegisterPath() const { return tree_ + "/netid.dat"; }
  std::string SettingsPath() const { return profile_ / "zeb.ini"; }
  std::string Scratch(std::string_view name) const { return scratch_ / name; }

  void WriteSettings(std::string_view text) { WriteText(SettingsPath(), text); }
  void WriteRegister(const std::vector<std::string>& netIds) {
    WriteBytes(RegisterPath(), RegisterBytes(netIds));
  }
  // The names of the files in the mail directory, sorted.
  std::vector<std::string> MailFiles() const;

 private:
  TempDir root_;
  TempDir profile_;
  TempDir scratch_;  // outside the tree: inputs, error output
  std::string tree_;
  ScopedEnv profileEnv_;
};

}  // namespace zeb::testing
