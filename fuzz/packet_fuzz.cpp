// Fuzz target: the packet decoder and the piece rules, which both modules
// apply to whatever the peer sends.
//
// The input is taken as received packet bytes. What must hold: the
// decoder's views lie inside the bytes it was given (ASan sees every read,
// since libFuzzer hands over exactly the input's bytes), the text ends at
// the first NUL or at the end, the data is value bytes or what there is,
// and what a module builds from the decoded fields decodes back to them.
// The same bytes, taken as a body, a file and an attachment, must come back
// whole from their pieces: body pieces of at most 200 characters, file
// pieces of 240 closed by a shorter one, attachment lines of at most 221
// characters that decode to the piece they carry.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_support.h"
#include "proto/packet.h"
#include "proto/pieces.h"
#include "terminal/ui/attachment_decoders.h"

namespace zeb::fuzz {
namespace {

using proto::Command;

void CheckDecoded(std::span<const std::uint8_t> bytes) {
  const proto::PacketView packet = proto::DecodePacket(bytes);
  if (bytes.size() < 3) {
    Require(packet.code == 0 && packet.text.empty() && packet.data.empty(), "a short packet");
    return;
  }
  Require(packet.code == (bytes[1] | bytes[2] << 8), "the code is little-endian");
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  const std::size_t after = bytes.size() > proto::kTextOffset ? bytes.size() - 5 : 0;
  if (after > 0) {
    Require(packet.text.data() == begin + proto::kTextOffset, "the text starts at offset 5");
  }
  Require(packet.text.size() <= after, "the text lies inside the packet");
  Require(packet.text.find('\0') == std::string_view::npos, "the text ends at its terminator");
  Require(packet.text.size() == after || bytes[proto::kTextOffset + packet.text.size()] == 0,
          "the text runs to the terminator");
  const std::size_t expected = std::min<std::size_t>(packet.value, after);
  Require(packet.data.size() == expected, "the data is value bytes or what there is");
  Require(after == 0 || packet.data.data() == bytes.data() + proto::kTextOffset,
          "the data starts at offset 5");
}

void CheckBuiltPackets(std::span<const std::uint8_t> bytes) {
  const proto::PacketView packet = proto::DecodePacket(bytes);
  const auto code = static_cast<Command>(packet.code);
  const proto::OutPacket text = proto::TextPacket(code, packet.value, packet.text);
  const std::size_t kept = std::min(packet.text.size(), proto::kMaxText);
  Require(text.length == 6 + kept && text.length <= proto::kMaxPacket, "a text packet's length");
  const proto::PacketView back = proto::DecodePacket({text.data(), text.length});
  Require(back.code == packet.code && back.value == packet.value &&
              back.text == packet.text.substr(0, kept),
          "a text packet decodes to what it was built from");
  const proto::OutPacket data = proto::DataPacket(Command::MailData, packet.data);
  const std::size_t piece = std::min(packet.data.size(), proto::kMaxPiece);
  Require(data.length == 6 + piece, "a data packet's length");
  const proto::PacketView dataBack = proto::DecodePacket({data.data(), data.length});
  Require(dataBack.value == piece &&
              std::equal(dataBack.data.begin(), dataBack.data.end(), packet.data.begin()),
          "a data packet decodes to its bytes");
}

void CheckBodyPieces(std::string_view body) {
  std::string joined;
  const std::size_t count = proto::BodyPieceCount(body.size());
  Require(count == (body.size() + 1) / proto::kBodyPiece + 1, "the number of body pieces");
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view piece = proto::BodyPiece(body, k);
    Require(piece.size() <= proto::kBodyPiece, "a body piece of at most 200 characters");
    joined += piece;
  }
  Require(joined == body, "the body pieces give the body back");
}

void CheckFilePieces(std::span<const std::uint8_t> file) {
  std::size_t at = 0;
  std::string joined;
  std::size_t last = proto::kFilePiece;
  const std::size_t sent = proto::SendFilePieces(
      [&](std::uint8_t* buffer, std::size_t n) {
        const std::size_t take = std::min(n, file.size() - at);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), take, buffer);
        at += take;
        return static_cast<std::int32_t>(take);
      },
      [&](std::span<const std::uint8_t> piece) {
        Require(last == proto::kFilePiece, "no piece after a short one");
        Require(piece.size() <= proto::kFilePiece, "a file piece of at most 240 bytes");
        last = piece.size();
        joined.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      });
  Require(sent == file.size() / proto::kFilePiece + 1, "the number of file pieces");
  Require(last < proto::kFilePiece, "a transfer ends with a short piece");
  Require(joined == std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
          "the file pieces give the file back");
}

void CheckAttachmentLines(std::span<const std::uint8_t> file) {
  for (std::size_t at = 0; at < file.size(); at += proto::kAttachmentPiece) {
    const auto piece = file.subspan(at, std::min(proto::kAttachmentPiece, file.size() - at));
    char line[proto::kAttachmentLine + 1];
    const std::size_t length = proto::EncodeAttachmentLine(piece, line);
    Require(length > 0 && length <= proto::kAttachmentLine && line[length - 1] == '\n' &&
                line[length] == '\0',
            "an attachment line of at most 221 characters and its LF");
    std::uint8_t decoded[terminal::kDecodedLineMax];
    const std::size_t n = terminal::Base64DecodeLine({line, length - 1}, decoded);
    Require(n == piece.size() && std::equal(piece.begin(), piece.end(), decoded),
            "an attachment line decodes to its piece");
  }
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb::fuzz;
  const std::span<const std::uint8_t> bytes(data, size);
  CheckDecoded(bytes);
  CheckBuiltPackets(bytes);
  CheckBodyPieces({reinterpret_cast<const char*>(data), size});
  CheckFilePieces(bytes);
  CheckAttachmentLines(bytes);
  return 0;
}
