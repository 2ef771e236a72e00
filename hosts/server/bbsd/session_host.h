// The server host bbsd installs into ALCHEMW: every caller's session block,
// plug-in state, packets, status, log lines, account data and queries.
//
// Each session belongs to one caller's connection and one user id, fixed
// when it is attached: every Al* call for a session acts on that user's
// record only, read from and written to the user database at the moment of
// the call (so a balance change is durable before the module goes on, and
// a sysop's change between calls is seen at once). Session values are never
// reused while the session lives; a call for a session that is not attached
// does nothing and is logged once.
//
// Query results are computed when the module asks (AlQuery) and held until
// DeliverResults hands them to PLUGDATA, which the connection calls right
// before each PLUGPROCESS.
//
// Every charge the module makes, and every fetch or posting it refuses for
// lack of balance, gets its line in the host log (charge_log.h), told from
// the caller's command (CommandArrived, which the connection calls before
// PLUGCOMMAND), the balance calls and the module's answer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "hosts/server/alchemw.h"
#include "hosts/server/bbsd/charge_log.h"
#include "hosts/server/server_plugin_loader.h"

namespace zeb::bbsd {

class HostLog;
class UserDb;
struct UserRecord;

class SessionHost {
 public:
  using PacketSink = std::function<void(std::span<const std::uint8_t> packet)>;

  SessionHost(UserDb& users, HostLog& log, std::string siteCode);
  ~SessionHost();  // uninstalls the host
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  // A new session for the caller; packets the module sends go to `sink`.
  std::uint32_t Attach(std::int32_t userId, std::string handle, PacketSink sink);
  // After PLUGDESTROY: forgets the session (a block the module left is
  // freed and logged).
  void Detach(std::uint32_t session);

  void DeliverResults(std::uint32_t session, const host::ServerPluginEntries& module);
  // The caller's packet, right before PLUGCOMMAND takes it.
  void CommandArrived(std::uint32_t session, std::span<const std::uint8_t> packet);
  // Open loans of the session, to check each entry point ends its loans.
  int LoanDepth(std::uint32_t session) const;
  std::size_t sessions() const { return sessions_.size(); }
  // "[s12 ann] " for the session's log lines.
  std::string Prefix(std::uint32_t session) const;

 private:
  struct Session {
    std::int32_t userId = 0;
    std::string handle;
    PacketSink sink;
    std::vector<std::uint8_t> block;
    bool hasBlock = false;
    int loans = 0;
    std::uint16_t state = 0;
    std::string status;
    std::deque<std::vector<std::uint8_t>> results;
    std::optional<ChargeLog> charges;
  };

  static const AlHost kTable;
  static SessionHost& Self(void* context) { return *static_cast<SessionHost*>(context); }
  Session* Find(std::uint32_t session, const char* operation);
  void Log(std::uint32_t session, const std::string& text);
  void LogIfAny(std::uint32_t session, const std::optional<std::string>& text);
  std::vector<std::uint8_t> RunQuery(std::uint32_t session, const char* table,
                                     const char* fields, const char* condition);

  static void AllocBlock(void* c, std::uint32_t s, std::uint16_t size);
  static void FreeBlock(void* c, std::uint32_t s);
  static void* LendBlock(void* c, std::uint32_t s);
  static void EndLoan(void* c, std::uint32_t s);
  static void SetState(void* c, std::uint32_t s, std::uint16_t state);
  static std::uint16_t GetState(void* c, std::uint32_t s);
  static void SendPacket(void* c, std::uint32_t s, const void* p, std::uint16_t n);
  static void Status(void* c, std::uint32_t s, const char* text);
  static void LogLine(void* c, std::uint32_t s, const char* text);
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

  // One account field of the session's user, read now.
  void CopyUserText(std::uint32_t s, const char* operation, char* buffer, std::uint16_t size,
                    std::string (*field)(const UserRecord&));

  UserDb& users_;
  HostLog& log_;
  std::string siteCode_;
  std::unordered_map<std::uint32_t, Session> sessions_;
  std::uint32_t next_ = 1;
};

}  // namespace zeb::bbsd
