// One caller's connection to bbsd; see caller_connection.h.
#include "hosts/server/bbsd/caller_connection.h"

#include <sodium.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "hosts/link/site_file_names.h"
#include "hosts/server/bbsd/host_log.h"
#include "hosts/server/bbsd/login_throttle.h"
#include "hosts/server/bbsd/session_host.h"
#include "hosts/server/bbsd/site_files.h"
#include "hosts/server/bbsd/user_db.h"
#include "platform/files/files.h"

namespace zeb::bbsd {
namespace {

// Size of each text buffer passed to the module's entry points: at most 255 characters plus the
// closing NUL.
constexpr std::size_t kNameBuffer = 256;
// Bounds CollectModules, so a module that never returns 0 from PLUGNEXTDLL cannot hold up the loop
// for the other callers.
constexpr int kMostModules = 8;
// One text for an unknown user and for a wrong password, so the answer does not show which handles
// exist.
constexpr char kWrongLogin[] = "Wrong user name or password.";
constexpr char kUnavailable[] =
    "ZEB Mail is not available on this site right now; the sysop has been told.";

// The frame as the dialogue sees it.
link::Frame AsFrame(const std::vector<std::uint8_t>& encoded) {
  // Rebuilds the frame from its wire form: byte 0 is the kind and the body starts at
  // kHeaderLength. The input must therefore hold at least a whole header, which it does when it
  // comes from link::Encode.
  link::Frame frame;
  frame.kind = static_cast<link::FrameKind>(encoded[0]);
  frame.body.assign(encoded.begin() + link::kHeaderLength, encoded.end());
  return frame;
}

void CopyDescription(const std::string& text, char* buffer) {
  // Cuts over-long text instead of overrunning the buffer: 300 characters copy as 255 with the NUL
  // at index 255, while 5 characters put the NUL at index 5.
  const std::size_t n = std::min(text.size(), kNameBuffer - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

}  // namespace

// Only sets up the members. No asynchronous work can begin here, because shared_from_this needs a
// shared_ptr that already owns the object; Start does that afterwards.
CallerConnection::CallerConnection(ServeContext& context, asio::ip::tcp::socket socket)
    : context_(context),
      stream_(std::move(socket), context.tls),
      deadline_(context.io),
      loginTimer_(context.io),
      tick_(context.io),
      writeStall_(context.io) {
  asio::error_code error;
  // The caller may be gone already, so the form that reports an error is used rather than the one
  // that throws. address_ has no port because the throttle counts by it across connections; peer_
  // adds the port to tell two connections from one address apart in the log.
  const auto remote = stream_.lowest_layer().remote_endpoint(error);
  address_ = error ? "unknown" : remote.address().to_string();
  peer_ = error ? address_ : address_ + ":" + std::to_string(remote.port());
  stream_.lowest_layer().set_option(asio::ip::tcp::no_delay(true), error);
}

CallerConnection::~CallerConnection() = default;

void CallerConnection::Log(const std::string& text) {
  // Before Attach and after DestroySession there is no session to name, so the line carries the
  // peer instead.
  if (session_ != 0) {
    context_.log.Line(context_.host.Prefix(session_) + text);
  } else {
    context_.log.Line("[" + peer_ + "] " + text);
  }
}

// ---- Reading and frames ------------------------------------------------------

void CallerConnection::Start() {
  // This period covers the TLS handshake and the wait for Hello together; OnHello starts the next
  // one.
  ArmDeadline();
  stream_.async_handshake(asio::ssl::stream_base::server,
                          [self = shared_from_this()](const asio::error_code& error) {
                            // Each handler holds a shared_ptr to the connection, so the object
                            // outlives whatever operation or timer is still pending.
                            self->OnTlsHandshake(error);
                          });
}

void CallerConnection::OnTlsHandshake(const asio::error_code& error) {
  if (closed_) return;
  if (error) {
    Log("TLS handshake failed: " + error.message());
    Abort();
    return;
  }
  ReadMore();
}

void CallerConnection::ReadMore() {
  // Only one read may be pending, since each of them fills the same input_ buffer.
  if (reading_ || closing_ || closed_) return;
  // A caller who sends but does not read would make the output grow, so reading stops above
  // kHighWater. OnWritten resumes it once the queue is below kLowWater.
  if (Congested()) {
    readPaused_ = true;
    return;
  }
  reading_ = true;
  stream_.async_read_some(asio::buffer(input_),
                          [self = shared_from_this()](const asio::error_code& e, std::size_t n) {
                            self->OnRead(e, n);
                          });
}

void CallerConnection::OnRead(const asio::error_code& error, std::size_t n) {
  reading_ = false;
  if (closed_ || closing_) return;
  if (error) {
    // A missing TLS close notice (stream_truncated) is treated like an ordinary end of stream:
    // both mean that the link dropped.
    End(error == asio::error::eof || error == asio::ssl::error::stream_truncated
            ? "the caller's link dropped"
            : "the caller's link failed: " + error.message(),
        "");
    return;
  }
  // A read may hold part of a frame or several of them. The reader keeps the remainder, and
  // HandleFrames takes out whatever is complete.
  reader_.Feed(std::span(input_.data(), n));
  HandleFrames();
  ReadMore();
}

void CallerConnection::HandleFrames() {
  link::Frame frame;
  // Tested before each frame, because handling one may end the connection; frames still buffered
  // behind it are then ignored.
  while (!closing_ && !closed_) {
    switch (reader_.Next(&frame)) {
      case link::FrameReader::Result::NeedMore:
        return;
      case link::FrameReader::Result::Error:
        End("link: " + reader_.error(), "The connection carried a frame bbsd cannot take.");
        return;
      case link::FrameReader::Result::Frame: {
        std::string why;
        // Must come before HandleFrame, whose handlers dereference decoded bodies and take the
        // front of the queues without testing. Send passes outgoing frames through the same
        // dialogue_, so it follows both sides.
        if (!dialogue_.Accept(link::Side::Terminal, frame, &why)) {
          End("link: " + why, "The terminal spoke out of turn.");
          return;
        }
        HandleFrame(frame);
        break;
      }
    }
  }
}

void CallerConnection::HandleFrame(const link::Frame& frame) {
  // The dialogue has checked that each body decodes.
  switch (frame.kind) {
    case link::FrameKind::Hello:
      OnHello(*link::DecodeHello(frame.body));
      break;
    case link::FrameKind::Login:
      OnLogin(*link::DecodeLogin(frame.body));
      break;
    case link::FrameKind::ModuleReport:
      OnReport(*link::DecodeModuleReport(frame.body));
      break;
    case link::FrameKind::SiteFileReport:
      OnSiteFileReport(*link::DecodeSiteFileReport(frame.body));
      break;
    case link::FrameKind::Packet:
      OnPacket(frame.body);
      break;
    case link::FrameKind::Leave: {
      const std::string reason = link::DecodeLeave(frame.body)->reason;
      // The second argument is empty because a caller who is leaving needs no Leave in return.
      End(reason.empty() ? "the caller left" : "the caller left: " + reason, "");
      break;
    }
    default:
      break;
  }
}

// ---- The handshake -------------------------------------------------------------

void CallerConnection::ArmDeadline() {
  // Setting a new expiry cancels the earlier wait, so each call grants a full period again. The
  // limit applies to one step of the handshake, not to the sum of them.
  deadline_.expires_after(std::chrono::seconds(context_.settings.handshakeTimeoutS));
  deadline_.async_wait([self = shared_from_this()](const asio::error_code& error) {
    // A cancelled wait arrives with an error. The flags are tested as well, because a handler that
    // was already queued when the timer was cancelled still runs without one.
    if (error || self->closed_ || self->closing_) return;
    self->End("the handshake did not finish within " +
                  std::to_string(self->context_.settings.handshakeTimeoutS) + " s",
              "The handshake took too long.");
  });
}

// Each version from the oldest up is served to the terminal that speaks it.
void CallerConnection::OnHello(const link::Hello& hello) {
  if (hello.version < link::kOldestLinkVersion || hello.version > link::kLinkVersion) {
    Refuse("link version " + std::to_string(hello.version) + " is not spoken here",
           "This site speaks link versions " + std::to_string(link::kOldestLinkVersion) + " to " +
               std::to_string(link::kLinkVersion) +
               "; please use a bbsterm that speaks one of them.");
    return;
  }
  // Kept for CollectSiteFiles, which asks about site files only if this version knows them.
  linkVersion_ = hello.version;
  Send(link::Encode(link::Welcome{.version = linkVersion_,
                                  .signingKey = context_.signingKey,
                                  .siteName = context_.settings.bbsName}));
  ArmDeadline();
}

void CallerConnection::OnLogin(link::Login login) {
  // From here the throttle and the password check set the pace, and their delay must not count
  // against the caller. The deadline is armed again with the first file query.
  deadline_.cancel();
  if (!context_.throttle.BeginWaiting(address_)) {
    sodium_memzero(login.password.data(), login.password.size());
    Refuse("too many logins from " + address_ + " wait for their check",
           "Too many logins from your address are waiting; try again later.");
    return;
  }
  // Marks that one EndWaiting is owed for this address. Whichever path settles it clears the flag,
  // so the count is given back exactly once: after the check, with the delayed refusal, or in
  // Abort.
  waitingCounted_ = true;
  // Shared by the timer handler and the pool job, so that copying a handler does not copy the
  // password and one wipe clears the string they both use.
  auto pending = std::make_shared<link::Login>(std::move(login));
  // The throttle picks the moment the check may begin; a time already past lets the timer fire at
  // once.
  loginTimer_.expires_at(
      context_.throttle.CheckTime(address_, pending->user, LoginThrottle::Clock::now()));
  loginTimer_.async_wait([self = shared_from_this(), pending](const asio::error_code& error) {
    if (error || self->closed_ || self->closing_) {
      // No check will follow, so the password is wiped here. sodium_memzero is not optimised away
      // as a plain memset could be.
      sodium_memzero(pending->password.data(), pending->password.size());
      return;
    }
    self->CheckLogin(pending);
  });
}

// The hash is taken here, on the loop; the slow check runs on the pool.
// An unknown user's password is checked against the decoy hash, so both
// failures take the same time.
void CallerConnection::CheckLogin(std::shared_ptr<link::Login> login) {
  std::optional<UserRecord> record = context_.users.FindByHandle(login->user);
  std::optional<std::string> hash;
  if (record) hash = context_.users.PasswordHashOf(record->id);
  if (!hash) {
    // A lookup that failed and a user who does not exist both end up here. Only the log tells them
    // apart; the caller gets the same answer.
    if (!context_.users.error().empty()) Log("user database: " + context_.users.error());
    // Without a record the login cannot succeed, even if the password happened to match the decoy
    // hash.
    record.reset();
    hash = context_.decoyHash;
  }
  asio::post(context_.checks, [self = shared_from_this(), login, record = std::move(record),
                               hash = std::move(*hash)]() mutable {
    // VerifyPassword has to stand first: with the operands swapped, && would skip the slow check
    // for an unknown user and the timing would give that away.
    const bool matches = VerifyPassword(hash, login->password) && record.has_value();
    sodium_memzero(login->password.data(), login->password.size());
    // The result goes back to the loop, because the connection's members are used there without
    // locks; the pool job itself leaves them alone.
    asio::post(self->context_.io, [self, user = login->user, record = std::move(record),
                                   matches]() mutable {
      self->OnLoginChecked(user, std::move(record), matches);
    });
  });
}

void CallerConnection::OnLoginChecked(const std::string& user, std::optional<UserRecord> record,
                                      bool matches) {
  // The caller may have left while the pool was working. Abort may already have given the count
  // back, hence the test of the flag.
  if (closed_ || closing_) {
    if (waitingCounted_) context_.throttle.EndWaiting(address_);
    waitingCounted_ = false;
    return;
  }
  if (!matches) {
    AnswerFailedLogin(user);
    return;
  }
  // A match includes record.has_value(), so the record can be dereferenced from here on.
  context_.throttle.Succeeded(address_, user);
  context_.throttle.EndWaiting(address_);
  waitingCounted_ = false;
  Log("login " + record->handle + " (user " + std::to_string(record->id) + ")");
  Send(link::Encode(link::LoginAccepted{.userId = record->id, .handle = record->handle}));
  EnterModule(*record);
}

void CallerConnection::AnswerFailedLogin(const std::string& user) {
  // The throttle notes the failure and returns the time at which the caller may hear of it. The
  // login stays counted as waiting until then, so parallel attempts from one address add up.
  const auto answer = context_.throttle.Failed(address_, user, LoginThrottle::Clock::now());
  Log("login refused for \"" + user + "\"");
  loginTimer_.expires_at(answer);
  loginTimer_.async_wait([self = shared_from_this()](const asio::error_code&) {
    // Runs even when the timer was cancelled, because the count must be given back either way.
    if (self->waitingCounted_) self->context_.throttle.EndWaiting(self->address_);
    self->waitingCounted_ = false;
    if (self->closed_ || self->closing_) return;
    // The reason is empty since the refusal was logged above; Refuse then writes no second line.
    self->Refuse("", kWrongLogin);
  });
}

void CallerConnection::EnterModule(const UserRecord& user) {
  handle_ = user.handle;
  // The callback given to the host must not own the connection, or it could keep it alive; packets
  // that come after its end are dropped.
  std::weak_ptr<CallerConnection> weak = weak_from_this();
  session_ = context_.host.Attach(user.id, user.handle,
                                  [weak](std::span<const std::uint8_t> packet) {
                                    if (auto self = weak.lock()) self->QueuePacket(packet);
                                  });
  char name[kNameBuffer] = {};
  const int before = context_.host.LoanDepth(session_);
  const std::int16_t result = context_.module.entries().PLUGTYPE(session_, name);
  CheckLoans("PLUGTYPE", before);
  // Only 3 lets the session go on; any other value leads to RefuseStart.
  if (result != 3) {
    RefuseStart(result);
    return;
  }
  // The length is bounded by 255, so a name left without a NUL is not read past the buffer.
  enterName_.assign(name, strnlen(name, sizeof name - 1));
  if (!IsPlainFileName(enterName_)) {
    Refuse("the server module named no usable terminal module", kUnavailable);
    return;
  }
  // Both queues must be filled before AskNextModule, which takes two empty queues as the sign to
  // enter the module.
  CollectModules();
  CollectSiteFiles();
  AskNextModule();
}

// The module refused to start (a setting not made yet): as a host does, its
// next step ends the session.
void CallerConnection::RefuseStart(std::int16_t result) {
  // The same order as in Step: query results first, then PLUGPROCESS. Its return value is only
  // logged, as Refuse ends the session whatever it says.
  context_.host.DeliverResults(session_, context_.module.entries());
  const std::int16_t step = context_.module.entries().PLUGPROCESS(session_);
  Refuse("the server module did not start (PLUGTYPE " + std::to_string(result) +
             ", PLUGPROCESS " + std::to_string(step) + "); see zeb.ini",
         kUnavailable);
}

void CallerConnection::CollectModules() {
  for (int i = 0; i < kMostModules; ++i) {
    char first[kNameBuffer] = {};
    char second[kNameBuffer] = {};
    const int before = context_.host.LoanDepth(session_);
    const std::int16_t more =
        context_.module.entries().PLUGNEXTDLL(session_, first, 0, second, 0);
    CheckLoans("PLUGNEXTDLL", before);
    // A return of 0 ends the list, and what that call left in the buffers is not used.
    if (more == 0) break;
    const std::string name(first, strnlen(first, sizeof first - 1));
    // The name is later resolved to a path on this host and sent to the terminal, so anything
    // other than a plain file name is left out.
    if (IsPlainFileName(name)) {
      modules_.push_back(name);
    } else {
      Log("PLUGNEXTDLL named a module that is no plain file name; skipped");
    }
  }
}

void CallerConnection::CollectSiteFiles() {
  if (linkVersion_ < link::kSiteFilesVersion) return;
  for (std::string_view name : link::kSiteFileNames) {
    std::error_code failed;
    // With an error code, a failed lookup gives false instead of throwing; the file then counts as
    // absent and is not offered.
    if (std::filesystem::exists(ResolveModuleFile(name), failed)) siteFiles_.emplace_back(name);
  }
}

// The modules first, then the site's files; the module is entered after.
void CallerConnection::AskNextModule() {
  // Called after login and again after each report, this moves the handshake on by one file at a
  // time.
  if (closing_ || closed_) return;
  if (modules_.empty() && !siteFiles_.empty()) {
    OfferNextSiteFile();
    return;
  }
  if (modules_.empty()) {
    deadline_.cancel();
    // Enter goes out before the first step, since Step does nothing until the dialogue is running.
    Send(link::Encode(link::Enter{.name = enterName_}));
    StartTicks();
    ScheduleStep();
    return;
  }
  // The name stays at the front of the queue while the query is open; OnReport takes it from there
  // and removes it.
  Send(link::Encode(link::ModuleQuery{.name = modules_.front()}));
  ArmDeadline();
}

void CallerConnection::OnReport(const link::ModuleReport& report) {
  deadline_.cancel();
  std::array<std::uint8_t, link::kFixedVersionLength> fixed{};
  char company[kNameBuffer] = {};
  char module[kNameBuffer] = {};
  char version[kNameBuffer] = {};
  char product[kNameBuffer] = {};
  // For a module the caller lacks, the zeroed version and the empty strings go to PLUGDLLVERIFY,
  // so the server module decides that case too.
  if (report.present) {
    fixed = report.fixedVersion;
    CopyDescription(report.company, company);
    CopyDescription(report.module, module);
    CopyDescription(report.version, version);
    CopyDescription(report.product, product);
  }
  const std::int16_t answer =
      context_.module.entries().PLUGDLLVERIFY(0, 0, fixed.data(), company, module, version, product);
  const std::string name = modules_.front();
  modules_.pop_front();
  // 0 means the caller's copy is current and nothing is sent. 3 sends the module as Differs, and
  // any other answer sends it as NotCompared.
  if (answer == 0) {
    Send(link::Encode(link::ModuleVerdict{.name = name, .verdict = link::Verdict::Current}));
  } else if (!SendModule(name, answer == 3 ? link::Verdict::Differs : link::Verdict::NotCompared)) {
    // SendModule has already refused the connection, so no further query may follow.
    return;
  }
  AskNextModule();
}

bool CallerConnection::SendModule(const std::string& name, link::Verdict verdict) {
  const std::string path = ResolveModuleFile(name);
  // The call names no module, so it belongs between this module's PLUGDLLVERIFY and the next
  // one's.
  const std::uint32_t size = context_.module.entries().PLUGDLLSIZE(0);
  std::string error;
  const auto bytes = ReadWholeFile(path, &error);
  // The bytes read must match the size the module reported; a file replaced in between is refused
  // rather than sent. The test of bytes comes before its uses, so a failed read is never
  // dereferenced.
  if (size == 0 || !bytes || bytes->size() != size || bytes->size() > link::kMaxModuleSize) {
    Refuse("cannot hand out " + path + ": " + (bytes ? "it changed while being read" : error),
           kUnavailable);
    return false;
  }
  const auto signature = ReadWholeFile(path + ".sig", &error);
  // The exact length also guarantees that the copy into sig below fits.
  if (!signature || signature->size() != link::kSignatureLength) {
    Refuse("cannot hand out " + path + ": " + (signature ? path + ".sig is no signature" : error) +
               "; bbsd sign makes one",
           kUnavailable);
    return false;
  }
  link::Signature sig{};
  std::copy(signature->begin(), signature->end(), sig.begin());
  SendTransfer(name, verdict, *bytes, sig);
  Log("sent " + name + " (" + std::to_string(size) + " bytes; the caller's copy " +
      (verdict == link::Verdict::Differs ? "differs)" : "was missing or not comparable)"));
  return true;
}

void CallerConnection::SendTransfer(const std::string& name, link::Verdict verdict,
                                    std::span<const std::uint8_t> bytes,
                                    const link::Signature& signature) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  // The verdict announces the full size, the chunks follow in order and the signature closes the
  // transfer. If a piece were 1000 bytes, a file of 2500 would go out as 1000, 1000 and 500.
  Send(link::Encode(link::ModuleVerdict{.name = name, .verdict = verdict, .size = size}));
  const std::size_t piece = link::MaxBodyLength(link::FrameKind::ModuleChunk);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    Send(link::EncodeChunk(bytes.subspan(at, std::min(piece, bytes.size() - at))));
  }
  Send(link::Encode(link::ModuleSignature{.signature = signature}));
}

// The file is read now, so that what the verdict compares is what goes out.
void CallerConnection::OfferNextSiteFile() {
  const std::string& name = siteFiles_.front();
  std::string why;
  offered_ = ReadSignedSiteFile(ResolveModuleFile(name), context_.signingKey, &why);
  // The query is sent all the same. With offered_ empty, the report is answered by a verdict
  // without a transfer, and the queue moves on.
  if (!offered_) Log(name + " not sent: " + why);
  Send(link::Encode(link::SiteFileQuery{.name = name}));
  ArmDeadline();
}

void CallerConnection::OnSiteFileReport(const link::SiteFileReport& report) {
  deadline_.cancel();
  const std::string name = siteFiles_.front();
  siteFiles_.pop_front();
  const std::optional<SignedSiteFile> file = std::move(offered_);
  // A moved-from optional still holds a value, so it is reset explicitly; otherwise offered_ would
  // look filled.
  offered_.reset();
  const bool held = report.copy == link::SiteFileCopy::Held;
  // Equal signatures stand for equal files here, so the contents need not be sent to compare them.
  if (file && held && report.signature == file->signature) {
    Send(link::Encode(link::ModuleVerdict{.name = name, .verdict = link::Verdict::Current}));
  } else if (file && report.copy != link::SiteFileCopy::NotTaken) {
    SendTransfer(name, held ? link::Verdict::Differs : link::Verdict::NotCompared, file->bytes,
                 file->signature);
    Log("sent " + name + " (" + std::to_string(file->bytes.size()) + " bytes; the caller's copy " +
        (held ? "differs)" : "was missing)"));
  } else {
    // Either the file could not be offered or the terminal does not take it. No size is given and
    // no chunks follow.
    Send(link::Encode(link::ModuleVerdict{.name = name, .verdict = link::Verdict::NotCompared}));
  }
  AskNextModule();
}

// ---- The running session -------------------------------------------------------

bool CallerConnection::CheckLoans(const char* entry, int before) {
  // Compares the depth with the one taken before the entry was called. A difference is logged
  // under that entry's name, and the session carries on.
  if (context_.host.LoanDepth(session_) == before) return true;
  Log(std::string("loan not ended by ") + entry);
  return false;
}

void CallerConnection::OnPacket(const std::vector<std::uint8_t>& packet) {
  // The module gets the bytes followed by a NUL the length does not count.
  std::array<std::uint8_t, link::kHeaderLength + 256> bytes{};
  std::copy(packet.begin(), packet.end(), bytes.begin());
  const int before = context_.host.LoanDepth(session_);
  context_.host.CommandArrived(session_, packet);
  context_.module.entries().PLUGCOMMAND(session_, bytes.data(),
                                        static_cast<std::uint16_t>(packet.size()));
  CheckLoans("PLUGCOMMAND", before);
  ScheduleStep();
}

void CallerConnection::ScheduleStep() {
  // Several requests made before the loop gets round to it collapse into one posted step.
  if (stepPosted_ || ending_ || closed_) return;
  stepPosted_ = true;
  asio::post(context_.io, [self = shared_from_this()] {
    // Cleared before Step runs, so that Step can post its successor when the module reports more
    // work.
    self->stepPosted_ = false;
    self->Step();
  });
}

void CallerConnection::StartTicks() {
  tick_.expires_after(kStepInterval);
  tick_.async_wait([self = shared_from_this()](const asio::error_code& error) {
    if (error || self->ending_ || self->closed_) return;
    self->Step();
    // Armed after the step, so steps never pile up when one takes long. If Step ended the session,
    // this last wait finds ending_ set and stops.
    self->StartTicks();
  });
}

// One PLUGPROCESS, after the results of the module's queries; again at once
// (round-robin with every other handler of the loop) while it reports work.
void CallerConnection::Step() {
  // A congested connection is not stepped, which keeps the module from producing more output.
  // OnWritten posts a step once the queue has drained.
  if (session_ == 0 || ending_ || closed_ || !dialogue_.running() || Congested()) return;
  context_.host.DeliverResults(session_, context_.module.entries());
  const int before = context_.host.LoanDepth(session_);
  const std::int16_t result = context_.module.entries().PLUGPROCESS(session_);
  CheckLoans("PLUGPROCESS", before);
  // 2 ends the session and 1 asks for another step at once. After any other value the module waits
  // for the next tick, packet or drained queue.
  if (result == 2) {
    End("the server module ended the session", "The mail session has ended.");
  } else if (result == 1) {
    ScheduleStep();
  }
}

// ---- Sending -------------------------------------------------------------------

void CallerConnection::Send(const std::vector<std::uint8_t>& frame) {
  // Tests closing_ and not ending_, because End and Refuse set ending_ first and still have a last
  // frame to send.
  if (closing_ || closed_) return;
  std::string why;
  if (!dialogue_.Accept(link::Side::Server, AsFrame(frame), &why)) {
    Log("not sent: " + why);
    return;
  }
  outgoing_.insert(outgoing_.end(), frame.begin(), frame.end());
  WriteMore();
}

void CallerConnection::QueuePacket(std::span<const std::uint8_t> packet) {
  if (packet.size() < link::kMinPacket || packet.size() > link::MaxBodyLength(link::FrameKind::Packet)) {
    Log("the module sent a packet of " + std::to_string(packet.size()) + " bytes; dropped");
    return;
  }
  if (closing_ || closed_ || !dialogue_.running()) return;
  link::AppendPacket(&outgoing_, packet);
  // Bytes being written count together with those waiting. Above kHighWater the module is merely
  // not stepped; this limit is where the caller is given up.
  if (outgoing_.size() + writing_.size() > kMostQueued) {
    Log("the caller does not read; disconnected");
    Abort();
    return;
  }
  // Written once the module's call has returned, all its packets at once.
  if (writing_.empty()) {
    asio::post(context_.io, [self = shared_from_this()] { self->WriteMore(); });
  }
}

bool CallerConnection::Congested() const { return outgoing_.size() + writing_.size() > kHighWater; }

void CallerConnection::WriteMore() {
  // writing_ must stay unchanged while async_write reads from it, so there is one write at a time
  // and new bytes collect in outgoing_.
  if (closed_ || !writing_.empty()) return;
  if (outgoing_.empty()) {
    // The queue is flushed, so the TLS close can start without cutting off the last message.
    if (closing_) ShutdownTls();
    return;
  }
  writing_.swap(outgoing_);
  // The time limit is for the whole buffer, however many pieces the socket takes it in.
  writeStall_.expires_after(kWriteStall);
  writeStall_.async_wait([self = shared_from_this()](const asio::error_code& error) {
    if (error || self->closed_ || self->writing_.empty()) return;
    self->Log("the caller has not read for " + std::to_string(kWriteStall.count()) +
              " s; disconnected");
    self->Abort();
  });
  asio::async_write(stream_, asio::buffer(writing_),
                    [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                      self->OnWritten(error);
                    });
}

void CallerConnection::OnWritten(const asio::error_code& error) {
  writeStall_.cancel();
  writing_.clear();
  // A large transfer's buffer is not kept by an idle caller.
  if (writing_.capacity() > kLowWater) writing_.shrink_to_fit();
  if (closed_) return;
  if (error) {
    End("writing to the caller failed: " + error.message(), "");
    // End does nothing if the session was already ending, and a broken stream cannot be flushed;
    // Abort closes the socket in both cases.
    Abort();
    return;
  }
  WriteMore();
  // The mark for resuming is separate from kHighWater, the mark for pausing, so reading does not
  // flip on and off with each small write.
  if (outgoing_.size() + writing_.size() < kLowWater) {
    if (readPaused_) {
      readPaused_ = false;
      ReadMore();
    }
    if (dialogue_.running()) ScheduleStep();
  }
}

// ---- Ending ----------------------------------------------------------------------

void CallerConnection::Shutdown() {
  // A second call does not wait for the flush or the TLS close any more.
  if (closing_ || closed_) {
    Abort();
    return;
  }
  End("the site is shutting down", "The site is shutting down.");
}

// The session ends (PLUGDESTROY), the caller is told why when there is
// something to tell, and the connection closes once that has been written.
void CallerConnection::End(const std::string& why, const std::string& tellCaller) {
  // End, Refuse and Abort share this flag, so whichever comes first does the cleanup and
  // PLUGDESTROY runs once.
  if (ending_) return;
  ending_ = true;
  // Logged before DestroySession, which clears session_ and with it the session's prefix.
  if (!why.empty()) Log((session_ != 0 ? "session ended: " : "connection ended: ") + why);
  DestroySession();
  if (!tellCaller.empty() && !dialogue_.closed()) Send(link::Encode(link::Leave{.reason = tellCaller}));
  CloseWhenFlushed();
}

void CallerConnection::Refuse(const std::string& why, const std::string& tellCaller) {
  if (ending_) return;
  ending_ = true;
  if (!why.empty()) Log("refused: " + why);
  DestroySession();
  Send(link::Encode(link::Refused{.reason = tellCaller}));
  CloseWhenFlushed();
}

void CallerConnection::DestroySession() {
  deadline_.cancel();
  loginTimer_.cancel();
  tick_.cancel();
  if (session_ == 0) return;
  const int before = context_.host.LoanDepth(session_);
  // Before Detach, so that the host still knows the session while the module cleans up and the
  // loans are compared.
  context_.module.entries().PLUGDESTROY(session_);
  CheckLoans("PLUGDESTROY", before);
  context_.host.Detach(session_);
  // Written to the log directly, because Log would ask the host for the prefix of a session it has
  // just detached.
  context_.log.Line("[s" + std::to_string(session_) + " " + handle_ + "] PLUGDESTROY");
  session_ = 0;
}

void CallerConnection::CloseWhenFlushed() {
  closing_ = true;
  // With nothing queued this starts the TLS close right away; otherwise OnWritten gets there after
  // the last write.
  WriteMore();
}

void CallerConnection::ShutdownTls() {
  // A caller that never answers the close is not waited for long.
  writeStall_.expires_after(std::chrono::milliseconds(500));
  // The write timer can be reused, as no write is pending once the close begins.
  writeStall_.async_wait([self = shared_from_this()](const asio::error_code& error) {
    if (!error) self->Abort();
  });
  // Abort follows whether the close worked or not. If the timer was first, the second Abort
  // returns at closed_.
  stream_.async_shutdown([self = shared_from_this()](const asio::error_code&) { self->Abort(); });
}

void CallerConnection::Abort() {
  if (closed_) return;
  if (!ending_) {
    ending_ = true;
    // A connection dropped without End or Refuse still has its session destroyed here.
    DestroySession();
  }
  closed_ = true;
  if (waitingCounted_) context_.throttle.EndWaiting(address_);
  waitingCounted_ = false;
  deadline_.cancel();
  loginTimer_.cancel();
  tick_.cancel();
  writeStall_.cancel();
  asio::error_code ignored;
  // Errors are ignored because the caller may have closed the socket already.
  stream_.lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.lowest_layer().close(ignored);
  // Comes last: the owner is told only when everything is released, and no member is used after
  // the call.
  if (context_.closed) context_.closed(this);
}

}  // namespace zeb::bbsd
