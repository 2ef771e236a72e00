// The piece rules: server files cut into 240-byte pieces ending with a short
// one, posted bodies cut into 200-character packets, and attachment lines in
// base64, checked against the RFC 4648 vectors and against the system's own
// `base64 -d`.
#include "proto/pieces.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "proto/packet.h"

#include "tests/support/test_support.h"

namespace zeb::proto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The pattern repeats after 251 bytes, not after 240, so the second piece starts with 240 instead
// of 0, and a piece repeated or out of order shows in the joined bytes.
Bytes Counting(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 251);
  return b;
}

// Reads a byte buffer front to back like a file.
class BufferReader {
 public:
  // The content is held by reference and not copied, so the caller's buffer has to outlive the
  // reader and every copy of it.
  explicit BufferReader(const Bytes& content) : content_(content) {}

  // Returns the smaller of n and what is left, hence 0 at the end. With 450 bytes and n = 240 the
  // calls give 240, 210 and then 0. The position grows only by the count copied, so it cannot pass
  // the size and the subtraction cannot wrap.
  std::int32_t operator()(std::uint8_t* buffer, std::size_t n) {
    const std::size_t count = std::min(n, content_.size() - position_);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count > 0) std::memcpy(buffer, content_.data() + position_, count);
    position_ += count;
    return static_cast<std::int32_t>(count);
  }

 private:
  const Bytes& content_;
  std::size_t position_ = 0;
};

// What a transfer put on the line: each piece as its data packet.
struct Transfer {
  // Taken from each packet's value field, whereas lengths holds the whole packet's length, 6 more.
  std::vector<std::size_t> sizes;
  std::vector<std::uint16_t> lengths;
  Bytes received;
  // The number SendFilePieces returned, kept apart from sizes.size() so that the two can be
  // checked against each other.
  std::size_t count = 0;
};

// Runs a transfer with each piece encoded by DataPacket and taken apart again by DecodePacket, so
// the tests also show that a 240-byte piece passes through a packet uncut.
Transfer Send(const PieceReader& read) {
  Transfer t;
  t.count = SendFilePieces(read, [&t](std::span<const std::uint8_t> piece) {
    const OutPacket p = DataPacket(Command::FolderData, piece);
    const PacketView v = DecodePacket(std::span(p.data(), p.length));
    t.sizes.push_back(v.value);
    t.lengths.push_back(p.length);
    // The bytes are copied here because the view points into p, which is gone when the callback
    // returns.
    t.received.insert(t.received.end(), v.data.begin(), v.data.end());
  });
  return t;
}

// --- File transfer ---

TEST(FilePieces, EndWithAPieceShorterThan240) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> pieces;
  };
  // A full piece cannot tell the receiver that it was the last, so 240 bytes need an empty piece
  // after them, and 480 need a third. 450 bytes end with a short piece of 210 and need nothing
  // more. An empty file is still one piece.
  const Case cases[] = {
      {0, {0}}, {239, {239}}, {240, {240, 0}}, {450, {240, 210}}, {480, {240, 240, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Bytes file = Counting(c.size);
    const Transfer t = Send(BufferReader(file));
    EXPECT_EQ(t.sizes, c.pieces);
    EXPECT_EQ(t.count, c.pieces.size());
    EXPECT_EQ(t.received, file);
    for (std::size_t i = 0; i < t.sizes.size(); ++i) EXPECT_EQ(t.lengths[i], t.sizes[i] + 6);
  }
}

// The count of -1 is taken as 0, and 0 is less than 240, so the transfer ends at once. To the
// receiver a failed read looks like an empty file.
TEST(FilePieces, FailedReadSendsOneEmptyPiece) {
  const Transfer t = Send([](std::uint8_t*, std::size_t) { return std::int32_t{-1}; });
  EXPECT_EQ(t.sizes, std::vector<std::size_t>{0});
  EXPECT_EQ(t.lengths, std::vector<std::uint16_t>{6});
}

TEST(FilePieces, FirstShortReadEndsTheTransfer) {
  int reads = 0;
  // This reader never reports an end: it would give full pieces again after the second call. Only
  // the short count of 100 stops the transfer, and a third call would show in reads.
  const Transfer t = Send([&reads](std::uint8_t* buffer, std::size_t n) {
    ++reads;
    const std::size_t count = reads == 2 ? 100 : n;  // a short read in the middle
    std::memset(buffer, 'z', count);
    return static_cast<std::int32_t>(count);
  });
  EXPECT_EQ(t.sizes, (std::vector<std::size_t>{240, 100}));
  EXPECT_EQ(reads, 2);
}

// --- Posted body ---

TEST(BodyPieces, CutInto200CharacterPackets) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> pieces;
  };
  // The count is (L + 1) / 200 + 1 in whole numbers. 199 characters give 200 / 200 + 1 = 2, so an
  // empty packet follows the first although it was not full; 450 give 451 / 200 + 1 = 3.
  const Case cases[] = {
      {0, {0}},        {150, {150}},          {199, {199, 0}},
      {200, {200, 0}}, {450, {200, 200, 50}}, {480, {200, 200, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string body(c.length, ' ');
    // The letters repeat every 26 characters and 200 is no multiple of 26, so the second piece
    // starts with 's' and cannot pass for the first.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(BodyPieceCount(c.length), c.pieces.size());
    std::string joined;
    for (std::size_t k = 0; k < c.pieces.size(); ++k) {
      const std::string_view piece = BodyPiece(body, k);
      EXPECT_EQ(piece.size(), c.pieces[k]) << "piece " << k;
      joined += piece;
    }
    EXPECT_EQ(joined, body);
    // The index just past the last piece has to give an empty view, not an exception from substr.
    EXPECT_TRUE(BodyPiece(body, c.pieces.size()).empty());
  }
}

// --- Base64 and attachment lines ---

TEST(Base64, MatchesKnownVectors) {
  struct Case {
    Bytes bytes;
    const char* encoded;
  };
  // 0xFF alone shows the padding: its first six bits give 63, '/', and the other two with four
  // zero bits give 48, 'w', followed by two pads.
  const Case cases[] = {
      // RFC 4648, section 10.
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{'f', 'o', 'o', 'b'}, "Zm9vYg=="},
      {{'f', 'o', 'o', 'b', 'a'}, "Zm9vYmE="},
      {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
      // Pad bits are zero.
      {{0xFF}, "/w=="},
      {{0xFF, 0xFF}, "//8="},
      // Every character of the alphabet, in order.
      {{0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8B, 0x30, 0xD3, 0x8F,
        0x41, 0x14, 0x93, 0x51, 0x55, 0x97, 0x61, 0x96, 0x9B, 0x71, 0xD7, 0x9F,
        0x82, 0x18, 0xA3, 0x92, 0x59, 0xA7, 0xA2, 0x9A, 0xAB, 0xB2, 0xDB, 0xAF,
        0xC3, 0x1C, 0xB3, 0xD3, 0x5D, 0xB7, 0xE3, 0x9E, 0xBB, 0xF3, 0xDF, 0xBF},
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    const std::size_t n = std::strlen(c.encoded);
    ASSERT_EQ(Base64EncodedLength(c.bytes.size()), n);
    // The buffer has room for the text and its NUL, no more; the '#' filling shows up in the
    // comparison if a character is left unwritten.
    std::vector<char> out(n + 1, '#');
    EXPECT_EQ(Base64Encode(c.bytes, out.data()), n);
    EXPECT_STREQ(out.data(), c.encoded);

    // Each vector has at most 48 bytes, so it fits one attachment piece and the line is the plain
    // encoding plus LF. Empty input gives a line of the LF alone.
    char line[kAttachmentLine + 1];
    ASSERT_EQ(EncodeAttachmentLine(c.bytes, line), n + 1);
    EXPECT_EQ(std::string(line), std::string(c.encoded) + "\n");
  }
}

TEST(AttachmentLine, LengthAndPaddingByPieceSize) {
  struct Case {
    std::size_t piece;
    std::size_t length;  // including the LF
    std::size_t pads;
  };
  // 165 bytes are 55 groups of three: 220 characters and the LF. 164 and 163 bytes still need 55
  // groups, so the line stays at 221 and pads fill the gap. 162 bytes are 54 groups, 216
  // characters and the LF.
  const Case cases[] = {
      {165, 221, 0}, {164, 221, 1}, {163, 221, 2}, {162, 217, 0}, {1, 5, 2}, {0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    char line[kAttachmentLine + 1];
    std::memset(line, '#', sizeof line);
    ASSERT_EQ(EncodeAttachmentLine(Counting(c.piece), line), c.length);
    EXPECT_EQ(line[c.length - 1], '\n');
    EXPECT_EQ(line[c.length], '\0');
    const std::string text(line, c.length - 1);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '=')), c.pads);
  }
}

