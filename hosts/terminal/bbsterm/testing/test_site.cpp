// A site for bbsterm's tests; see test_site.h.
#include "hosts/terminal/bbsterm/testing/test_site.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>

#include <gtest/gtest.h>

#include <algorithm>

#include "hosts/link/messages.h"
#include "hosts/terminal/bbsterm/testing/test_files.h"
#include "platform/version/version.h"
#include "proto/packet.h"

namespace zeb::bbsterm::testing {
namespace {

// The module travels in chunks of at most this many bytes, the last one shorter: 40000 bytes go as
// 16384, 16384 and 7232.
constexpr std::size_t kPiece = 16384;

// An unreadable file fails the test without stopping it, and the site goes on with an empty
// module.
std::vector<std::uint8_t> ReadModule() {
  const QByteArray bytes = ReadAll(QStringLiteral(ZEB_TEST_MODULE_DIR "/zebterm.dll"));
  if (bytes.isEmpty()) ADD_FAILURE() << "cannot read the built zebterm.dll";
  return {bytes.begin(), bytes.end()};
}

// Bytes 8 to 16 of the fixed file information: the file version.
std::array<std::uint8_t, 8> FileVersionOf(const char* path) {
  // Starts zeroed, so the failure path below returns eight zero bytes rather than garbage.
  std::array<std::uint8_t, 8> version{};
  const std::vector<std::uint8_t> block = version::ReadEmbeddedBlock(path);
  const void* value = nullptr;
  std::uint32_t length = 0;
  // The name "\\" asks for the root value, the fixed information. At least 16 bytes of it are
  // needed because the copy below reads bytes 8 to 15.
  if (!version::QueryVersionValue(block.data(), static_cast<std::uint32_t>(block.size()), "\\",
                                  &value, &length) ||
      length < 16) {
    ADD_FAILURE() << "the built zebterm.dll has no fixed file information";
    return version;
  }
  std::copy_n(static_cast<const std::uint8_t*>(value) + 8, 8, version.begin());
  return version;
}

std::vector<std::uint8_t> Framed(const proto::OutPacket& packet) {
  return link::EncodePacket({packet.data(), packet.length});
}

// Blocks until openssl ends. A failure to start, a timeout or a nonzero exit code fails the test,
// yet whatever was printed is still returned, so callers must cope with an empty string.
QString RunOpenssl(const QStringList& arguments) {
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"), arguments);
  if (!openssl.waitForFinished() || openssl.exitCode() != 0) {
    ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << ": "
                  << openssl.readAllStandardError().toStdString();
  }
  return QString::fromUtf8(openssl.readAllStandardOutput());
}

}  // namespace

// Keeps the event loop turning while it waits, since the site's own sockets are served from it.
// The condition is tested before the deadline, so one that comes true in the last pass still
// counts; false means about 20 seconds went by.
bool SpinUntil(const std::function<bool()>& done) {
  QDeadlineTimer bound(20000);
  while (!done()) {
    if (bound.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The order matters: libsodium must be started before a key is generated, and the certificate must
// be in the server's configuration before it listens. Port 0 lets the system choose a free port,
// so sites running side by side do not collide.
TestSite::TestSite() : module_(ReadModule()) {
  if (!link::StartSodium()) ADD_FAILURE() << "libsodium does not start";
  keys_ = link::GenerateSigningKey();
  builtVersion_ = FileVersionOf(ZEB_TEST_MODULE_DIR "/zebterm.dll");
  MakeCertificate();
  connect(&server_, &QSslServer::pendingConnectionAvailable, this, &TestSite::OnConnection);
  if (!server_.listen(QHostAddress::LocalHost, 0)) ADD_FAILURE() << "the test site cannot listen";
}

TestSite::~TestSite() {
  if (socket_) socket_->abort();
}

// Each call writes a new numbered pair, cert1.pem and key1.pem, then cert2.pem and key2.pem. The
// counter goes up first, so it names the pair in use, which OpensslFingerprint relies on.
void TestSite::MakeCertificate() {
  ++generation_;
  const QString cert = dir_.filePath(QStringLiteral("cert%1.pem").arg(generation_));
  const QString key = dir_.filePath(QStringLiteral("key%1.pem").arg(generation_));
  RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost"});
  // QSslKey reads the key from an open device, so the file is opened here and outlives that call.
  QFile keyFile(key);
  keyFile.open(QIODevice::ReadOnly);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  const QList<QSslCertificate> chain = QSslCertificate::fromPath(cert);
  if (chain.isEmpty()) ADD_FAILURE() << "openssl made no certificate";
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  server_.setSslConfiguration(tls);
}

// Has openssl compute the fingerprint, which gives tests a value not derived through Qt. The
// output has the form "name=AB:CD:..."; what follows the first '=' is kept, without the line end.
QString TestSite::OpensslFingerprint() const {
  const QString cert = dir_.filePath(QStringLiteral("cert%1.pem").arg(generation_));
  const QString out = RunOpenssl({"x509", "-in", cert, "-noout", "-fingerprint", "-sha256"});
  return out.section('=', 1).trimmed();
}

// The signing key stays the same, so only the TLS identity changes.
void TestSite::NewCertificate() {
  MakeCertificate();
}

// Site files set earlier keep the signature made when they were set; set them again to have them
// signed with the new key.
void TestSite::NewSigningKey() {
  keys_ = link::GenerateSigningKey();
}

// Cuts the connection with no Leave and discards unsent bytes, unlike SendLeave, where
// disconnectFromHost first writes out what is pending.
void TestSite::Drop() {
  if (socket_) socket_->abort();
}

void TestSite::SendLeave(const std::string& reason) {
  Send(link::Encode(link::Leave{.reason = reason}));
  if (socket_) socket_->disconnectFromHost();
}

void TestSite::SendPacket(const std::vector<std::uint8_t>& packet) {
  Send(link::EncodePacket(packet));
}

// No content removes the file; otherwise it is added or replaced and signed at once. A wrong
// signature comes from a throwaway key whose public half is never sent, so it cannot match the key
// announced in Welcome.
void TestSite::SetSiteFile(const std::string& name, std::optional<std::string> content,
                           bool signWrongly) {
  if (!content) {
    siteFiles_.erase(name);
    return;
  }
  SiteFile& file = siteFiles_[name];
  file.bytes.assign(content->begin(), content->end());
  const link::SecretKey signer =
      signWrongly ? link::GenerateSigningKey().secretKey : keys_.secretKey;
  file.signature = link::SignModule(file.bytes, signer);
}

bool TestSite::HasPacket(std::uint16_t code) const {
  return std::find(packetCodes_.begin(), packetCodes_.end(), code) != packetCodes_.end();
}

void TestSite::OnConnection() {
  auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
  if (socket == nullptr) return;
  // One connection is served at a time: a new one cuts off the old. The dialogue and the reader
  // are then replaced, so neither the old turn order nor half a frame carries over.
  if (socket_) socket_->abort();
  socket_ = socket;
  ++connections_;
  dialogue_ = link::Dialogue();
  reader_ = link::FrameReader();
  connect(socket, &QSslSocket::readyRead, this, &TestSite::OnReadable);
  // Deletion is put off to the event loop because disconnected can be emitted from inside one of
  // the socket's own calls, such as abort.
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  // Bytes that arrived before readyRead was connected would not be announced again, so they are
  // read now.
  OnReadable();
}

void TestSite::OnReadable() {
  if (!socket_) return;
  const QByteArray bytes = socket_->readAll();
  reader_.Feed({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size())});
  // One read may hold several frames or only part of one; the loop handles each complete frame,
  // and the reader keeps the rest for the next read.
  link::Frame frame;
  link::FrameReader::Result result;
  while ((result = reader_.Next(&frame)) == link::FrameReader::Result::Frame) Handle(frame);
  if (result == link::FrameReader::Result::Error) ADD_FAILURE() << reader_.error();
}

void TestSite::Send(const std::vector<std::uint8_t>& frame) {
  if (!socket_) return;
  // Takes the encoded frame apart again, kind in the first byte and body after the header, so that
  // the dialogue checks the site's own frames as it does the terminal's.
  link::Frame sent{.kind = static_cast<link::FrameKind>(frame[0]),
                   .body = {frame.begin() + link::kHeaderLength, frame.end()}};
  std::string why;
  if (!dialogue_.Accept(link::Side::Server, sent, &why)) {
    ADD_FAILURE() << "the test site sends out of turn: " << why;
    return;
  }
  socket_->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
}

void TestSite::Handle(const link::Frame& frame) {
  std::string why;
  if (!dialogue_.Accept(link::Side::Terminal, frame, &why)) {
    ADD_FAILURE() << "bbsterm sent out of turn: " << why;
    return;
  }
  switch (frame.kind) {
    case link::FrameKind::Hello: {
      const std::uint16_t version = link::DecodeHello(frame.body)->version;
      helloVersions_.push_back(version);
      // With this set, a Hello of version 2 is refused and the connection closed, while version 1
      // gets its Welcome. Both are recorded in helloVersions_.
      if (onlyFirstVersion_ && version != 1) {
        Send(link::Encode(link::Refused{
            .reason = "This site speaks link version 1; please use a bbsterm that speaks it."}));
        socket_->disconnectFromHost();
        break;
      }
      Send(link::Encode(
          link::Welcome{.version = version, .signingKey = keys_.publicKey, .siteName = kSiteName}));
      break;
    }
    case link::FrameKind::Login:
      // Counted before the refusal is looked at, so refused logins are included.
      ++logins_;
      if (!refusal_.empty()) {
        Send(link::Encode(link::Refused{.reason = refusal_}));
        break;
      }
      Send(link::Encode(link::LoginAccepted{.userId = 42, .handle = "Ann"}));
      Send(link::Encode(link::ModuleQuery{.name = kModuleName}));
      break;
    case link::FrameKind::ModuleReport:
      reports_.push_back(*link::DecodeModuleReport(frame.body));
      AnswerReport(reports_.back());
      break;
    case link::FrameKind::SiteFileReport:
      siteFileReports_.push_back(*link::DecodeSiteFileReport(frame.body));
      AnswerSiteFileReport(siteFileReports_.back());
      break;
    case link::FrameKind::Packet:
      AnswerPacket(frame);
      break;
    case link::FrameKind::Leave:
      leaves_.push_back(link::DecodeLeave(frame.body)->reason);
      break;
    default:
      break;
  }
}

void TestSite::AnswerReport(const link::ModuleReport& report) {
  // The report carries the fixed information from its start, so its file version begins at byte 8,
  // the place FileVersionOf cut builtVersion_ from. An absent module is never current.
  const bool current = report.present && std::equal(builtVersion_.begin(), builtVersion_.end(),
                                                    report.fixedVersion.begin() + 8);
  if (current) {
    Send(link::Encode(link::ModuleVerdict{.name = kModuleName, .verdict = link::Verdict::Current}));
  } else {
    const auto size = static_cast<std::uint32_t>(module_.size());
    Send(link::Encode(
        link::ModuleVerdict{.name = kModuleName, .verdict = link::Verdict::Differs, .size = size}));
    for (std::size_t at = 0; at < module_.size(); at += kPiece) {
      const std::size_t n = std::min(kPiece, module_.size() - at);
      Send(link::EncodeChunk({module_.data() + at, n}));
      ++chunksSent_;
    }
    const link::SecretKey signer =
        signWrongly_ ? link::GenerateSigningKey().secretKey : keys_.secretKey;
    Send(link::Encode(link::ModuleSignature{.signature = link::SignModule(module_, signer)}));
  }
  // Names left over from a connection that broke off are dropped first. Below kSiteFilesVersion
  // the list stays empty, and Enter follows directly.
  toOffer_.clear();
  if (dialogue_.version() >= link::kSiteFilesVersion) {
    for (const auto& [name, file] : siteFiles_) toOffer_.push_back(name);
  }
  OfferNextSiteFileOrEnter();
}

// One query is open at a time. With two files the exchange is query, report, answer, query,
// report, answer, then Enter.
void TestSite::OfferNextSiteFileOrEnter() {
  if (toOffer_.empty()) {
    Send(link::Encode(link::Enter{.name = kModuleName}));
    return;
  }
  Send(link::Encode(link::SiteFileQuery{.name = toOffer_.front()}));
}

// The report answers the query for the front name, which is taken off before the next offer. That
// file must still be in siteFiles_, or at() throws.
void TestSite::AnswerSiteFileReport(const link::SiteFileReport& report) {
  const std::string name = toOffer_.front();
  toOffer_.erase(toOffer_.begin());
  const SiteFile& file = siteFiles_.at(name);
  // Signatures are compared, not contents: a held copy signed with another key is sent again.
  if (report.copy == link::SiteFileCopy::Held && report.signature == file.signature) {
    Send(link::Encode(link::ModuleVerdict{.name = name, .verdict = link::Verdict::Current}));
  } else {
    const auto size = static_cast<std::uint32_t>(file.bytes.size());
    Send(link::Encode(
        link::ModuleVerdict{.name = name, .verdict = link::Verdict::Differs, .size = size}));
    // Unlike the module, a site file goes as a single chunk whatever its size.
    Send(link::EncodeChunk(file.bytes));
    Send(link::Encode(link::ModuleSignature{.signature = file.signature}));
    siteFilesSent_.push_back(name);
  }
  OfferNextSiteFileOrEnter();
}

// The server module's answers to the terminal's opening, up to the folder
// name, after which the terminal opens its option window.
void TestSite::AnswerPacket(const link::Frame& frame) {
  const proto::PacketView packet = proto::DecodePacket(frame.body);
  // Recorded before the switch, so HasPacket also finds packets the site leaves unanswered.
  packetCodes_.push_back(packet.code);
  using proto::Command;
  switch (static_cast<Command>(packet.code)) {
    case Command::Hello:
      Send(Framed(proto::TextPacket(Command::Hello, 1, kSiteDir)));
      break;
    case Command::Register:
      Send(Framed(proto::CodePacket(Command::Register)));
      break;
    case Command::Domain:
      Send(Framed(proto::TextPacket(Command::Domain, 0, "example.org")));
      break;
    case Command::NetId:
      Send(Framed(proto::TextPacket(Command::NetId, 0, "ann")));
      break;
    case Command::CoSysop:
      Send(Framed(proto::EmptyPacket(Command::CoSysop, 0)));
      break;
    case Command::FolderName:
      Send(Framed(proto::TextPacket(Command::FolderName, 0, "zeb00042")));
      break;
    default:
      break;
  }
}

}  // namespace zeb::bbsterm::testing
