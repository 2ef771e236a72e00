// The piece rules of the protocol, shared by the sending and receiving side:
//
// - File transfer (FolderData, MailData): the file is read from its start in
//   pieces of 240 bytes; each full piece goes out with value 240; the first
//   read that returns fewer bytes, possibly none, goes out as one more piece.
//   Every transfer therefore ends with a piece shorter than 240 bytes.
// - Posted body (PostText): a body of L characters goes as
//   floor((L + 1) / 200) + 1 packets; packet k carries the characters from
//   200k up to the smaller of 200k + 200 and L.
// - Attachment lines (AttachData): the file is read in pieces of 165 bytes,
//   each encoded in base64 (RFC 2045 alphabet, '=' padding, pad bits zero)
//   into at most 220 characters followed by one LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace zeb::proto {

inline constexpr std::size_t kFilePiece = 240;
inline constexpr std::size_t kBodyPiece = 200;
inline constexpr std::size_t kAttachmentPiece = 165;
inline constexpr std::size_t kAttachmentLine = 221;  // 220 characters and LF
static_assert(kAttachmentPiece % 3 == 0 && kAttachmentPiece / 3 * 4 + 1 == kAttachmentLine,
              "a full attachment piece encodes without padding into one full line");

// Reads up to `n` bytes into the buffer; returns the count (0 at the end, a
// negative count is taken as 0).
using PieceReader = std::function<std::int32_t(std::uint8_t* buffer, std::size_t n)>;
using PieceSender = std::function<void(std::span<const std::uint8_t> piece)>;

// Sends a file as the transfer rule says; returns the number of pieces sent.
std::size_t SendFilePieces(const PieceReader& read, const PieceSender& send);

std::size_t BodyPieceCount(std::size_t length);
// Piece k (from 0) of a body; empty past the end.
std::string_view BodyPiece(std::string_view body, std::size_t k);

// Encodes one attachment piece (at most kAttachmentPiece bytes; more is an
// error and gives 0) as its line: base64 and LF, written to `out`, which must
// hold kAttachmentLine + 1 bytes (the line is also NUL-terminated). Returns
// the line's length including the LF.
std::size_t EncodeAttachmentLine(std::span<const std::uint8_t> piece, char* out);

// Plain base64 of any bytes (RFC 2045 alphabet, '=' padding), no line breaks.
// `out` must hold Base64EncodedLength(bytes.size()) + 1 bytes; the text is
// NUL-terminated and its length (without the NUL) returned.
std::size_t Base64EncodedLength(std::size_t n);
std::size_t Base64Encode(std::span<const std::uint8_t> bytes, char* out);

}  // namespace zeb::proto
