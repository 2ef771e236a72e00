// One call to a site, from the caller's point of view: connect over TLS,
// trust the site (known_sites.h), log in, bring the terminal module up to
// date (module_store.h), enter it (terminal_host.h), carry its packets, and
// end — with one final word to the caller, ended() or failed(), once per
// Connect.
//
//   phase            what happens                          the link's frames
//   Connecting       TCP and TLS, the certificate checked  Hello, Welcome
//                    against the pin; on first contact
//                    the caller confirms the site, and its
//                    certificate and key are pinned
//   LoggingIn        user and password sent                Login, LoginAccepted
//   CheckingModules  each module and site file the site   ModuleQuery, ModuleReport,
//                    asks about is reported from the       SiteFileQuery, SiteFileReport,
//                    store                                 ModuleVerdict
//   Transferring     a new module or site file arrives,    ModuleChunk, ModuleSignature
//                    is verified with the pinned key and
//                    stored
//   Running          the stored module, verified again,    Enter, Packet
//                    is loaded; packets both ways
//   Ending           the module is being ended             Leave
//   Idle             before Connect, after the final word
//
// A pinned site that shows another certificate is greeted all the same, to
// learn its key too (the Hello carries nothing of the caller's), and the
// call stops at its Welcome, before the login, with what changed: either or
// both; a site that gives no Welcome is refused for the certificate alone.
// failed() then carries the SiteChange, so that the caller may trust the
// change behind a warning (site_confirmation.h); a refused login is marked
// too, so that the caller may try another password.
//
// Every step before Running must come within kHandshakeTimeoutMs of the one
// before it (the caller's confirmation not counted). The password is sent in
// the Login and wiped from memory; it is never logged, stored or shown.
// Texts in status, ended and failed are for the caller: the site's own
// reason where it gave one ("Wrong user name or password."), else what went
// wrong and what the caller may do.
//
// bbsterm speaks the newest link version (hosts/link/frame.h); a site that
// refuses its Hello before the Welcome, as one of an older bbsd does, is
// called once more in the oldest version, which has no site files.
//
// A site file (hosts/link/site_file_names.h) whose signature does not verify
// is not stored, and the call goes on without it: the caller keeps what he
// had, and is told in the status. At the Enter, a site file the site did not
// offer is removed from the store (ModuleStore::RemoveSiteFilesExcept).
//
// When the link drops or the site leaves while the module runs, the module
// is ended cleanly first (no window of it is left) and the caller told after;
// the local store is never touched.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/link/frame.h"
#include "hosts/terminal/bbsterm/known_sites.h"
#include "hosts/terminal/bbsterm/module_store.h"
#include "hosts/terminal/bbsterm/terminal_paths.h"
#include "platform/ui/ui.h"

namespace zeb::bbsterm {

class LinkChannel;
class TerminalHost;

// Why a call failed, where the caller can do something about it.
struct CallFailure {
  enum class Kind { Other, LoginRefused, SiteChanged };
  Kind kind = Kind::Other;
  std::optional<SiteChange> change;  // with SiteChanged
};

class TerminalConnection : public QObject {
  Q_OBJECT

 public:
  enum class Phase { Idle, Connecting, LoggingIn, CheckingModules, Transferring, Running, Ending };
  Q_ENUM(Phase)

  // True when the caller trusts a site met for the first time.
  using ConfirmSite = std::function<bool(const SiteIdentity& site)>;

  static constexpr int kHandshakeTimeoutMs = 30000;

  // mdiClient: the window layer's MDI client the module's windows open in
  // (QtUi::MdiClient(), or a headless one in tests).
  TerminalConnection(TerminalPaths paths, ui::Window mdiClient, QObject* parent = nullptr);
  // Ends a running module and closes the link, without signals.
  ~TerminalConnection() override;

  // Without a confirmation every new site is trusted (tests, scripted use).
  void SetConfirmSite(ConfirmSite confirm) { confirm_ = std::move(confirm); }

  // Starts a call; false (and nothing done) while one is active.
  bool Connect(const QString& host, quint16 port, const QString& user, const QString& password);
  // Ends the call from the event loop, soon after this returns: the module
  // first, then the link, whose Leave gives the site `leave`; ended follows.
  void Disconnect(const std::string& leave = "The caller disconnected.");

  Phase phase() const { return phase_; }
  bool active() const { return phase_ != Phase::Idle; }
  const QString& site() const { return site_; }          // host:port
  const QString& siteName() const { return siteName_; }  // from the Welcome
  // The site's store and the caller's mail for it; empty before the Welcome.
  QString storeDir() const { return store_ ? store_->dir() : QString(); }
  const TerminalPaths& paths() const { return paths_; }

 signals:
  void phaseChanged(zeb::bbsterm::TerminalConnection::Phase phase);
  void statusChanged(const QString& text);  // the connection's own steps
  void moduleStatus(const QString& text);   // what the module shows (ExShowStatus)
  void transferProgress(quint64 received, quint64 total);
  void moduleTransferred(const QString& name);
  void siteFileStored(const QString& name);
  void siteFileRefused(const QString& reason);
  void entered(const QString& siteName);
  void ended(const QString& reason);
  void failed(const QString& reason, const zeb::bbsterm::CallFailure& failure);

 private:
  struct Outcome {
    bool failure = false;
    QString reason;     // for the caller
    std::string leave;  // the reason the Leave gives the site
    CallFailure why;    // with a failure
  };

  void OpenChannel();
  bool CallAgainInTheOldestVersion();
  QString CheckCertificate(const CertificateDigest& digest);
  void OnSecured();
  void OnFrame(const link::Frame& frame);
  void OnBroken(const QString& reason);
  void OnWelcome(const link::Welcome& welcome);
  bool TrustNewSite(const link::Welcome& welcome);
  void OnModuleQuery(const link::ModuleQuery& query);
  void OnSiteFileQuery(const link::SiteFileQuery& query);
  void OnVerdict(const link::ModuleVerdict& verdict);
  void OnChunk(const link::Frame& frame);
  void OnSignature(const link::ModuleSignature& signature);
  void StoreSiteFile(const link::ModuleSignature& signature);
  void OnEnter(const link::Enter& enter);
  void OnModuleEnded(bool exited);
  void SendLogin();
  void Send(const std::vector<std::uint8_t>& frame);
  void Fail(const QString& reason);
  void FailForTheChange(const std::optional<link::SigningKey>& key);
  void Finish(Outcome outcome);
  void Close();
  void SetPhase(Phase phase);
  void Status(const QString& text) { emit statusChanged(text); }

  TerminalPaths paths_;
  ui::Window mdiClient_;
  KnownSites known_;
  ConfirmSite confirm_;
  QTimer handshakeTimer_;
  Phase phase_ = Phase::Idle;
  int call_ = 0;  // counts Connect calls
  QPointer<LinkChannel> channel_;
  QPointer<TerminalHost> host_;
  std::optional<KnownSites::Entry> pin_;
  std::optional<CertificateDigest> changedCertificate_;  // shown by a pinned site
  std::optional<ModuleStore> store_;
  std::optional<ModuleTransfer> transfer_;
  bool siteFileAsked_ = false;  // the last query was a SiteFileQuery
  std::vector<std::string> offeredSiteFiles_;
  std::optional<Outcome> outcome_;
  QString site_;
  QString hostName_;
  quint16 port_ = 0;
  std::uint16_t linkVersion_ = 0;  // of the Hello
  QString siteName_;
  std::string user_;
  std::string password_;
};

}  // namespace zeb::bbsterm
