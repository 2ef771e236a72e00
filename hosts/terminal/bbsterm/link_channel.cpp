// The terminal's end of a link to a site; see link_channel.h.
#include "hosts/terminal/bbsterm/link_channel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSslConfiguration>

#include <algorithm>
#include <span>

namespace zeb::bbsterm {
namespace {

// Runs one TLS connection from the handshake to its end and turns bytes into frames. The
// certificate handlers ask check_ for a verdict, while arriving data and a closing peer both lead
// to ReadFrames, which repeats TakeFrame until nothing more is there. Send and TakeFrame share
// dialogue_, which must accept a frame before it is written or emitted. peerGone_ only says that
// no more bytes will come, so those received are handled first; done_ is final, set by Close or
// Break. None of these flags is ever reset, so an object serves one link, started by Open.
constexpr qint64 kReadPiece = 16384;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

LinkChannel::LinkChannel(QObject* parent) : QObject(parent) {}

LinkChannel::~LinkChannel() {
  if (socket_) {
    // abort() can emit disconnected, which must not reach an object that is half destroyed.
    socket_->disconnect(this);
    socket_->abort();
  }
}

void LinkChannel::Open(const QString& host, quint16 port, CertificateCheck check) {
  site_ = SiteOf(host, port);
  check_ = std::move(check);
  socket_ = new QSslSocket(this);
  QSslConfiguration tls = socket_->sslConfiguration();
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  // With VerifyPeer a certificate that no authority backs is reported through sslErrors, where the
  // pin gets its say.
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket_->setSslConfiguration(tls);
  // The handlers are connected, and check_ is set, before the connection starts, so no signal
  // comes too early for them.
  connect(socket_, &QSslSocket::sslErrors, this, &LinkChannel::OnSslErrors);
  connect(socket_, &QSslSocket::encrypted, this, &LinkChannel::OnEncrypted);
  connect(socket_, &QSslSocket::errorOccurred, this, &LinkChannel::OnError);
  connect(socket_, &QSslSocket::disconnected, this, &LinkChannel::OnDisconnected);
  connect(socket_, &QSslSocket::readyRead, this, &LinkChannel::ReadFrames);
  socket_->connectToHostEncrypted(host, port);
}

bool LinkChannel::Send(const std::vector<std::uint8_t>& frame) {
  // The length test comes before frame[0] and the body's start are used; a frame of just the
  // header passes with an empty body.
  if (done_ || !socket_ || frame.size() < link::kHeaderLength) return false;
  link::Frame sent{.kind = static_cast<link::FrameKind>(frame[0]),
                   .body = {frame.begin() + link::kHeaderLength, frame.end()}};
  std::string why;
  if (!dialogue_.Accept(link::Side::Terminal, sent, &why)) return false;
  socket_->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
  return true;
}

void LinkChannel::Close() {
  // Set first, so that a ReadFrames loop whose frame handler called Close stops when the handler
  // returns.
  done_ = true;
  if (!socket_) return;
  QSslSocket* socket = socket_;
  socket_ = nullptr;
  socket->disconnect(this);
  // It outlives the channel until the last bytes are out, and the program's
  // end at the latest.
  socket->setParent(QCoreApplication::instance());
  // A socket that is already unconnected would not emit disconnected again, so its deletion is
  // arranged directly.
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    socket->deleteLater();
    return;
  }
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  socket->flush();  // the last frames reach the kernel even if the program quits now
  // Bytes still waiting are written before the socket disconnects; abort() would drop them.
  socket->disconnectFromHost();
}

void LinkChannel::Break(const QString& reason) {
  // Several signals can report the same failure; the first one decides the text, and the rest end
  // here.
  if (done_) return;
  done_ = true;
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    // Break often runs inside a signal of this very socket, so it must not be deleted on the spot.
    socket_->deleteLater();
    socket_ = nullptr;
  }
  // Comes last, when the socket is gone and done_ is set, so a handler that calls Send gets false.
  emit broken(reason);
}