// 166 bytes would take 224 characters, more than the line holds. The size is checked before
// encoding, so the buffer gets only an empty string.
TEST(AttachmentLine, OversizePieceIsRefused) {
  char line[kAttachmentLine + 1];
  std::memset(line, '#', sizeof line);
  EXPECT_EQ(EncodeAttachmentLine(Counting(kAttachmentPiece + 1), line), 0u);
  EXPECT_EQ(line[0], '\0');
}


// The shell's `command -v` exits with 0 when it finds the name; its output is dropped.
bool HaveProgram(const char* name) {
  const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// Stream buffer iterators do not skip whitespace bytes as >> would. A file that cannot be opened
// gives no bytes, which the caller's comparison then reports.
Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(AttachmentLine, LinesDecodeBackWithSystemBase64) {
  if (!HaveProgram("base64")) GTEST_SKIP() << "no base64 program on this machine";
  zeb::testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());

  // The fixed seed gives the same 1000 bytes on every run, so a failure can be repeated.
  std::mt19937 random(20240229);
  Bytes file(1000);
  for (std::uint8_t& b : file) b = static_cast<std::uint8_t>(random());

  const std::filesystem::path encoded = std::filesystem::path(dir.path()) / "lines.txt";
  const std::filesystem::path decoded = std::filesystem::path(dir.path()) / "decoded.bin";
  std::vector<std::size_t> lengths;
  {
    // The stream lives in a block of its own: its destructor writes out what is still buffered
    // before base64 opens the file.
    std::ofstream out(encoded, std::ios::binary);
    // 165 is a multiple of 3, so only the last line can carry padding and the lines together
    // decode as one stream.
    for (std::size_t at = 0; at < file.size(); at += kAttachmentPiece) {
      const std::size_t n = std::min(kAttachmentPiece, file.size() - at);
      char line[kAttachmentLine + 1];
      const std::size_t length =
          EncodeAttachmentLine(std::span<const std::uint8_t>(file.data() + at, n), line);
      lengths.push_back(length);
      // Only the line's length is written, which leaves out the NUL; that byte is not part of the
      // base64 text.
      out.write(line, static_cast<std::streamsize>(length));
    }
    ASSERT_TRUE(out.good());
  }
  // Six full pieces of 165 bytes and a last one of 10: 16 characters and LF.
  EXPECT_EQ(lengths, (std::vector<std::size_t>{221, 221, 221, 221, 221, 221, 17}));

  const std::string command = "base64 -d '" + encoded.string() + "' > '" + decoded.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadAll(decoded), file);
}

}  // namespace
}  // namespace zeb::proto
