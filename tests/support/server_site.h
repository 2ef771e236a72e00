// A whole server site for tests: a temporary UUCP tree (usr\<user>\mail,
// spool\o, spool\c) with a complete zeb.ini pointing at it, the built
// zebserv.dll loaded once per process, and the server test host that drives
// it. Tests say what a terminal sends and read what the server answers and
// what it left on disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/server/server_plugin_loader.h"
#include "hosts/server/testing/server_test_host.h"
#include "tests/support/test_support.h"

namespace zeb::testing {

// The built server module, loaded on first use and kept for the process.
const host::ServerPlugin& ServerModule();

// A packet as a terminal sends it: length 6 + n.
std::vector<std::uint8_t> TerminalPacket(std::uint16_t code, std::uint16_t value,
                                         std::string_view text);

class ServerSite {
 public:
  static constexpr char kUserName[] = "bbsmail";

  ServerSite();
  ~ServerSite();
  ServerSite(const ServerSite&) = delete;
  ServerSite& operator=(const ServerSite&) = delete;

  ServerTestHost& host() { return host_; }
  const std::string& root() const { return tree_; }  // WinNetDir
  std::string Path(std::string_view relative) const;  // below the tree root
  std::string MailDir() const { return Path("usr/bbsmail/mail"); }
  std::string IndexPath(std::int32_t userId) const;
  std::string ProfileDir() const { return profile_.path(); }
  std::string SettingsPath() const { return profile_ / "zeb.ini"; }

  // Writes netid.dat with `count` records, record k for user id k, every
  // NetID empty but those of the holders (user id → NetID).
  void WriteRegister(std::int32_t count, const std::map<std::int32_t, std::string>& holders = {});

  // Replaces one key of the site's zeb.ini.
  void SetSetting(const std::string& key, const std::string& value);

  // A started session for the user (added to the host's table if new).
  std::uint32_t Start(std::int32_t userId);
  // Sends one packet from the terminal; returns what the server answered.
  std::vector<SentPacket> Send(std::uint32_t session, std::uint16_t code, std::uint16_t value = 0,
                               std::string_view text = {});
  // Runs PLUGPROCESS until idle; returns the packets sent meanwhile.
  std::vector<SentPacket> RunSteps(std::uint32_t session);
  // Puts a message for a caller in place as the delivery does: the message
  // file in the mail directory and one record in the caller's index.
  void Deliver(std::int32_t userId, const std::string& baseName, std::string_view message,
               std::string_view summary = "Summary");
  // Hands a message to the site's real delivery program, zebdeliver, for a
  // recipient (NetID, folder name or user id); its exit code.
  int DeliverMail(const std::string& recipient, std::string_view message);

 private:
  std::vector<std::uint32_t> sessions_;  // destroyed with the site when still alive
  TempDir dir_;
  TempDir profile_;
  std::string tree_;
  ScopedEnv profileEnv_;
  ScopedEnv moduleEnv_;
  ServerTestHost host_;
};

// Joins the data of FolderData or MailData packets.
std::string JoinData(const std::vector<SentPacket>& packets, std::uint16_t code);
std::vector<std::uint16_t> Codes(const std::vector<SentPacket>& packets);

}  // namespace zeb::testing