QString LinkChannel::PeerCertificateProblem() {
  const QSslCertificate peer = socket_->peerCertificate();
  if (peer.isNull()) return QStringLiteral("The site at %1 presented no certificate.").arg(site_);
  const QByteArray digest = peer.digest(QCryptographicHash::Sha256);
  // The digest is stored before the check runs. SHA-256 fills all 32 bytes; the minimum keeps a
  // shorter digest from being read past its end.
  std::copy_n(reinterpret_cast<const std::uint8_t*>(digest.constData()),
              std::min<qsizetype>(digest.size(), certificate_.size()), certificate_.begin());
  return check_(certificate_);
}

// Whatever the certificate authorities say: the pin decides.
void LinkChannel::OnSslErrors(const QList<QSslError>&) {
  const QString problem = PeerCertificateProblem();
  if (!problem.isEmpty()) {
    Break(problem);
    return;
  }
  // Has to be called from within this slot: if it returns without it, Qt drops the connection.
  socket_->ignoreSslErrors();
}

void LinkChannel::OnEncrypted() {
  const QString problem = PeerCertificateProblem();
  if (!problem.isEmpty()) {
    Break(problem);
    return;
  }
  secured_ = true;
  emit secured();
  // Data may have come in with the end of the handshake; it is taken now and need not wait for the
  // next readyRead.
  ReadFrames();
}

QString LinkChannel::SocketErrorText(QAbstractSocket::SocketError error) const {
  const QString detail = socket_ ? socket_->errorString() : QString();
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return QStringLiteral("Nothing answers at %1: the connection was refused.").arg(site_);
    case QAbstractSocket::HostNotFoundError:
      return QStringLiteral("The host of %1 could not be found.").arg(site_);
    case QAbstractSocket::SslHandshakeFailedError:
      return QStringLiteral("No secure connection could be made with %1 (%2).").arg(site_, detail);
    default:
      return QStringLiteral("The connection to %1 failed (%2).").arg(site_, detail);
  }
}

// Once the link is up, however it breaks, the caller has lost it.
void LinkChannel::OnError(QAbstractSocket::SocketError error) {
  // Qt reports an ordinary close by the peer as an error too, so it takes the same path as
  // disconnected.
  if (error == QAbstractSocket::RemoteHostClosedError) {
    OnDisconnected();
    return;
  }
  if (secured_) {
    peerGone_ = true;
    ReadFrames();
    return;
  }
  Break(SocketErrorText(error));
}

// What the site sent before it closed is read first: its Leave or Refused
// says more than the loss does.
void LinkChannel::OnDisconnected() {
  peerGone_ = true;
  ReadFrames();
}

void LinkChannel::ReadFrames() {
  // A call from a nested event loop returns at once. A loss it came to report is kept in
  // peerGone_, and the outer call acts on it after its loop.
  if (reading_ || done_) return;
  reading_ = true;
  while (!done_ && TakeFrame()) {
  }
  reading_ = false;
  if (!done_ && peerGone_) {
    Break(secured_ ? QStringLiteral("The connection to the site was lost.")
                   : QStringLiteral("The site at %1 closed the connection.").arg(site_));
  }
}

// One frame handled or one piece of bytes taken in; false when nothing more
// is there for now.
bool LinkChannel::TakeFrame() {
  link::Frame frame;
  // The reader is asked before the socket, as one piece can hold several frames: with two and a
  // half, two passes emit a frame each and the third fetches more bytes.
  switch (reader_.Next(&frame)) {
    case link::FrameReader::Result::Frame: {
      std::string why;
      if (!dialogue_.Accept(link::Side::Server, frame, &why)) {
        Break(QStringLiteral("The site broke the rules of the link (%1). The connection was "
                             "closed.")
                  .arg(Text(why)));
        return false;
      }
      emit frameReceived(frame);
      // The handler may have called Close; the loop in ReadFrames tests done_ before it comes back
      // here.
      return true;
    }
    case link::FrameReader::Result::Error:
      Break(QStringLiteral("The site sent something that is not part of the link (%1). The "
                           "connection was closed.")
                .arg(Text(reader_.error())));
      return false;
    case link::FrameReader::Result::NeedMore:
      break;
  }
  if (!socket_) return false;
  const QByteArray bytes = socket_->read(kReadPiece);
  if (bytes.isEmpty()) return false;
  reader_.Feed({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size())});
  return true;
}

}  // namespace zeb::bbsterm
