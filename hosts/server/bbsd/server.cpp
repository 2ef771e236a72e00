// bbsd serve; see server.h.
#include "hosts/server/bbsd/server.h"

#include <sodium.h>
#include <sys/resource.h>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unordered_map>

#include "hosts/link/module_signature.h"
#include "hosts/server/bbsd/caller_connection.h"
#include "hosts/server/bbsd/host_log.h"
#include "hosts/server/bbsd/host_settings.h"
#include "hosts/server/bbsd/login_throttle.h"
#include "hosts/server/bbsd/session_host.h"
#include "hosts/server/bbsd/site_files.h"
#include "hosts/server/bbsd/site_transport.h"
#include "hosts/server/bbsd/user_db.h"
#include "hosts/server/server_plugin_loader.h"

namespace zeb::bbsd {
namespace {

constexpr char kServerModule[] = "zebserv.dll";
constexpr char kTerminalModule[] = "zebterm.dll";

// Enough descriptors for a thousand callers and more.
void RaiseDescriptorLimit() {
  // Raises the soft limit to the hard one, which needs no privilege. A failure is ignored and bbsd
  // runs with the limit it has.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// The random bytes come from libsodium, so Run starts the library before Prepare gets here.
std::string RandomPassword() {
  std::array<std::uint8_t, 24> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return link::Hex(bytes);
}

// Everything a running bbsd holds, in the order it is set up.
class Site {
 public:
  explicit Site(const ServeOptions& options) : options_(options) {}

  int Run();

 private:
  bool Fail(const std::string& why);
  bool Prepare();
  bool LoadKeys();
  void CheckTerminalModule();
  bool Listen();
  void Accept();
  void Stop(int signal);

  // Members are destroyed in reverse order, so the order here matters: the acceptor, signals and
  // timer go before io_, which they use, the callers go before context_, and log_ outlives the
  // transport that was given it.
  ServeOptions options_;
  HostLog log_;
  HostSettings settings_;
  std::unique_ptr<UserDb> users_;
  std::unique_ptr<host::ServerPlugin> module_;
  link::SigningKey signingKey_{};
  std::string decoyHash_;
  // The hint of 1 says that one thread runs the loop, and Run is that thread. Its handlers thus
  // run one after another and share callers_ and stopping_ without a lock.
  asio::io_context io_{1};
  asio::ssl::context tls_{asio::ssl::context::tls_server};
  // One processor gives 0, raised to 1; two give 1; four give 3, cut to 2. An unknown count is
  // reported as 0, wraps around to a huge number and is cut to 2 as well.
  asio::thread_pool checks_{
      std::max(1u, std::min(2u, std::thread::hardware_concurrency() - 1))};
  asio::ip::tcp::acceptor acceptor_{io_};
  asio::signal_set signals_{io_, SIGINT, SIGTERM};
  asio::steady_timer lastCall_{io_};
  std::unique_ptr<LoginThrottle> throttle_;
  std::unique_ptr<SessionHost> host_;
  std::unique_ptr<ServeContext> context_;
  // Holds each connection alive until its `closed` callback, which knows just the raw pointer,
  // erases it.
  std::unordered_map<CallerConnection*, std::shared_ptr<CallerConnection>> callers_;
  SiteTransport transport_{log_};
  bool stopping_ = false;
};

// Returns false so that a step can report and give up in one statement. Before the log is open,
// stderr alone gets the reason.
bool Site::Fail(const std::string& why) {
  std::fprintf(stderr, "bbsd: %s\n", why.c_str());
  log_.Line("bbsd serve: " + why);
  return false;
}

// Takes each step only when the one before succeeded, and returns false with the reason already
// reported. Several steps lean on earlier ones: the settings supply the site code, and LoadKeys
// supplies the key that CheckTerminalModule verifies with.
bool Site::Prepare() {
  const SiteLayout& site = options_.site;
  std::string error;
  // Tested before the log is opened, because opening creates bbsd.log and would leave one in a
  // directory that is no site.
  if (std::FILE* f = std::fopen(site.Settings().c_str(), "r")) {
    std::fclose(f);
  } else {
    std::fprintf(stderr, "bbsd: %s is not a site (no zeb.ini); make one with: bbsd init %s\n",
                 site.root.c_str(), site.root.c_str());
    return false;
  }
  if (!log_.Open(site.Log(), &error)) return Fail("cannot open the log " + error);
  log_.MirrorToStderr(options_.logToStderr);
  // Both are set before the server module is loaded into this process; the 1 replaces values
  // inherited from the shell.
  setenv("ZEB_PROFILE_DIR", site.root.c_str(), 1);
  setenv("ZEB_MODULE_DIR", site.ModulesDir().c_str(), 1);
  settings_ = ReadHostSettings(site);
  // The command line wins over zeb.ini; Listen and its messages then use settings_.listen alone.
  if (options_.listen) settings_.listen = *options_.listen;
  if (settings_.siteCode.empty()) return Fail(site.Settings() + ": [Bbsd] SiteCode is not set");
  users_ = UserDb::Open(site.UserDatabase(), &error);
  if (!users_) return Fail("cannot open the user database " + site.UserDatabase() + ": " + error);
  if (!LoadKeys()) return false;
  module_ = host::ServerPlugin::Load(site.Module(kServerModule), &error);
  if (!module_) return Fail(error);
  CheckTerminalModule();
  try {
    // With these versions off, TLS 1.2 and later remain.
    tls_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                     asio::ssl::context::no_tlsv1_1);
    // An idle caller keeps no TLS buffers.
    SSL_CTX_set_mode(tls_.native_handle(), SSL_MODE_RELEASE_BUFFERS);
    tls_.use_certificate_chain_file(site.Certificate());
    tls_.use_private_key_file(site.PrivateKey(), asio::ssl::context::pem);
  } catch (const asio::system_error& e) {
    return Fail("cannot use the site's certificate " + site.Certificate() + " and key " +
                site.PrivateKey() + ": " + e.what());
  }
  return true;
}

bool Site::LoadKeys() {
  const std::string path = options_.site.SigningPublicKey();
  std::string error;
  const auto key = ReadWholeFile(path, &error);
  if (!key || key->size() != link::kSigningKeyLength) {
    // Without a key `error` has the reason, path included; with one, its length was wrong and the
    // message is made here.
    return Fail("cannot read the module-signing key " + (key ? path + ": not a key" : error));
  }
  std::copy(key->begin(), key->end(), signingKey_.begin());
  // The random password is thrown away and just its hash kept, so nobody can know a password that
  // matches. An empty hash means that hashing failed, and bbsd does not start.
  decoyHash_ = HashPassword(RandomPassword());
  return !decoyHash_.empty() || Fail("cannot hash passwords (out of memory?)");
}

// A module changed after it was signed is still offered (the callers'
// terminals refuse it), but the sysop hears of it at once.
void Site::CheckTerminalModule() {
  const std::string path = options_.site.Module(kTerminalModule);
  std::string error;
  const auto module = ReadWholeFile(path, &error);
  const auto signature = ReadWholeFile(path + ".sig", &error);
  link::Signature sig{};
  // A signature of the wrong length is not copied; the same length test below then gives the
  // warning before VerifyModule would see the zeros in `sig`.
  if (signature && signature->size() == sig.size()) {
    std::copy(signature->begin(), signature->end(), sig.begin());
  }
  if (!module) {
    log_.Line("bbsd serve: warning: no terminal module " + path);
  } else if (!signature || signature->size() != sig.size() ||
             !link::VerifyModule(*module, sig, signingKey_)) {
    log_.Line("bbsd serve: warning: " + path +
              " does not match its signature; callers will refuse it (bbsd sign " +
              options_.site.root + " signs it again)");
  }
}

// Parses the address here because it may come from zeb.ini, which no one has checked yet.
bool Site::Listen() {
  const auto address = ParseListen(settings_.listen);
  if (!address) return Fail("cannot listen on \"" + settings_.listen + "\": not ADDR:PORT");
  try {
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address->host), address->port);
    acceptor_.open(endpoint.protocol());
    // Must come before bind. It lets bbsd restart on its port while connections of the previous
    // run are still in TIME_WAIT.
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
  } catch (const asio::system_error& e) {
    return Fail("cannot listen on " + settings_.listen + ": " + e.code().message());
  }
  return true;
}

