// The piece rules: how a server file, a posted body and an attachment are cut
// into packets (rules in pieces.h).
//
// SendFilePieces always ends a transfer with a piece shorter than kFilePiece,
// so the receiver knows the file is complete without a size. Body pieces are
// views into the caller's body. The base64 encoders write bounded, terminated
// text and never more than the length they promise.
#include "proto/pieces.h"

#include <algorithm>
#include <array>

namespace zeb::proto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

char Sextet(std::uint32_t group, int shift) {
  return kAlphabet[(group >> shift) & 0x3F];
}

// Encodes 1 to 3 bytes as four characters, padding what the bytes do not fill.
void EncodeGroup(const std::uint8_t* in, std::size_t n, char* out) {
  std::uint32_t group = static_cast<std::uint32_t>(in[0]) << 16;
  if (n > 1) group |= static_cast<std::uint32_t>(in[1]) << 8;
  if (n > 2) group |= in[2];
  out[0] = Sextet(group, 18);
  out[1] = Sextet(group, 12);
  out[2] = n > 1 ? Sextet(group, 6) : kPad;
  out[3] = n > 2 ? Sextet(group, 0) : kPad;
}

// A read's count, kept within [0, n].
std::size_t ClampCount(std::int32_t count, std::size_t n) {
  if (count <= 0) return 0;
  return std::min(static_cast<std::size_t>(count), n);
}

}  // namespace

std::size_t SendFilePieces(const PieceReader& read, const PieceSender& send) {
  std::array<std::uint8_t, kFilePiece> buffer{};
  std::size_t sent = 0;
  for (;;) {
    const std::size_t n = ClampCount(read(buffer.data(), buffer.size()), buffer.size());
    send(std::span<const std::uint8_t>(buffer.data(), n));
    ++sent;
    if (n < kFilePiece) return sent;
  }
}

std::size_t BodyPieceCount(std::size_t length) {
  return (length + 1) / kBodyPiece + 1;
}

std::string_view BodyPiece(std::string_view body, std::size_t k) {
  if (k >= BodyPieceCount(body.size())) return {};
  const std::size_t begin = k * kBodyPiece;
  if (begin >= body.size()) return {};
  return body.substr(begin, std::min(kBodyPiece, body.size() - begin));
}

std::size_t Base64EncodedLength(std::size_t n) {
  return (n + 2) / 3 * 4;
}

std::size_t Base64Encode(std::span<const std::uint8_t> bytes, char* out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    EncodeGroup(&bytes[i], std::min<std::size_t>(3, bytes.size() - i), out + written);
    written += 4;
  }
  out[written] = '\0';
  return written;
}

std::size_t EncodeAttachmentLine(std::span<const std::uint8_t> piece, char* out) {
  if (piece.size() > kAttachmentPiece) {
    out[0] = '\0';
    return 0;
  }
  std::size_t n = Base64Encode(piece, out);
  out[n++] = '\n';
  out[n] = '\0';
  return n;
}

}  // namespace zeb::proto
