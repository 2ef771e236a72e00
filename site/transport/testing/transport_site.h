// Helpers for the transport's tests:
//
// - TransportSite: the server module's test site (the real zebserv.dll on
//   a temporary UUCP tree, its zeb.ini found through ZEB_PROFILE_DIR) with
//   two callers in the NetID register, Ann (user 7, annlee) and Bob (user
//   8, bob) of mybbs.example; postings through the module as a terminal
//   sends them; jobs written by hand where a test needs one the module
//   would never write; what the spool, the quarantine and a caller's folder
//   hold; and the built zebtransport run as a separate process.
// - RecordingStub: the built transport_stub copied under the name it
//   plays (sendmail, rmail) into a directory of its own, and what each of
//   its runs recorded.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"

namespace zeb::testing {

class TransportSite {
 public:
  static constexpr std::int32_t kAnn = 7;
  static constexpr std::int32_t kBob = 8;
  static constexpr char kDomain[] = "mybbs.example";

  TransportSite();
  ~TransportSite();
  TransportSite(const TransportSite&) = delete;
  TransportSite& operator=(const TransportSite&) = delete;

  ServerSite& server() { return server_; }
  std::string Spool(const std::string& relative) const { return server_.Path("spool/" + relative); }
  void SetTransport(const std::string& key, const std::string& value);

  // A posting through the module by the caller; its job number, or -1 when
  // the module refused it.
  std::int32_t Post(std::int32_t from, const std::string& to, const std::string& subject = "Hello",
                    const std::string& body = "Hello,\r\nhow are you?\r\n");
  // The job's three files exactly as given.
  void WriteJob(std::int32_t job, const std::string& data, const std::string& execute,
                const std::string& command);
  // The execute and command files the module writes for Ann (LocalSite mybbs1).
  static std::string ExecuteText(std::int32_t job, const std::string& address);
  static std::string CommandText(std::int32_t job);

  // The files in spool/o and spool/c, as "o/1" and "c/3".
  std::set<std::string> SpoolFiles() const;
  // The directories in spool/quarantine, sorted.
  std::vector<std::string> Quarantined() const;
  // The messages a caller's folder index names, in its order, read from disk.
  std::vector<std::string> FolderMessages(std::int32_t userId) const;
  // The caller's folder and every message in it, through the module, as
  // the caller's terminal fetches them (which empties the folder).
  std::vector<std::string> FetchAll(std::int32_t userId);

  // The built zebtransport with these arguments.
  CommandResult RunTransport(const std::vector<std::string>& arguments = {"--once"}) const;

 private:
  std::uint32_t Session(std::int32_t userId);

  ServerSite server_;
  std::map<std::int32_t, std::uint32_t> sessions_;
};

class RecordingStub {
 public:
  struct Call {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string input;
    std::set<std::string> descriptors;  // open when it started
  };

  explicit RecordingStub(const std::string& name);
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_.path(); }
  // The runs' behaviour from now on ("exit 75", "signal 9", "sleep 50").
  void Behave(const std::string& behaviour);
  // Every run so far, in the order they ended.
  std::vector<Call> Calls() const;

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace zeb::testing
