// The site's TLS identity, made with the OpenSSL 3 API; see tls_identity.h.
#include "hosts/server/bbsd/tls_identity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <span>

#include "hosts/server/bbsd/site_files.h"

namespace zeb::bbsd {
namespace {

// Makes a site's key and self-signed certificate and computes the certificate's fingerprint.
// MakeTlsIdentity generates the key, has MakeCertificate fill in and sign the certificate, and
// writes both through WritePem, which encodes in memory before creating a file.
// CertificateFingerprint works from the written file and needs no key. OpenSSL objects are held by
// owning pointers, and failures inside the helpers surface as OpenSslError texts made by the
// callers.
constexpr int kValidYears = 10;
constexpr int kSerialBytes = 16;

// The free function is part of the type, so the pointers below carry no extra state and free their
// object on every return path.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using NumberPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// "<what>: <OpenSSL's reason>", the error queue emptied.
std::string OpenSslError(const std::string& what) {
  char reason[256] = "unknown reason";
  // ERR_get_error takes the oldest entry, usually nearest the cause; with an empty queue the
  // preset text stays. Clearing the rest keeps old entries out of the next message.
  if (const unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, reason, sizeof reason);
  }
  ERR_clear_error();
  return what + ": " + reason;
}

bool SetRandomSerial(X509* certificate) {
  unsigned char serial[kSerialBytes];
  if (RAND_bytes(serial, sizeof serial) != 1) return false;
  // Clearing the top bit keeps the number positive, and setting the next one rules out a leading
  // zero byte that the encoding would drop. 0x83 becomes 0x43 and 0xFF becomes 0x7F; 126 random
  // bits remain.
  serial[0] = (serial[0] & 0x7F) | 0x40;  // positive, and all 16 bytes long
  const NumberPtr number(BN_bin2bn(serial, sizeof serial, nullptr));
  return number != nullptr &&
         BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr;
}

// Now and the same moment kValidYears later.
bool SetValidity(X509* certificate) {
  time_t now = time(nullptr);
  struct tm later {};
  if (gmtime_r(&now, &later) == nullptr) return false;
  // Adds calendar years rather than a fixed number of seconds, so leap days do not shift the end.
  // From 29 February the target year has no such day, and timegm carries it over to 1 March.
  // gmtime_r and timegm both work in UTC.
  later.tm_year += kValidYears;
  time_t end = timegm(&later);
  return X509_time_adj(X509_getm_notBefore(certificate), 0, &now) != nullptr &&
         X509_time_adj(X509_getm_notAfter(certificate), 0, &end) != nullptr;
}

bool SetNameAndValidity(X509* certificate, const std::string& commonName) {
  // This points into the certificate and must not be freed. Using the same name as issuer below is
  // what makes the certificate self-issued.
  X509_NAME* name = X509_get_subject_name(certificate);
  return X509_set_version(certificate, X509_VERSION_3) == 1 && SetRandomSerial(certificate) &&
         SetValidity(certificate) &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                    -1, 0) == 1 &&
         X509_set_issuer_name(certificate, name) == 1;
}

bool AddExtensions(X509* certificate) {
  const std::pair<int, const char*> extensions[] = {
      {NID_basic_constraints, "critical,CA:FALSE"},
      {NID_key_usage, "critical,digitalSignature"},
      {NID_ext_key_usage, "serverAuth"},
      {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
      {NID_subject_key_identifier, "hash"},
  };
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is both issuer and subject here. The "hash" key identifier is computed from
  // the public key found through this context, so the key must already be set.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    const bool added = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so ours is freed whether or not it was added; freeing null does
    // nothing.
    X509_EXTENSION_free(extension);
    if (!added) return false;
  }
  return true;
}

CertificatePtr MakeCertificate(EVP_PKEY* key, const std::string& commonName) {
  CertificatePtr certificate(X509_new());
  // Signing comes last because the signature covers all the fields set before it. X509_sign
  // returns the signature's length, hence the test for a value above zero.
  if (certificate == nullptr || !SetNameAndValidity(certificate.get(), commonName) ||
      X509_set_pubkey(certificate.get(), key) != 1 || !AddExtensions(certificate.get()) ||
      X509_sign(certificate.get(), key, EVP_sha256()) <= 0) {
    return nullptr;
  }
  return certificate;
}

// Writes what `write` puts into a memory BIO as a new file of that mode.
template <typename Write>
bool WritePem(const std::string& path, mode_t mode, Write write, std::string* error) {
  const BioPtr memory(BIO_new(BIO_s_mem()));
  if (memory == nullptr || write(memory.get()) != 1) {
    *error = OpenSslError(path);
    return false;
  }
  char* data = nullptr;
  // Yields a pointer into the BIO's own buffer, valid only while `memory` lives, so the file is
  // written before returning.
  const long length = BIO_get_mem_data(memory.get(), &data);
  return WriteNewFile(
      path,
      std::span(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)),
      mode, error);
}

std::string HexPairs(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const unsigned char byte : bytes) {
    // Puts a colon before each pair but the first: the bytes 0x0A and 0xF3 give "0A:F3".
    if (!text.empty()) text += ':';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace

bool MakeTlsIdentity(const std::string& commonName, const std::string& certificatePath,
                     const std::string& keyPath, std::string* error) {
  const KeyPtr key(EVP_EC_gen("P-256"));
  if (key == nullptr) {
    *error = OpenSslError("making the site's EC P-256 key");
    return false;
  }
  const CertificatePtr certificate = MakeCertificate(key.get(), commonName);
  if (certificate == nullptr) {
    *error = OpenSslError("making the site's certificate for \"" + commonName + "\"");
    return false;
  }
  const auto writeKey = [&](BIO* out) {
    return PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  };
  const auto writeCertificate = [&](BIO* out) {
    return PEM_write_bio_X509(out, certificate.get());
  };
  // The key is written first and removed again if the certificate fails, so no key is left without
  // its certificate. A leftover would also make the next attempt fail, as WriteNewFile refuses an
  // existing file.
  if (!WritePem(keyPath, kSecretFileMode, writeKey, error)) return false;
  if (!WritePem(certificatePath, kPublicFileMode, writeCertificate, error)) {
    unlink(keyPath.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> CertificateFingerprint(const std::string& certificatePath,
                                                  std::string* error) {
  const BioPtr file(BIO_new_file(certificatePath.c_str(), "r"));
  const CertificatePtr certificate(
      file == nullptr ? nullptr : PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
  // Sized for the largest digest OpenSSL has; `length` receives the 32 bytes SHA-256 fills, which
  // give 64 digits and 31 colons, 95 characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A file that cannot be opened and one that holds no certificate both arrive here as null, and
  // OpenSSL's queue tells them apart.
  if (certificate == nullptr ||
      X509_digest(certificate.get(), EVP_sha256(), digest, &length) != 1) {
    *error = OpenSslError(certificatePath);
    return std::nullopt;
  }
  return HexPairs(std::span(digest, length));
}

}  // namespace zeb::bbsd
