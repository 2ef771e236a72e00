// One caller's connection to bbsd, from accept to close: the TLS stream,
// the link's frames in the order of link::Dialogue, the login, the module
// check and transfer, the site's own files offered (link version 2), and then
// the caller's session of the server module —
// PLUGTYPE, the packets both ways, PLUGPROCESS steps and, whatever ends the
// connection, PLUGDESTROY exactly once.
//
// Everything runs on the one event loop; only the password check runs on
// the check pool, and its result comes back to the loop. A call into the
// module runs to its end; the packets it sends are queued on this
// connection and written when the call has returned.
//
// A caller that does not read cannot stall the others: while more than
// kHighWater bytes wait to be written, nothing more is read from the
// caller and the module is not stepped for it; a queue over kMostQueued,
// or a write that makes no progress for kWriteStall, disconnects it.
//
// The site's files (hosts/link/site_file_names.h) are read from the modules
// directory when each is offered, and handed out only with a signature that
// verifies with the site's key; one that does not is logged ("zebsig.txt not
// sent: its signature is wrong; ...") and answered with a verdict of size 0,
// so the caller keeps the copy he has. A caller whose copy carries the
// site's signature already gets nothing.
#pragma once

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/link/dialogue.h"
#include "hosts/link/frame.h"
#include "hosts/link/messages.h"
#include "hosts/server/bbsd/host_settings.h"
#include "hosts/server/bbsd/module_signing.h"
#include "hosts/server/server_plugin_loader.h"

namespace zeb::bbsd {

class HostLog;
class LoginThrottle;
class SessionHost;
class UserDb;
struct UserRecord;
class CallerConnection;

// What every connection of one bbsd shares.
struct ServeContext {
  asio::io_context& io;
  asio::ssl::context& tls;
  asio::thread_pool& checks;
  const host::ServerPlugin& module;
  SessionHost& host;
  UserDb& users;
  HostLog& log;
  LoginThrottle& throttle;
  const HostSettings& settings;
  link::SigningKey signingKey{};
  std::string decoyHash;  // checked for a user that is not there
  std::function<void(CallerConnection*)> closed;
};

class CallerConnection : public std::enable_shared_from_this<CallerConnection> {
 public:
  static constexpr std::size_t kHighWater = 1u << 20;
  static constexpr std::size_t kLowWater = 256u << 10;
  static constexpr std::size_t kMostQueued = 64u << 20;
  static constexpr std::chrono::seconds kWriteStall{60};
  static constexpr std::chrono::milliseconds kStepInterval{200};

  CallerConnection(ServeContext& context, asio::ip::tcp::socket socket);
  ~CallerConnection();

  void Start();
  // The site is shutting down: the session ends and the caller is told.
  void Shutdown();

 private:
  using Clock = std::chrono::steady_clock;

  // Reading and frames.
  void OnTlsHandshake(const asio::error_code& error);
  void ReadMore();
  void OnRead(const asio::error_code& error, std::size_t n);
  void HandleFrames();
  void HandleFrame(const link::Frame& frame);

  // The handshake.
  void OnHello(const link::Hello& hello);
  void OnLogin(link::Login login);
  void CheckLogin(std::shared_ptr<link::Login> login);
  void OnLoginChecked(const std::string& user, std::optional<UserRecord> record, bool matches);
  void AnswerFailedLogin(const std::string& user);
  void EnterModule(const UserRecord& user);
  void RefuseStart(std::int16_t result);
  void CollectModules();
  void AskNextModule();
  void OnReport(const link::ModuleReport& report);
  bool SendModule(const std::string& name, link::Verdict verdict);
  void CollectSiteFiles();
  void OfferNextSiteFile();
  void OnSiteFileReport(const link::SiteFileReport& report);
  void SendTransfer(const std::string& name, link::Verdict verdict,
                    std::span<const std::uint8_t> bytes, const link::Signature& signature);
  void ArmDeadline();

  // The running session.
  void OnPacket(const std::vector<std::uint8_t>& packet);
  void ScheduleStep();
  void Step();
  void StartTicks();
  bool CheckLoans(const char* entry, int before);

  // Sending.
  void Send(const std::vector<std::uint8_t>& frame);
  void QueuePacket(std::span<const std::uint8_t> packet);
  void WriteMore();
  void OnWritten(const asio::error_code& error);
  bool Congested() const;

  // Ending.
  void End(const std::string& why, const std::string& tellCaller);
  void Refuse(const std::string& why, const std::string& tellCaller);
  void DestroySession();
  void CloseWhenFlushed();
  void ShutdownTls();
  void Abort();
  void Log(const std::string& text);

  ServeContext& context_;
  asio::ssl::stream<asio::ip::tcp::socket> stream_;
  std::string peer_;  // "127.0.0.1:51234"
  std::string address_;
  asio::steady_timer deadline_;
  asio::steady_timer loginTimer_;
  asio::steady_timer tick_;
  asio::steady_timer writeStall_;
  std::array<std::uint8_t, 16384> input_{};
  link::FrameReader reader_;
  link::Dialogue dialogue_;
  std::vector<std::uint8_t> outgoing_;
  std::vector<std::uint8_t> writing_;
  bool reading_ = false;
  bool readPaused_ = false;
  bool waitingCounted_ = false;
  bool stepPosted_ = false;
  bool ending_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::uint32_t session_ = 0;
  std::string handle_;
  std::string enterName_;
  std::deque<std::string> modules_;
  std::uint16_t linkVersion_ = 0;
  std::deque<std::string> siteFiles_;
  std::optional<SignedSiteFile> offered_;  // the site file asked about, when it may go out
};

}  // namespace zeb::bbsd
