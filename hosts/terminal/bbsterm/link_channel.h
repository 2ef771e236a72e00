// The terminal's end of a link to a site: a TLS connection over TCP that
// carries frames (hosts/link/frame.h), every frame sent and received passed
// through one link::Dialogue (Side::Terminal for ours), so a frame out of
// turn never leaves and one received out of turn ends the link.
//
// The site's certificate is self-signed; it is trusted by the check the
// caller gives Open (the pin of known_sites.h), never by a certificate
// authority: TLS errors are ignored only when the check accepts the peer's
// certificate, and the check runs again once the handshake is done, so a
// certificate that some authority vouches for but the pin does not is
// refused all the same.
//
// Frames are read one at a time and never re-entered: when a frame's
// handler runs a nested event loop (a message box in the module), further
// bytes wait in the socket until it returns, and are read in order after.
// broken() is emitted once, with a text for the caller, when the link ends
// otherwise than by Close; nothing is emitted after it or after Close.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "hosts/link/dialogue.h"
#include "hosts/link/frame.h"
#include "hosts/terminal/bbsterm/known_sites.h"

namespace zeb::bbsterm {

class LinkChannel : public QObject {
  Q_OBJECT

 public:
  // Empty when the certificate with this SHA-256 is trusted, else why not.
  using CertificateCheck = std::function<QString(const CertificateDigest&)>;

  explicit LinkChannel(QObject* parent = nullptr);
  ~LinkChannel() override;

  void Open(const QString& host, quint16 port, CertificateCheck check);
  // False (and nothing sent) when the dialogue refuses the frame now.
  bool Send(const std::vector<std::uint8_t>& frame);
  // Sends what is queued and closes; no signal follows.
  void Close();

  const link::Dialogue& dialogue() const { return dialogue_; }
  // The peer's certificate, once secured.
  const CertificateDigest& certificate() const { return certificate_; }

 signals:
  void secured();
  void frameReceived(const link::Frame& frame);
  void broken(const QString& reason);

 private:
  void OnSslErrors(const QList<QSslError>& errors);
  void OnEncrypted();
  void OnError(QAbstractSocket::SocketError error);
  void OnDisconnected();
  void ReadFrames();
  bool TakeFrame();
  void Break(const QString& reason);
  QString PeerCertificateProblem();
  QString SocketErrorText(QAbstractSocket::SocketError error) const;

  QPointer<QSslSocket> socket_;
  QString site_;
  CertificateCheck check_;
  CertificateDigest certificate_{};
  QString refusal_;  // why the certificate was refused
  link::Dialogue dialogue_;
  link::FrameReader reader_;
  bool secured_ = false;
  bool reading_ = false;
  bool peerGone_ = false;
  bool done_ = false;
};

}  // namespace zeb::bbsterm
