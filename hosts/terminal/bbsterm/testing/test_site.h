// A site for bbsterm's tests: a QSslServer on loopback that speaks the
// server's side of the link with a certificate the `openssl` program made in
// a temporary directory, and hands out the real built zebterm.dll signed
// with a fresh Ed25519 key.
//
// One connection at a time. The site greets, accepts the login (or refuses
// it with the reason set), asks about zebterm.dll, answers Current when the
// report carries the built module's file version and sends the module in
// pieces otherwise, then offers each site file a test gave it (sent unless
// the report carries its signature), then enters the module. Told to speak
// only the first link version, it refuses any other Hello before its
// Welcome, as a bbsd of that version does. Once the module runs, it answers the
// module's opening packets the way the server module does (site directory,
// register, domain, NetID, co-sysop, folder name), so the option window
// opens; every frame it received is recorded. A test may change the site's
// certificate or key, have it sign wrongly, drop the link or leave.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosts/link/dialogue.h"
#include "hosts/link/frame.h"
#include "hosts/link/module_signature.h"

namespace zeb::bbsterm::testing {

inline constexpr char kSiteName[] = "Test BBS";
inline constexpr char kSiteDir[] = "ABCDEFGH.IJK";
inline constexpr char kModuleName[] = "zebterm.dll";

// Runs the event loop's pending work until done() holds; false when it
// still does not after a generous bound (a hung test fails, it never waits
// on a clock to pass).
bool SpinUntil(const std::function<bool()>& done);

class TestSite : public QObject {
  Q_OBJECT

 public:
  TestSite();
  ~TestSite() override;

  quint16 port() const { return server_.serverPort(); }
  const link::SigningKey& signingKey() const { return keys_.publicKey; }
  const std::vector<std::uint8_t>& module() const { return module_; }
  // `openssl x509 -fingerprint -sha256` of the current certificate: "AB:CD:…".
  QString OpensslFingerprint() const;

  // --- What the site does ----------------------------------------------------
  void RefuseLogins(std::string reason) { refusal_ = std::move(reason); }
  void SignWrongly() { signWrongly_ = true; }
  void SpeakOnlyTheFirstVersion(bool only) { onlyFirstVersion_ = only; }
  // A file the site offers from the next call on, signed with its key (or
  // wrongly); nothing to stop offering it.
  void SetSiteFile(const std::string& name, std::optional<std::string> content,
                   bool signWrongly = false);
  void NewCertificate();  // a fresh certificate and key from openssl
  void NewSigningKey();
  void Drop();  // the TCP connection goes, without a word
  void SendLeave(const std::string& reason);
  void SendPacket(const std::vector<std::uint8_t>& packet);

  // --- What it received ----------------------------------------------------------
  int connections() const { return connections_; }
  const std::vector<std::uint16_t>& helloVersions() const { return helloVersions_; }
  int logins() const { return logins_; }
  int chunksSent() const { return chunksSent_; }
  const std::vector<link::ModuleReport>& reports() const { return reports_; }
  const std::vector<link::SiteFileReport>& siteFileReports() const { return siteFileReports_; }
  const std::vector<std::string>& siteFilesSent() const { return siteFilesSent_; }
  const std::vector<std::uint16_t>& packetCodes() const { return packetCodes_; }
  bool HasPacket(std::uint16_t code) const;
  const std::vector<std::string>& leaves() const { return leaves_; }
  bool connected() const { return socket_ != nullptr; }

 private:
  void MakeCertificate();
  void OnConnection();
  void OnReadable();
  void Handle(const link::Frame& frame);
  void AnswerReport(const link::ModuleReport& report);
  void OfferNextSiteFileOrEnter();
  void AnswerSiteFileReport(const link::SiteFileReport& report);
  void AnswerPacket(const link::Frame& frame);
  void Send(const std::vector<std::uint8_t>& frame);

  QTemporaryDir dir_;
  QSslServer server_;
  link::SigningKeyPair keys_;
  std::vector<std::uint8_t> module_;
  std::array<std::uint8_t, 8> builtVersion_{};  // file version MS, LS of the built module
  QPointer<QSslSocket> socket_;
  link::Dialogue dialogue_;
  link::FrameReader reader_;
  std::string refusal_;
  bool signWrongly_ = false;
  bool onlyFirstVersion_ = false;
  std::vector<std::uint16_t> helloVersions_;
  int generation_ = 0;
  int connections_ = 0;
  int logins_ = 0;
  int chunksSent_ = 0;
  std::vector<link::ModuleReport> reports_;
  struct SiteFile {
    std::vector<std::uint8_t> bytes;
    link::Signature signature{};
  };
  std::map<std::string, SiteFile> siteFiles_;
  std::vector<std::string> toOffer_;
  std::vector<link::SiteFileReport> siteFileReports_;
  std::vector<std::string> siteFilesSent_;
  std::vector<std::uint16_t> packetCodes_;
  std::vector<std::string> leaves_;
};

}  // namespace zeb::bbsterm::testing
