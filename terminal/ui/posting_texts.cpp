// The texts of a posting in their outgoing charset; see posting_texts.h.
#include "terminal/ui/posting_texts.h"

#include <algorithm>
#include <optional>

#include "platform/text/utf8.h"
#include "proto/pieces.h"

namespace zeb::terminal {

using proto::PostCharset;

PostCharset PostingCharset(const std::vector<std::string_view>& texts) {
  for (const std::string_view text : texts) {
    if (!FitsWindows1252(text)) return PostCharset::Utf8;
  }
  return PostCharset::Windows1252;
}

std::string OutgoingText(std::string_view text, PostCharset charset) {
  if (charset == PostCharset::Utf8) return std::string(text);
  std::optional<std::string> windows = Windows1252FromUtf8(text);
  // Falls back to the unchanged text when it cannot be converted; Collect has had PostingCharset
  // test the same texts first.
  return windows ? std::move(*windows) : std::string(text);
}

std::string_view CutOutgoing(std::string_view text, std::size_t maxBytes, PostCharset charset) {
  if (charset == PostCharset::Utf8) return CutUtf8(text, maxBytes);
  return text.substr(0, maxBytes);
}

// The pieces are views into body, so its storage must stay unchanged until they are sent.
std::vector<std::string_view> BodyPieces(std::string_view body, PostCharset charset) {
  std::vector<std::string_view> pieces;
  if (charset == PostCharset::Windows1252) {
    // The count comes from the protocol: a body of exactly 200 bytes gives a full piece and then
    // an empty one.
    for (std::size_t k = 0; k < proto::BodyPieceCount(body.size()); ++k) {
      pieces.push_back(proto::BodyPiece(body, k));
    }
    return pieces;
  }
  while (!body.empty()) {
    std::string_view piece = CutUtf8(body, proto::kBodyPiece);
    // Without this step an empty cut would remove nothing and the loop would not end.
    if (piece.empty()) piece = body.substr(0, 1);  // a byte no character holds
    pieces.push_back(piece);
    body.remove_prefix(piece.size());
  }
  return pieces;
}

std::vector<std::string_view> SignaturePieces(std::string_view signature, PostCharset charset) {
  std::vector<std::string_view> pieces;
  while (!signature.empty()) {
    std::size_t length = std::min(signature.size(), kSignaturePiece);
    if (charset == PostCharset::Utf8) {
      // At least one byte, so that the loop moves on here too.
      length = std::max<std::size_t>(CutUtf8(signature, kSignaturePiece).size(), 1);
    }
    const std::size_t lineEnd = signature.find('\n');
    // The LF must lie within the limit: after 244 characters it sits at index 244, which is not
    // below the length, and so goes alone in the next piece.
    if (lineEnd != std::string_view::npos && lineEnd < length) length = lineEnd + 1;
    pieces.push_back(signature.substr(0, length));
    signature.remove_prefix(length);
  }
  return pieces;
}

}  // namespace zeb::terminal
