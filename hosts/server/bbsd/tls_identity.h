// The site's TLS identity: a self-signed certificate and its private key,
// made once by `bbsd init` and presented by `bbsd serve` to every caller.
// No authority vouches for a BBS, so a caller's terminal pins the
// certificate's fingerprint on first contact, as ssh pins host keys; the
// sysop reads it out of init's report to callers who want to compare.
//
// The certificate: X.509 v3, an EC P-256 key, signed with SHA-256, subject
// and issuer CN = the BBS name, subjectAltName DNS:localhost and
// IP:127.0.0.1, a random 128-bit serial, valid for ten years from now,
// basicConstraints CA:FALSE, usage digitalSignature and serverAuth. Both
// files are PEM; the key file is made with mode 0600 and never has another.
#pragma once

#include <optional>
#include <string>

namespace zeb::bbsd {

// The longest BBS name a certificate's CN takes.
inline constexpr std::size_t kMaxCommonName = 64;

// Makes both files, which must not exist yet. False with "<path or step>:
// <reason>" in *error; nothing is left behind then.
bool MakeTlsIdentity(const std::string& commonName, const std::string& certificatePath,
                     const std::string& keyPath, std::string* error);

// The SHA-256 fingerprint of the certificate's DER encoding as upper-case
// hex pairs joined by ':' ("AB:CD:..."), as `openssl x509 -fingerprint
// -sha256` prints it.
std::optional<std::string> CertificateFingerprint(const std::string& certificatePath,
                                                  std::string* error);

}  // namespace zeb::bbsd
