// A server host for tests: it installs itself into ALCHEMW, keeps every
// session's block, state and loan count, an in-memory user table, and
// records every packet, log line, status line and query, so a test can drive
// the real server module (loaded with ServerPlugin) exactly as bbsd does and
// read back what it did.
//
// Query results reach the module's PLUGDATA in either timing the host
// contract allows: during the AlQuery call itself, or queued and delivered
// by Process() just before the next PLUGPROCESS.
//
// Whatever the module does against the host contract fails the running test
// (ADD_FAILURE, naming the session and the entry point or Al* operation): an
// operation for a session never attached or already destroyed; lending a
// block the session does not have; ending a loan not held; allocating or
// freeing the block while it is lent; a loan still open when Type, Process,
// Command, Destroy or a PLUGDATA delivery returns ("loan not ended");
// writing outside PLUGTYPE's 255-byte name buffer or leaving it
// unterminated; a block left after PLUGDESTROY; a query the user table
// cannot answer. The newest host is the installed one; when it ends, the one
// installed before it is installed again.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "hosts/server/alchemw.h"
#include "hosts/server/server_plugin_loader.h"

namespace zeb::testing {

struct TestUser {
  std::int32_t id = 0;
  std::string firstName;
  std::string lastName;
  std::string handle;
  std::string netId;  // the user record's "localnet" field
  std::int32_t balance = 0;
  std::set<std::string> flags;  // "cosysop", "zebanon", "zebhandle"
};

enum class QueryTiming { DuringCall, BeforeNextProcess };

struct SentPacket {
  std::vector<std::uint8_t> bytes;  // exactly the length handed to the host

  std::uint16_t code() const;
  std::uint16_t value() const;
  std::string text() const;  // bytes from offset 5 up to the terminator
  std::size_t length() const { return bytes.size(); }
};

struct QueryCall {
  std::uint32_t session = 0;
  std::string table;
  std::string fields;
  std::string condition;  // empty for "no condition"
  bool hasCondition = false;
};

class ServerTestHost {
 public:
  explicit ServerTestHost(const host::ServerPlugin& plugin);
  ~ServerTestHost();
  ServerTestHost(const ServerTestHost&) = delete;
  ServerTestHost& operator=(const ServerTestHost&) = delete;

  // Users and the site.
  TestUser& AddUser(TestUser user);
  TestUser* User(std::int32_t id);
  void RemoveUser(std::int32_t id);
  void SetSiteCode(std::string code) { siteCode_ = std::move(code); }
  void SetQueryTiming(QueryTiming timing) { timing_ = timing; }

  // A new session value for a caller with this user id.
  std::uint32_t Attach(std::int32_t userId);

  // Driving the module as a host does.
  std::int16_t Type(std::uint32_t session, std::string* name = nullptr);
  std::int16_t Process(std::uint32_t session);  // pending results, then PLUGPROCESS
  std::int16_t Command(std::uint32_t session, std::span<const std::uint8_t> packet);
  void Destroy(std::uint32_t session);
  // Runs Process until it returns 0 or 2 (at most `limit` steps); returns the
  // number of steps taken.
  std::size_t ProcessUntilIdle(std::uint32_t session, std::size_t limit = 10'000'000);

  // What the module did.
  std::vector<SentPacket> TakePackets(std::uint32_t session);
  const std::vector<SentPacket>& Packets(std::uint32_t session);
  const std::vector<std::string>& log() const { return log_; }
  const std::vector<std::string>& status() const { return status_; }
  const std::vector<QueryCall>& queries() const { return queries_; }
  std::uint16_t State(std::uint32_t session) const;
  bool HasBlock(std::uint32_t session) const;
  std::size_t BlockSize(std::uint32_t session) const;
  // The session's block as the module left it; empty without one.
  std::span<const std::uint8_t> BlockBytes(std::uint32_t session) const;
  int LoanDepth(std::uint32_t session) const;
  std::size_t PendingResults(std::uint32_t session) const;

  const host::ServerPluginEntries& entries() const { return plugin_.entries(); }
  static const AlHost& HostTable() { return kHostTable; }

 private:
  struct Session {
    std::int32_t userId = 0;
    std::vector<std::uint8_t> block;
    bool hasBlock = false;
    int loans = 0;
    std::uint16_t state = 0;
    std::vector<SentPacket> packets;
    std::deque<std::vector<std::uint8_t>> pending;
    bool destroyed = false;  // PLUGDESTROY has returned; kept for reading back
  };

  static const AlHost kHostTable;
  Session* Find(std::uint32_t session);
  const Session* Find(std::uint32_t session) const;
  // The session an operation of the module names, or null after reporting
  // the violation (never attached, or already destroyed).
  Session* Live(std::uint32_t session, const char* operation);
  // The session a test drives, or null after reporting the test's mistake.
  Session* Driven(std::uint32_t session, const char* entry);
  TestUser* UserOf(std::uint32_t session, const char* operation);
  void CheckLoans(std::uint32_t session, const char* entry, int before);
  std::vector<std::uint8_t> RunQuery(std::uint32_t session, const QueryCall& call);
  void Deliver(std::uint32_t session, const std::vector<std::uint8_t>& result);

  // The AlHost callbacks.
  static void AllocBlock(void* c, std::uint32_t s, std::uint16_t size);
  static void FreeBlock(void* c, std::uint32_t s);
  static void* LendBlock(void* c, std::uint32_t s);
  static void EndLoan(void* c, std::uint32_t s);
  static void SetState(void* c, std::uint32_t s, std::uint16_t state);
  static std::uint16_t GetState(void* c, std::uint32_t s);
  static void SendPacket(void* c, std::uint32_t s, const void* p, std::uint16_t n);
  static void Status(void* c, std::uint32_t s, const char* text);
  static void Log(void* c, std::uint32_t s, const char* text);
  static std::int32_t CallerId(void* c, std::uint32_t s);
  static std::int32_t Balance(void* c, std::uint32_t s);
  static void SetBalance(void* c, std::uint32_t s, std::int32_t balance);
  static void FirstName(void* c, std::uint32_t s, char* buffer, std::uint16_t size);
  static void LastName(void* c, std::uint32_t s, char* buffer, std::uint16_t size);
  static void Handle(void* c, std::uint32_t s, char* buffer, std::uint16_t size);
  static void GetNetId(void* c, std::uint32_t s, char* buffer, std::uint16_t size);
  static void SetNetId(void* c, std::uint32_t s, const char* netId);
  static std::uint16_t HasFlag(void* c, std::uint32_t s, const char* flag);
  static void Query(void* c, std::uint32_t s, const char* table, const char* fields,
                    const char* condition);
  static void SiteCode(void* c, std::uint32_t s, char* buffer, std::uint16_t size);

  const host::ServerPlugin& plugin_;
  ServerTestHost* previous_ = nullptr;  // installed again when this one ends
  QueryTiming timing_ = QueryTiming::DuringCall;
  std::string siteCode_ = "ABCDEFGHIJK";
  std::map<std::int32_t, TestUser> users_;
  std::map<std::uint32_t, Session> sessions_;
  std::uint32_t nextSession_ = 0x1000;
  std::vector<std::string> log_;
  std::vector<std::string> status_;
  std::vector<QueryCall> queries_;
};

}  // namespace zeb::testing