// Waits for one caller; the handler then calls Accept again for the next. This is no deep
// recursion, since async_accept returns at once and the handler runs later from io_.run().
void Site::Accept() {
  acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
    // A connection that arrives while stopping is closed as `socket` goes out of scope, and no
    // further accept is queued.
    if (stopping_) return;
    if (!error) {
      auto caller = std::make_shared<CallerConnection>(*context_, std::move(socket));
      // Entered before Start, so that `closed` finds the caller however early it ends.
      callers_.emplace(caller.get(), caller);
      caller->Start();
    } else if (error != asio::error::operation_aborted) {
      log_.Line("bbsd serve: accept failed: " + error.message());
    }
    Accept();
  });
}

void Site::Stop(int signal) {
  if (stopping_) return;
  // Set before anything is closed: the accept handler must not queue another accept, and `closed`
  // must know to stop the loop after the last caller.
  stopping_ = true;
  log_.Line(std::string("bbsd serve: ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
            ": ending " + std::to_string(callers_.size()) + " connection(s)");
  asio::error_code ignored;
  acceptor_.close(ignored);
  signals_.cancel(ignored);
  // Each caller is told; whoever has not said goodbye in 3 s is cut off.
  std::vector<std::shared_ptr<CallerConnection>> all;
  // Works on a copy because `closed` erases from callers_, which would upset a loop over the map
  // itself. The copied pointers also keep each caller alive during its Shutdown.
  for (auto& [key, caller] : callers_) all.push_back(caller);
  for (auto& caller : all) caller->Shutdown();
  // With no callers left `closed` will not be called again, so the loop is stopped here. Otherwise
  // it ends with the last caller or with the timer, whichever is first.
  if (callers_.empty()) {
    io_.stop();
    return;
  }
  lastCall_.expires_after(std::chrono::seconds(3));
  lastCall_.async_wait([this](const asio::error_code&) { io_.stop(); });
}

// Sets everything up, runs the loop until Stop ends it, then takes things down. A failure before
// the loop returns 1, an ordered stop 0.
int Site::Run() {
  if (!link::StartSodium()) return std::fprintf(stderr, "bbsd: libsodium cannot start\n"), 1;
  if (!Prepare() || !Listen()) return 1;
  RaiseDescriptorLimit();
  // Writing to a connection the caller has closed now fails with an error instead of ending the
  // whole process.
  std::signal(SIGPIPE, SIG_IGN);
  // Made here and not with the other members, because the delay is known only after Prepare has
  // read the settings.
  throttle_ = std::make_unique<LoginThrottle>(std::chrono::milliseconds(settings_.loginDelayMs));
  host_ = std::make_unique<SessionHost>(*users_, log_, settings_.siteCode);
  context_.reset(new ServeContext{.io = io_,
                                  .tls = tls_,
                                  .checks = checks_,
                                  .module = *module_,
                                  .host = *host_,
                                  .users = *users_,
                                  .log = log_,
                                  .throttle = *throttle_,
                                  .settings = settings_,
                                  .signingKey = signingKey_,
                                  .decoyHash = decoyHash_,
                                  .closed = [this](CallerConnection* c) {
                                    // Drops the map's hold on the caller; during a stop, the last
                                    // one to go ends the loop before the 3 s are over.
                                    callers_.erase(c);
                                    if (stopping_ && callers_.empty()) io_.stop();
                                  }});
  signals_.async_wait([this](const asio::error_code& error, int signal) {
    if (!error) Stop(signal);
  });
  // Asked of the socket, not the settings, so that with port 0 the log names the port the system
  // picked.
  const auto local = acceptor_.local_endpoint();
  log_.Line("bbsd serve: " + options_.site.root + " listening on " +
            local.address().to_string() + ":" + std::to_string(local.port()));
  // Queued before run(), which returns at once when it has nothing to wait for.
  Accept();
  transport_.Start();
  io_.run();
  // Whatever is still open ends here, PLUGDESTROY included.
  for (auto& [key, caller] : std::unordered_map(callers_)) caller->Shutdown();
  callers_.clear();
  // Waits for checks still running on the pool's threads, while the objects handed to callers
  // through context_ still exist.
  checks_.join();
  transport_.Stop();
  log_.Line("bbsd serve: stopped");
  return 0;
}

}  // namespace

// The Site lives for this one call; when it returns, all that it holds is released.
int Serve(const ServeOptions& options) {
  Site site(options);
  return site.Run();
}

}  // namespace zeb::bbsd
