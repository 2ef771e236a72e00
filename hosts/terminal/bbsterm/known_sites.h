// The sites a caller has called, pinned as ssh pins host keys: the first
// connection to a host and port asks the caller to trust the site's TLS
// certificate and module-signing key, and every later connection must
// present the same two, or it stops.
//
// File (TerminalPaths::KnownSitesFile), one site per line:
//
//   host:port cert-sha256-hex signing-key-hex
//
//   127.0.0.1:2323 9f86d0...(64 hex digits) 3b6a27...(64 hex digits)
//
// host:port as the caller typed the host (an IPv6 address in brackets,
// "[::1]:2323"); the SHA-256 of the certificate's DER form and the 32-byte
// Ed25519 public key, both lower-case hex. Lines that are blank, start with
// '#' or do not read as a pin are kept as they stand and otherwise ignored;
// the first pin of a site counts. A caller who trusts a changed site does so
// behind bbsterm's warning (site_confirmation.h), which replaces that site's
// line; removing the line by hand has the next connection pin the site anew.
//
// Adding or replacing a pin rewrites the file atomically (atomic_file.h),
// every other line kept byte for byte.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "hosts/link/messages.h"

namespace zeb::bbsterm {

using CertificateDigest = std::array<std::uint8_t, 32>;

struct SitePin {
  QString site;  // host:port
  CertificateDigest certificate{};
  link::SigningKey signingKey{};
};

// What a caller is asked to trust on first contact.
struct SiteIdentity {
  QString site;      // host:port
  QString siteName;  // from the site's Welcome
  CertificateDigest certificate{};
  link::SigningKey signingKey{};

  // "AB:CD:...", as `openssl x509 -fingerprint -sha256` prints it.
  QString CertificateFingerprint() const;
  // link::KeyFingerprint of the key, the name of the site's store directory.
  QString KeyFingerprint() const;
};

// "host:port"; a host with a colon (IPv6) in brackets.
QString SiteOf(const QString& host, quint16 port);
// Upper-case hex pairs joined by colons.
QString ColonHex(std::span<const std::uint8_t> bytes);

class KnownSites {
 public:
  explicit KnownSites(QString file) : file_(std::move(file)) {}

  const QString& file() const { return file_; }

  struct Entry {
    SitePin pin;
    int line = 0;  // from 1
  };
  // The site's pin as the file holds it now; nothing when it has none (or
  // the file does not exist).
  std::optional<Entry> Find(const QString& site) const;

  // Appends the pin of a site that has none. False with the reason in
  // *error when the file cannot be written or the site is pinned already.
  bool Add(const SitePin& pin, QString* error) const;

  // Puts `replacement` in the place of the site's pin, which must still be
  // `trusted` (what the caller was shown as trusted before): a pin changed
  // meanwhile, by another bbsterm or by hand, is not overwritten. False with
  // the reason in *error when it was, or the file cannot be written.
  bool Replace(const SitePin& trusted, const SitePin& replacement, QString* error) const;

 private:
  QString file_;
};

enum class PinnedPart { Certificate, SigningKey, Both };

// What the caller is told when a pinned site shows another certificate or
// key: what changed, that the connection stopped, how to trust the change
// from bbsterm, and which line of which file it replaces.
QString ChangedPinMessage(PinnedPart part, const QString& site, const KnownSites& known, int line);

// A pinned site that showed another certificate, key or both: what the
// caller trusted, and what the site shows now.
struct SiteChange {
  QString siteName;  // from the Welcome; empty when the site sent none
  KnownSites::Entry trusted;
  CertificateDigest certificate{};
  // Nothing when the site did not get as far as its Welcome.
  std::optional<link::SigningKey> signingKey;

  bool CertificateChanged() const { return certificate != trusted.pin.certificate; }
  bool KeyChanged() const { return signingKey && *signingKey != trusted.pin.signingKey; }
  PinnedPart Part() const;
  // The pin that trusts what the site shows now; a key it did not show stays.
  SitePin Replacement() const;
  // The trusted and the new pin as the caller compares them.
  SiteIdentity Before() const;
  SiteIdentity After() const;
};

}  // namespace zeb::bbsterm
