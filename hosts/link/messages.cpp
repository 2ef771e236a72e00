// Messages of the link; see messages.h.
#include "hosts/link/messages.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "proto/little_endian.h"

namespace zeb::link {
namespace {

// Builds a body field by field.
class Writer {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  // Grows first and takes the pointer afterwards, since resize may move the storage.
  void U16(std::uint16_t v) {
    bytes_.resize(bytes_.size() + 2);
    proto::StoreU16(bytes_.data() + bytes_.size() - 2, v);
  }
  void U32(std::uint32_t v) {
    bytes_.resize(bytes_.size() + 4);
    proto::StoreU32(bytes_.data() + bytes_.size() - 4, v);
  }
  void Bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  // Cut at a NUL and at the limit.
  void Text(const std::string& text, std::size_t limit) {
    // The smallest of the three wins: 100 characters without a NUL under a limit of 64 give 64.
    // The limits passed in this file are at most 512, so n fits the 16-bit length.
    const std::size_t n = std::min({text.size(), limit, std::strlen(text.c_str())});
    U16(static_cast<std::uint16_t>(n));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // The header needs the body's final length, so the frame is made only after the last field is
  // written.
  std::vector<std::uint8_t> Frame(FrameKind kind) const { return EncodeFrame(kind, bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Takes a body apart; any read past the end, and any byte left over at
// Done(), fails the whole decode.
class Reader {
 public:
  // Only views the body, which must outlive the reader.
  explicit Reader(std::span<const std::uint8_t> body) : body_(body) {}

  bool U8(std::uint8_t* v) {
    // A read that fails here changes neither *v nor the position; the other fixed-width reads work
    // the same way.
    if (!Have(1)) return false;
    *v = body_[at_++];
    return true;
  }
  bool U16(std::uint16_t* v) {
    if (!Have(2)) return false;
    *v = proto::LoadU16(body_.data() + at_);
    at_ += 2;
    return true;
  }
  bool U32(std::uint32_t* v) {
    if (!Have(4)) return false;
    *v = proto::LoadU32(body_.data() + at_);
    at_ += 4;
    return true;
  }
  // The width comes from the type of the message's field, so the array lengths in messages.h
  // decide how many bytes are taken: 32 for a signing key, 52 for a fixed version, 64 for a
  // signature.
  template <std::size_t N>
  bool Bytes(std::array<std::uint8_t, N>* out) {
    if (!Have(N)) return false;
    std::copy_n(body_.begin() + static_cast<std::ptrdiff_t>(at_), N, out->begin());
    at_ += N;
    return true;
  }
  bool Text(std::string* out, std::size_t limit) {
    std::uint16_t n = 0;
    // The length is read first, then held against the limit and against what is left of the body.
    // A failure after U16 leaves the position behind the length, which does no harm as the
    // decoders give up at the first failed read.
    if (!U16(&n) || n > limit || !Have(n)) return false;
    const auto* begin = body_.data() + at_;
    // An empty text passes: with n = 0 the search ends at once at begin + n.
    if (std::find(begin, begin + n, 0) != begin + n) return false;
    out->assign(reinterpret_cast<const char*>(begin), n);
    at_ += n;
    return true;
  }
  bool Done() const { return at_ == body_.size(); }

 private:
  // Subtracts instead of adding n to at_. The position never passes the end, so the difference
  // cannot wrap.
  bool Have(std::size_t n) const { return body_.size() - at_ >= n; }
  std::span<const std::uint8_t> body_;
  std::size_t at_ = 0;
};

// REQUIRES: every read of the decode has run (take `ok` first: argument
// evaluation order would copy `value` before the reads).
template <typename T>
std::optional<T> Finish(bool ok, const Reader& r, const T& value) {
  // Both halves are needed: reads that all succeed still give nothing when bytes are left over.
  if (!ok || !r.Done()) return std::nullopt;
  return value;
}

// The legal values have a gap at 2, so an upper bound alone would not do. Must match the
// enumerators of Verdict.
bool IsVerdict(std::uint8_t v) { return v == 0 || v == 1 || v == 3; }

}  // namespace

std::vector<std::uint8_t> Encode(const Hello& m) {
  Writer w;
  w.U16(m.version);
  return w.Frame(FrameKind::Hello);
}

std::vector<std::uint8_t> Encode(const Welcome& m) {
  Writer w;
  w.U16(m.version);
  w.Bytes(m.signingKey);
  w.Text(m.siteName, kMaxSiteName);
  return w.Frame(FrameKind::Welcome);
}

std::vector<std::uint8_t> Encode(const Login& m) {
  Writer w;
  w.Text(m.user, kMaxUserName);
  w.Text(m.password, kMaxPassword);
  return w.Frame(FrameKind::Login);
}

std::vector<std::uint8_t> Encode(const LoginAccepted& m) {
  Writer w;
  // The sign survives the trip as a bit pattern: -1 travels as 0xFFFFFFFF and DecodeLoginAccepted
  // casts it back.
  w.U32(static_cast<std::uint32_t>(m.userId));
  w.Text(m.handle, kMaxSiteName);
  return w.Frame(FrameKind::LoginAccepted);
}

std::vector<std::uint8_t> Encode(const Refused& m) {
  Writer w;
  w.Text(m.reason, kMaxReason);
  return w.Frame(FrameKind::Refused);
}

std::vector<std::uint8_t> Encode(const ModuleQuery& m) {
  Writer w;
  w.Text(m.name, kMaxModuleName);
  return w.Frame(FrameKind::ModuleQuery);
}

std::vector<std::uint8_t> Encode(const ModuleReport& m) {
  Writer w;
  w.Text(m.name, kMaxModuleName);
  w.U8(m.present ? 1 : 0);
  // Without a copy the body ends after the 0 byte, even if the other fields are filled in.
  if (m.present) {
    w.Bytes(m.fixedVersion);
    // This order is the order on the wire; DecodeModuleReport must read the texts in the same one.
    for (const std::string* text : {&m.company, &m.module, &m.version, &m.product}) {
      w.Text(*text, kMaxDescription);
    }
  }
  return w.Frame(FrameKind::ModuleReport);
}

std::vector<std::uint8_t> Encode(const ModuleVerdict& m) {
  Writer w;
  w.Text(m.name, kMaxModuleName);
  w.U8(static_cast<std::uint8_t>(m.verdict));
  w.U32(m.size);
  return w.Frame(FrameKind::ModuleVerdict);
}

std::vector<std::uint8_t> Encode(const ModuleSignature& m) {
  // The signature is the whole body. Its width is fixed, so no length goes in front of it.
  return EncodeFrame(FrameKind::ModuleSignature, m.signature);
}

std::vector<std::uint8_t> Encode(const Enter& m) {
  Writer w;
  w.Text(m.name, kMaxModuleName);
  return w.Frame(FrameKind::Enter);
}

std::vector<std::uint8_t> Encode(const Leave& m) {
  Writer w;
  w.Text(m.reason, kMaxReason);
  return w.Frame(FrameKind::Leave);
}

std::vector<std::uint8_t> Encode(const SiteFileQuery& m) {
  Writer w;
  w.Text(m.name, kMaxModuleName);
  return w.Frame(FrameKind::SiteFileQuery);
}

std::vector<std::uint8_t> Encode(const SiteFileReport& m) {
  Writer w;
  w.Text(m.name, kMaxModuleName);
  w.U8(static_cast<std::uint8_t>(m.copy));
  // The copy byte alone tells the decoder whether 64 more bytes follow, so both sides must use the
  // same condition.
  if (m.copy == SiteFileCopy::Held) w.Bytes(m.signature);
  return w.Frame(FrameKind::SiteFileReport);
}

std::vector<std::uint8_t> EncodeChunk(std::span<const std::uint8_t> bytes) {
  // The bytes are the body as they stand. The caller has to cut the module into pieces that fit
  // MaxBodyLength.
  return EncodeFrame(FrameKind::ModuleChunk, bytes);
}

std::vector<std::uint8_t> EncodePacket(std::span<const std::uint8_t> packet) {
  return EncodeFrame(FrameKind::Packet, packet);
}

void AppendPacket(std::vector<std::uint8_t>* out, std::span<const std::uint8_t> packet) {
  // Adds to a buffer the caller keeps, so several packets can be gathered in it without a vector
  // for each.
  AppendFrame(out, FrameKind::Packet, packet);
}

std::optional<Hello> DecodeHello(std::span<const std::uint8_t> body) {
  Reader r(body);
  Hello m;
  const bool ok = r.U16(&m.version);
  return Finish(ok, r, m);
}

std::optional<Welcome> DecodeWelcome(std::span<const std::uint8_t> body) {
  Reader r(body);
  Welcome m;
  // The chain runs left to right and stops at the first failure, so its order must be that of the
  // fields in Encode(const Welcome&).
  const bool ok = r.U16(&m.version) && r.Bytes(&m.signingKey) && r.Text(&m.siteName, kMaxSiteName);
  return Finish(ok, r, m);
}

std::optional<Login> DecodeLogin(std::span<const std::uint8_t> body) {
  Reader r(body);
  Login m;
  const bool ok = r.Text(&m.user, kMaxUserName) && r.Text(&m.password, kMaxPassword);
  return Finish(ok, r, m);
}

std::optional<LoginAccepted> DecodeLoginAccepted(std::span<const std::uint8_t> body) {
  Reader r(body);
  LoginAccepted m;
  std::uint32_t id = 0;
  const bool ok = r.U32(&id) && r.Text(&m.handle, kMaxSiteName);
  m.userId = static_cast<std::int32_t>(id);
  return Finish(ok, r, m);
}

std::optional<Refused> DecodeRefused(std::span<const std::uint8_t> body) {
  Reader r(body);
  Refused m;
  const bool ok = r.Text(&m.reason, kMaxReason);
  return Finish(ok, r, m);
}

std::optional<ModuleQuery> DecodeModuleQuery(std::span<const std::uint8_t> body) {
  Reader r(body);
  ModuleQuery m;
  const bool ok = r.Text(&m.name, kMaxModuleName);
  return Finish(ok, r, m);
}

std::optional<ModuleReport> DecodeModuleReport(std::span<const std::uint8_t> body) {
  Reader r(body);
  ModuleReport m;
  std::uint8_t present = 0;
  // The flag is checked along with the reads, so a value such as 2 is refused rather than taken as
  // true.
  bool ok = r.Text(&m.name, kMaxModuleName) && r.U8(&present) && present <= 1;
  m.present = present == 1;
  if (ok && m.present) {
    ok = r.Bytes(&m.fixedVersion) && r.Text(&m.company, kMaxDescription) &&
         r.Text(&m.module, kMaxDescription) && r.Text(&m.version, kMaxDescription) &&
         r.Text(&m.product, kMaxDescription);
  }
  return Finish(ok, r, m);
}

std::optional<ModuleVerdict> DecodeModuleVerdict(std::span<const std::uint8_t> body) {
  Reader r(body);
  ModuleVerdict m;
  std::uint8_t verdict = 0;
  // The verdict is checked before it is cast, and a size of exactly kMaxModuleSize still passes.
  // This message also answers a SiteFileReport and its body does not say which it answers, so only
  // the module's limit is applied.
  const bool ok = r.Text(&m.name, kMaxModuleName) && r.U8(&verdict) && IsVerdict(verdict) &&
                  r.U32(&m.size) && m.size <= kMaxModuleSize;
  // Runs even when a read failed; Finish then returns nothing, so the value does not get out.
  m.verdict = static_cast<Verdict>(verdict);
  return Finish(ok, r, m);
}

std::optional<ModuleSignature> DecodeModuleSignature(std::span<const std::uint8_t> body) {
  Reader r(body);
  ModuleSignature m;
  // Takes exactly 64 bytes: 63 fail in Bytes, 65 fail in Done.
  const bool ok = r.Bytes(&m.signature);
  return Finish(ok, r, m);
}

std::optional<Enter> DecodeEnter(std::span<const std::uint8_t> body) {
  Reader r(body);
  Enter m;
  const bool ok = r.Text(&m.name, kMaxModuleName);
  return Finish(ok, r, m);
}

std::optional<Leave> DecodeLeave(std::span<const std::uint8_t> body) {
  Reader r(body);
  Leave m;
  // An empty reason is two zero bytes and decodes; a body without any bytes fails, as the length
  // is missing.
  const bool ok = r.Text(&m.reason, kMaxReason);
  return Finish(ok, r, m);
}

std::optional<SiteFileQuery> DecodeSiteFileQuery(std::span<const std::uint8_t> body) {
  Reader r(body);
  SiteFileQuery m;
  const bool ok = r.Text(&m.name, kMaxModuleName);
  return Finish(ok, r, m);
}

std::optional<SiteFileReport> DecodeSiteFileReport(std::span<const std::uint8_t> body) {
  Reader r(body);
  SiteFileReport m;
  std::uint8_t copy = 0;
  // The values of SiteFileCopy run from 0 to 2 without a gap, so one upper bound covers them.
  bool ok = r.Text(&m.name, kMaxModuleName) && r.U8(&copy) && copy <= 2;
  m.copy = static_cast<SiteFileCopy>(copy);
  // For the other two values the signature keeps its zeros, and any bytes sent after the copy byte
  // fail the decode as left over.
  if (ok && m.copy == SiteFileCopy::Held) ok = r.Bytes(&m.signature);
  return Finish(ok, r, m);
}

}  // namespace zeb::link
