// One call to a site; see terminal_connection.h.
#include "hosts/terminal/bbsterm/terminal_connection.h"

#include <QByteArray>

#include "hosts/link/messages.h"
#include "hosts/link/module_signature.h"
#include "hosts/terminal/bbsterm/link_channel.h"
#include "hosts/terminal/bbsterm/terminal_host.h"
#include "platform/files/files.h"

namespace zeb::bbsterm {
namespace {

// Runs a call as a state machine driven by the site's frames. Connect resets what belongs to one
// call and opens a channel; OnFrame decodes each frame and passes it to a handler, which answers
// through Send and moves the phase on. Whatever ends the call first puts its result in outcome_,
// and Close then reports it with one final signal. The handlers share the pin, the store and the
// transfer, and depend on the order of the frames: the store is opened at the Welcome, and a
// transfer exists only after a verdict that announces a size.
QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// Overwrites the bytes before they are let go, so the password does not
// linger in freed memory.
void Wipe(std::string& secret) {
  // The writes go through a volatile pointer so that the compiler may not drop them as stores
  // nobody reads again. clear() has to come last, because the loop takes its length from the
  // string.
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

// The same for an encoded frame: the Login's bytes hold the password too.
void Wipe(std::vector<std::uint8_t>& secret) {
  volatile std::uint8_t* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

}  // namespace

// known_ is built from the member paths_, not from the parameter, which has been moved from by
// then. This relies on paths_ being declared before known_ in the class.
TerminalConnection::TerminalConnection(TerminalPaths paths, ui::Window mdiClient, QObject* parent)
    : QObject(parent),
      paths_(std::move(paths)),
      mdiClient_(mdiClient),
      known_(paths_.KnownSitesFile()) {
  handshakeTimer_.setSingleShot(true);
  handshakeTimer_.setInterval(kHandshakeTimeoutMs);
  connect(&handshakeTimer_, &QTimer::timeout, this, [this] {
    // Runs when no frame has restarted the timer for its whole interval; 30000 ms is shown to the
    // caller as 30 seconds.
    Fail(QStringLiteral("The site at %1 did not go on with the handshake for %2 seconds. The "
                        "connection was closed.")
             .arg(site_)
             .arg(kHandshakeTimeoutMs / 1000));
  });
}

TerminalConnection::~TerminalConnection() {
  // Close does not run when the object is destroyed in the middle of a call, so a password not yet
  // sent is wiped here.
  Wipe(password_);
  delete host_;  // its destructor ends the module, without signals
  if (channel_) {
    Send(link::Encode(link::Leave{.reason = "The caller closed the terminal program."}));
    channel_->Close();
  }
}

// True means that a call was begun, not that it went well: the result comes by signal. If the
// signature library does not start, failed() has already been emitted when this returns true.
bool TerminalConnection::Connect(const QString& host, quint16 port, const QString& user,
                                 const QString& password) {
  if (active()) return false;
  // Lets a queued Disconnect see that its call is over. If it was queued in call 1, and call 1
  // fails and call 2 begins before it runs, it compares 1 with 2 and leaves the new call alone.
  ++call_;
  site_ = SiteOf(host, port);
  hostName_ = host;
  port_ = port;
  linkVersion_ = link::kLinkVersion;
  siteName_.clear();
  user_ = user.toStdString();
  password_ = password.toStdString();
  // Looked up once per call; empty on first contact. The certificate and the key of this call are
  // both compared with this entry.
  pin_ = known_.Find(site_);
  changedCertificate_.reset();
  store_.reset();
  transfer_.reset();
  siteFileAsked_ = false;
  offeredSiteFiles_.clear();
  // Finish ignores an end once an outcome is set, so one left over from the last call would keep
  // this call from ever ending.
  outcome_.reset();
  // Comes before the first step that can fail, because Finish does nothing while the phase is
  // Idle.
  SetPhase(Phase::Connecting);
  if (!link::StartSodium()) {
    Fail(QStringLiteral("The signature library could not start, so no module can be checked."));
    return true;
  }
  Status(QStringLiteral("Connecting to %1…").arg(site_));
  OpenChannel();
  return true;
}

void TerminalConnection::OpenChannel() {
  // Started before the channel opens, so the time limit covers the connection and the TLS
  // handshake as well as the wait for the Welcome.
  handshakeTimer_.start();
  channel_ = new LinkChannel(this);
  connect(channel_, &LinkChannel::secured, this, &TerminalConnection::OnSecured);
  connect(channel_, &LinkChannel::frameReceived, this, &TerminalConnection::OnFrame);
  connect(channel_, &LinkChannel::broken, this, &TerminalConnection::OnBroken);
  channel_->Open(hostName_, port_,
                 [this](const CertificateDigest& digest) { return CheckCertificate(digest); });
}

// A site that refuses the Hello before its Welcome speaks only an older
// link: it is called once more in the oldest version, without site files.
bool TerminalConnection::CallAgainInTheOldestVersion() {
  // Still Connecting means that no Welcome was accepted. The version test limits this to one more
  // call: a refusal in the oldest version is final and goes on to Fail.
  if (phase_ != Phase::Connecting || linkVersion_ == link::kOldestLinkVersion) return false;
  linkVersion_ = link::kOldestLinkVersion;
  channel_->Close();
  // This runs inside the old channel's frameReceived signal, so the channel may not be deleted at
  // once. OpenChannel then puts the new one in channel_.
  channel_->deleteLater();
  Status(QStringLiteral("The site at %1 speaks an older link; calling again with version %2…")
             .arg(site_)
             .arg(linkVersion_));
  OpenChannel();
  return true;
}

// Queued, so the module always ends from the event loop, where the windows
// it closes are deleted too (the window layer deletes them later; Qt runs
// such deletions only once control is back in an event loop).
void TerminalConnection::Disconnect(const std::string& leave) {
  if (!active()) return;
  QMetaObject::invokeMethod(
      this,
      [this, call = call_, leave] {
        if (call != call_) return;  // that call has ended, and another begun
        Finish({.reason = QStringLiteral("Disconnected."), .leave = leave});
      },
      Qt::QueuedConnection);
}

// A site met for the first time is pinned after its Welcome, once the caller
// has seen its key too. A pinned site's new certificate is let through the
// handshake only so far: OnWelcome stops the call before the login.
QString TerminalConnection::CheckCertificate(const CertificateDigest& digest) {
  // Without a pin there is nothing to compare; TrustNewSite later asks the channel for the
  // certificate.
  if (pin_ && pin_->pin.certificate != digest) changedCertificate_ = digest;
  return {};
}

// A pinned site with a new certificate that breaks off before its Welcome
// is refused for the certificate, whatever else went wrong.
void TerminalConnection::Fail(const QString& reason) {
  if (changedCertificate_ && phase_ == Phase::Connecting) {
    // No Welcome has given a key yet, so the change names the certificate alone.
    FailForTheChange(std::nullopt);
    return;
  }
  Finish({.failure = true, .reason = reason});
}

// Needs a pin. Both callers see to that: OnWelcome tests it, and Fail comes here only with
// changedCertificate_ set, which CheckCertificate does only for a pinned site. If just the key
// changed, the trusted certificate stands in as the present one, so the two sides of the change
// agree there.
void TerminalConnection::FailForTheChange(const std::optional<link::SigningKey>& key) {
  SiteChange change{.siteName = siteName_,
                    .trusted = *pin_,
                    .certificate = changedCertificate_.value_or(pin_->pin.certificate),
                    .signingKey = key};
  changedCertificate_.reset();
  // The fields are evaluated in the order written, so change.Part() is read before change is moved
  // into the last one. Changing that order would build the message from a moved-from object.
  Finish({.failure = true,
          .reason = ChangedPinMessage(change.Part(), site_, known_, pin_->line),
          .leave = "The site is not the one the caller trusted.",
          .why = {.kind = CallFailure::Kind::SiteChanged, .change = std::move(change)}});
}

void TerminalConnection::OnSecured() {
  Status(QStringLiteral("Secure connection to %1; greeting the site…").arg(site_));
  Send(link::Encode(link::Hello{.version = linkVersion_}));
}

void TerminalConnection::OnBroken(const QString& reason) {
  Fail(reason);
}

void TerminalConnection::OnFrame(const link::Frame& frame) {
  // Each frame before Running gives the site a fresh interval; a running session may be silent for
  // as long as it likes. The restart comes before the handler, so that a handler that stops the
  // timer has the last word.
  if (phase_ != Phase::Running && phase_ != Phase::Ending) handshakeTimer_.start();
  const std::span<const std::uint8_t> body = frame.body;
  switch (frame.kind) {
    case link::FrameKind::Welcome:
      OnWelcome(*link::DecodeWelcome(body));
      break;
    case link::FrameKind::LoginAccepted:
      Status(QStringLiteral("Logged in to %1 as %2.")
                 .arg(siteName_, Text(link::DecodeLoginAccepted(body)->handle)));
      // From here on a Refused is no longer taken for a refused login.
      SetPhase(Phase::CheckingModules);
      break;
    case link::FrameKind::Refused: {
      // The retry is tried first, since the same frame may mean an older link, a refused login or
      // a refused connection; the phase and the version tell which.
      if (CallAgainInTheOldestVersion()) break;
      const QString reason = Text(link::DecodeRefused(body)->reason);
      if (phase_ == Phase::LoggingIn) {
        Finish({.failure = true,
                .reason = reason.isEmpty() ? QStringLiteral("The site refused the login.") : reason,
                .why = {.kind = CallFailure::Kind::LoginRefused}});
        break;
      }
      Fail(reason.isEmpty() ? QStringLiteral("The site refused the connection.") : reason);
      break;
    }
    case link::FrameKind::ModuleQuery:
      OnModuleQuery(*link::DecodeModuleQuery(body));
      break;
    case link::FrameKind::SiteFileQuery:
      OnSiteFileQuery(*link::DecodeSiteFileQuery(body));
      break;
    case link::FrameKind::ModuleVerdict:
      OnVerdict(*link::DecodeModuleVerdict(body));
      break;
    case link::FrameKind::ModuleChunk:
      OnChunk(frame);
      break;
    case link::FrameKind::ModuleSignature:
      OnSignature(*link::DecodeModuleSignature(body));
      break;
    case link::FrameKind::Enter:
      OnEnter(*link::DecodeEnter(body));
      break;
    case link::FrameKind::Packet:
      // A packet that comes while there is no module to take it is dropped.
      if (host_)
        host_->Deliver(QByteArray(reinterpret_cast<const char*>(body.data()),
                                  static_cast<qsizetype>(body.size())));
      break;
    case link::FrameKind::Leave: {
      const QString reason = Text(link::DecodeLeave(body)->reason);
      // Leaving is a normal end only while the module runs; earlier it is a failure, as the caller
      // never got in. While Ending, Fail changes nothing, because the outcome is already set.
      if (phase_ == Phase::Running) {
        Finish(
            {.reason = reason.isEmpty() ? QStringLiteral("The site ended the session.") : reason});
      } else {
        Fail(reason.isEmpty() ? QStringLiteral("The site closed the connection.") : reason);
      }
      break;
    }
    default:
      break;  // the dialogue lets no other frame come from the site
  }
}

// The order of the checks matters. The name is kept first because the refusals show it, and the
// pin is compared before the version, so that a changed site is reported as changed even if its
// version is wrong too. The login goes out only after both checks and, on first contact, the
// caller's consent.
void TerminalConnection::OnWelcome(const link::Welcome& welcome) {
  siteName_ = Text(welcome.siteName);
  if (pin_ && (changedCertificate_ || pin_->pin.signingKey != welcome.signingKey)) {
    FailForTheChange(welcome.signingKey);
    return;
  }
  if (welcome.version != linkVersion_) {
    Fail(QStringLiteral("The site speaks version %1 of the link; this bbsterm speaks version %2.")
             .arg(welcome.version)
             .arg(linkVersion_));
    return;
  }
  // TrustNewSite has already ended the call, or found it ended, when it returns false.
  if (!pin_ && !TrustNewSite(welcome)) return;
  // The store's directory follows from the signing key, so it cannot be opened before the Welcome
  // has given one.
  store_.emplace(paths_.SiteStoreDir(welcome.signingKey), welcome.signingKey);
  SetPhase(Phase::LoggingIn);
  Status(QStringLiteral("Logging in to %1…").arg(siteName_));
  SendLogin();
}

// The caller is asked with the timer stopped (a person may take longer than
// the site would); the link may end meanwhile.
bool TerminalConnection::TrustNewSite(const link::Welcome& welcome) {
  // Copied before the question is asked: a modal box runs an event loop, in which the channel may
  // go away.
  const SiteIdentity identity{.site = site_,
                              .siteName = siteName_,
                              .certificate = channel_->certificate(),
                              .signingKey = welcome.signingKey};
  handshakeTimer_.stop();
  const bool trusted = !confirm_ || confirm_(identity);
  // The call ended while the question was open, and its result has been reported. The answer is
  // dropped and nothing is pinned.
  if (phase_ != Phase::Connecting) return false;
  if (!trusted) {
    Finish(
        {.failure = true,
         .reason =
             QStringLiteral("You did not trust the site at %1. Nothing was sent to it.").arg(site_),
         .leave = "The caller did not trust the site."});
    return false;
  }
  QString error;
  if (!known_.Add(
          {.site = site_, .certificate = identity.certificate, .signingKey = identity.signingKey},
          &error)) {
    Fail(QStringLiteral("The site could not be remembered, so the connection was stopped (%1).")
             .arg(error));
    return false;
  }
  // Read back rather than built here, so that pin_ also has the line of the file that refusals
  // quote.
  pin_ = known_.Find(site_);
  handshakeTimer_.start();
  return true;
}

// The password exists here three times: in the member, in the Login and in the encoded frame. Each
// copy is overwritten as soon as it has served, the frame only after Send has read it. Another
// login needs a new Connect.
void TerminalConnection::SendLogin() {
  link::Login login{.user = user_, .password = password_};
  std::vector<std::uint8_t> frame = link::Encode(login);
  Wipe(login.password);
  Wipe(password_);
  Send(frame);
  Wipe(frame);
}

void TerminalConnection::OnModuleQuery(const link::ModuleQuery& query) {
  // The name picks a file in the store and comes from the site, so it is checked before the store
  // sees it.
  if (!IsPlainFileName(query.name)) {
    Finish({.failure = true,
            .reason = UnusableNameMessage(query.name),
            .leave = "The module's name is not a plain file name."});
    return;
  }
  // Tells OnSignature later whether the bytes received are a module or a site file.
  siteFileAsked_ = false;
  SetPhase(Phase::CheckingModules);
  Status(QStringLiteral("Checking %1…").arg(Text(query.name)));
  Send(link::Encode(store_->Report(query.name)));
}

void TerminalConnection::OnSiteFileQuery(const link::SiteFileQuery& query) {
  siteFileAsked_ = true;
  // Noted even if the stored copy proves current and nothing is sent, since OnEnter removes the
  // site files that are not in this list.
  offeredSiteFiles_.push_back(query.name);
  SetPhase(Phase::CheckingModules);
  Status(QStringLiteral("Checking %1…").arg(Text(query.name)));
  Send(link::Encode(store_->ReportSiteFile(query.name)));
}

void TerminalConnection::OnVerdict(const link::ModuleVerdict& verdict) {
  // A size of 0 announces no transfer, so the phase stays as it is.
  if (verdict.size == 0) return;
  transfer_ = ModuleTransfer::Begin(verdict.name, verdict.size);
  if (!transfer_) {
    Finish({.failure = true,
            .reason = QStringLiteral("The site offered a module of %1 bytes; bbsterm takes at "
                                     "most %2. Nothing was stored.")
                          .arg(verdict.size)
                          .arg(link::kMaxModuleSize),
            .leave = "The module is too large."});
    return;
  }
  SetPhase(Phase::Transferring);
  Status(QStringLiteral("Receiving %1 from the site…").arg(Text(verdict.name)));
  emit transferProgress(0, verdict.size);
}

void TerminalConnection::OnChunk(const link::Frame& frame) {
  // Bytes beyond the announced size are refused as they come, not at the end: with 1000 announced
  // and 990 received, a chunk of 20 stops the call. A chunk without a transfer ends it the same
  // way.
  if (!transfer_ || !transfer_->Add(frame.body)) {
    Fail(
        QStringLiteral("The site sent more of the module than it announced. Nothing was "
                       "stored."));
    return;
  }
  emit transferProgress(transfer_->received(), transfer_->size());
}

void TerminalConnection::OnSignature(const link::ModuleSignature& signature) {
  if (!transfer_ || !transfer_->complete()) return;  // the dialogue lets none come early
  if (siteFileAsked_) {
    StoreSiteFile(signature);
    return;
  }
  QString error;
  // Without its module the call cannot go on, so a failure here ends it, unlike one in
  // StoreSiteFile.
  if (!store_->Store(transfer_->name(), transfer_->bytes(), signature.signature, &error)) {
    transfer_.reset();
    Finish({.failure = true, .reason = error, .leave = "The module was refused."});
    return;
  }
  // The name is taken out first, because the reset destroys the transfer that holds it.
  const QString name = Text(transfer_->name());
  transfer_.reset();
  SetPhase(Phase::CheckingModules);
  emit moduleTransferred(name);
}

// Both results drop the transfer and return to CheckingModules, so the site can go on with its
// next question; a refusal is only reported.
void TerminalConnection::StoreSiteFile(const link::ModuleSignature& signature) {
  QString error;
  const bool stored =
      store_->StoreSiteFile(transfer_->name(), transfer_->bytes(), signature.signature, &error);
  const QString name = Text(transfer_->name());
  transfer_.reset();
  SetPhase(Phase::CheckingModules);
  if (stored) {
    emit siteFileStored(name);
  } else {
    Status(error);
    emit siteFileRefused(error);
  }
}

void TerminalConnection::OnEnter(const link::Enter& enter) {
  // A site of the oldest link offers no files, and says nothing of those it has.
  if (linkVersion_ >= link::kSiteFilesVersion) store_->RemoveSiteFilesExcept(offeredSiteFiles_);
  QString error;
  // Asked of the store at each Enter, so a copy kept from an earlier call is verified just like
  // one received in this call.
  const std::optional<QString> module = store_->Verified(enter.name, &error);
  if (!module) {
    Finish({.failure = true, .reason = error, .leave = "The module was refused."});
    return;
  }
  host_ = new TerminalHost(mdiClient_, this);
  connect(host_, &TerminalHost::packetSent, this, [this](const QByteArray& packet) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(packet.constData());
    // A packet too short to be one, or too long for a frame's body, is not sent.
    if (packet.size() >= static_cast<qsizetype>(link::kMinPacket) &&
        packet.size() <= static_cast<qsizetype>(link::MaxBodyLength(link::FrameKind::Packet))) {
      Send(link::EncodePacket({bytes, static_cast<std::size_t>(packet.size())}));
    }
  });
  connect(host_, &TerminalHost::statusShown, this, &TerminalConnection::moduleStatus);
  connect(host_, &TerminalHost::ended, this, &TerminalConnection::OnModuleEnded);
  handshakeTimer_.stop();
  // The signals are connected and the phase is Running before Start, so what the module sends or
  // reports while it starts is already handled.
  SetPhase(Phase::Running);
  if (!host_->Start(*module, paths_.configDir, store_->dir(), &error)) {
    Finish({.failure = true, .reason = error, .leave = "The module could not be started."});
    return;
  }
  Status(QStringLiteral("Connected to %1.").arg(siteName_));
  emit entered(siteName_);
}

void TerminalConnection::OnModuleEnded(bool exited) {
  // An outcome already set means that Finish asked the module to end, and its reason stands. After
  // a dropped link, for example, the caller still hears of the lost connection. Without one the
  // module ended by itself, which is not a failure.
  if (!outcome_) {
    outcome_ = Outcome{.reason = exited ? QStringLiteral("The session has ended.")
                                        : QStringLiteral("The module ended.")};
  }
  Close();
}

void TerminalConnection::Send(const std::vector<std::uint8_t>& frame) {
  if (channel_) channel_->Send(frame);
}

// The module is ended first; Close follows once it is unloaded.
void TerminalConnection::Finish(Outcome outcome) {
  // The first end wins. A link that breaks while the module is being ended, for example, does not
  // replace the reason already recorded.
  if (phase_ == Phase::Idle || outcome_) return;
  outcome_ = std::move(outcome);
  handshakeTimer_.stop();
  if (host_ && host_->running()) {
    // Set before End, so that Ending cannot overwrite the Idle that Close sets, should the module
    // end during that call.
    SetPhase(Phase::Ending);
    host_->End();
    return;
  }
  Close();
}

// Needs outcome_ to be set; Finish and OnModuleEnded both set it first.
void TerminalConnection::Close() {
  handshakeTimer_.stop();
  Wipe(password_);
  if (channel_) {
    Send(link::Encode(link::Leave{.reason = outcome_->leave}));
    channel_->Close();
    // Deleted later, because Close may be running inside a signal of this channel or of the host.
    channel_->deleteLater();
  }
  if (host_) host_->deleteLater();
  transfer_.reset();
  // Copied before the phase changes and the signals go out: a slot may call Connect at once, say
  // with another password, and that resets outcome_. The phase is Idle by then, so such a Connect
  // is accepted.
  const Outcome outcome = *outcome_;
  SetPhase(Phase::Idle);
  Status(outcome.reason);
  if (outcome.failure) {
    emit failed(outcome.reason, outcome.why);
  } else {
    emit ended(outcome.reason);
  }
}

void TerminalConnection::SetPhase(Phase phase) {
  // Several queries in a row set the same phase; listeners hear of it once.
  if (phase_ == phase) return;
  phase_ = phase;
  emit phaseChanged(phase);
}

}  // namespace zeb::bbsterm
