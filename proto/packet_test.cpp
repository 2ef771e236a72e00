// The Packet record: every length class byte for byte, the cuts at the text
// and data limits, decoding of truncated and hostile input (never reading
// outside the bytes given), and the command names.
#include "proto/packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "proto/commands.h"

namespace zeb::proto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Only the first p.length bytes of the 250-byte array are copied, so one comparison checks both
// the length and the contents.
Bytes Sent(const OutPacket& p) {
  return Bytes(p.data(), p.data() + p.length);
}

// Byte i is (7i + 1) mod 256: 1, 8, 15 and so on. As 7 and 256 share no factor, no value comes
// twice within 256 bytes, so a shifted piece cannot compare equal. Index 73 gives 512, stored as
// 0, so longer buffers also hold a NUL that raw data has to survive.
Bytes Counting(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return b;
}

// --- Encoding: the length classes ---

TEST(PacketEncoding, EachLengthClassIsExactBytes) {
  struct Case {
    const char* name;
    OutPacket packet;
    Bytes bytes;
  };
  // Codes and values go out low byte first: FolderEnd is 302, sent as 0x2E, 0x01, and Register is
  // 600, sent as 0x58, 0x02. An empty text or empty data still has its terminator and gives 6
  // bytes, while the bare answers stop at 5 and the code-only one at 3.
  const Case cases[] = {
      {"text", TextPacket(Command::Hello, 0x0102, "Hi"), {1, 80, 0, 0x02, 0x01, 'H', 'i', 0}},
      {"8-bit text",
       TextPacket(Command::PostSubject, 7, "\xE9t\xE9"),
       {1, 35, 0, 7, 0, 0xE9, 't', 0xE9, 0}},
      {"empty text", EmptyPacket(Command::Ready, 0), {1, 8, 0, 0, 0, 0}},
      {"empty text from TextPacket",
       TextPacket(Command::FolderEnd, 3, ""),
       {1, 0x2E, 0x01, 3, 0, 0}},
      {"PostEnd answer", BarePacket(Command::PostEnd, 1), {1, 30, 0, 1, 0}},
      {"refusing MailEnd", BarePacket(Command::MailEnd, 0), {1, 0x92, 0x01, 0, 0}},
      {"Register answer", CodePacket(Command::Register), {1, 0x58, 0x02}},
      {"empty data", DataPacket(Command::MailData, {}), {1, 0x91, 0x01, 0, 0, 0}},
      {"short data with NULs",
       DataPacket(Command::FolderData, Bytes{0, 0xFF, 0}),
       {1, 0x2D, 0x01, 3, 0, 0, 0xFF, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sent(c.packet), c.bytes);
  }
}

// Five header bytes, 240 data bytes and the terminator make 246, four less than the longest text
// packet.
TEST(PacketEncoding, FullDataPieceIs246Bytes) {
  const Bytes data = Counting(kMaxPiece);
  const OutPacket p = DataPacket(Command::FolderData, data);
  ASSERT_EQ(p.length, 246);
  EXPECT_EQ(Bytes(p.data(), p.data() + 5), (Bytes{1, 0x2D, 0x01, 240, 0}));
  EXPECT_EQ(Bytes(p.data() + 5, p.data() + 245), data);
  EXPECT_EQ(p.bytes[245], 0);
}

TEST(PacketEncoding, TextIsCutAt244Characters) {
  // Lengths 243 and 244 go out whole; 245 and 300 are both cut to 244, which gives a packet of
  // exactly 250 bytes.
  for (std::size_t n : {243u, 244u, 245u, 300u}) {
    SCOPED_TRACE(n);
    const std::string text(n, 'x');
    const OutPacket p = TextPacket(Command::PostText, 9, text);
    // The limit is a plain 244 here, so a changed kMaxText fails the test instead of moving along
    // with it.
    const std::size_t kept = std::min<std::size_t>(n, 244);
    ASSERT_EQ(p.length, 6 + kept);
    EXPECT_LE(p.length, kMaxPacket);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data()) + 5, kept), text.substr(0, kept));
    // At the limit the terminator takes index 249, the last one in the array; one more character
    // would leave it no room.
    EXPECT_EQ(p.bytes[5 + kept], 0);
    EXPECT_EQ(p.bytes[3], 9);  // the value is the caller's, not the text length
  }
}

// A packet's length says where its text ends, so a text never carries a
// NUL inside it, whatever the sender's string held.
TEST(PacketEncoding, TextEndsAtItsFirstNul) {
  // The explicit length 5 keeps the NUL and "cd" in the view. Made from the literal alone, the
  // view would stop at "ab" and there would be nothing to cut.
  const OutPacket p = TextPacket(Command::PostText, 5, std::string_view("ab\0cd", 5));
  // The length is what shows the cut: DecodePacket stops at the first NUL too, and would give "ab"
  // even if all five characters had been copied.
  ASSERT_EQ(p.length, 8);
  EXPECT_EQ(DecodePacket(std::span(p.data(), p.length)).text, "ab");
}

TEST(PacketEncoding, DataIsCutAt240Bytes) {
  for (std::size_t n : {239u, 240u, 241u, 400u}) {
    SCOPED_TRACE(n);
    const Bytes data = Counting(n);
    const OutPacket p = DataPacket(Command::MailData, data);
    const std::size_t kept = std::min<std::size_t>(n, 240);
    ASSERT_EQ(p.length, 6 + kept);
    const PacketView v = DecodePacket(std::span(p.data(), p.length));
    // The value has to be the count kept, not the count offered. For 400 bytes it is 240; a value
    // of 400 would make the decoder take all 241 bytes after the header, the terminator included.
    EXPECT_EQ(v.value, kept);
    EXPECT_EQ(Bytes(v.data.begin(), v.data.end()), Bytes(data.begin(), data.begin() + kept));
    EXPECT_EQ(p.bytes[5 + kept], 0);
  }
}

// --- Decoding ---

TEST(PacketDecoding, ReadsBackWhatWasEncoded) {
  // 513 is 0x0201, whose two bytes differ, so a swapped byte order would read back as 258.
  const OutPacket text = TextPacket(Command::SigLine, 513, "-- a signature line");
  // The text in v points into the packet's own array, so the packet has to be a named variable
  // that outlives the checks.
  PacketView v = DecodePacket(std::span(text.data(), text.length));
  EXPECT_EQ(v.code, Code(Command::SigLine));
  EXPECT_EQ(v.value, 513);
  EXPECT_EQ(v.text, "-- a signature line");

  // Read as text these bytes would end after 'a'; the data view goes by the value, 5, and keeps
  // them all.
  const Bytes raw{'a', 0, 'b', 0, 'c'};
  const OutPacket data = DataPacket(Command::MailData, raw);
  v = DecodePacket(std::span(data.data(), data.length));
  EXPECT_EQ(v.code, Code(Command::MailData));
  EXPECT_EQ(Bytes(v.data.begin(), v.data.end()), raw);  // NULs inside raw data are data
}

TEST(PacketDecoding, TruncatedAndHostileInput) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t given;  // how many of the bytes the decoder is handed
    std::uint16_t code;
    std::uint16_t value;
    std::string text;
    Bytes data;
  };
  // Each row gives both readings of the bytes after the value. With value 2 and the bytes 4, 5, 6,
  // 0, data stops after two bytes while the text runs on to the NUL and has three. With value 240
  // and three bytes present, both have three. Half a value reads as 0, because its two bytes are
  // taken together or not at all.
  const Case cases[] = {
      {"nothing", {}, 0, 0, 0, "", {}},
      {"marker only", {1}, 1, 0, 0, "", {}},
      {"two bytes", {1, 80}, 2, 0, 0, "", {}},
      {"marker and code", {1, 80, 0}, 3, 80, 0, "", {}},
      {"half a value", {1, 80, 0, 5}, 4, 80, 0, "", {}},
      {"header without text byte", {1, 30, 0, 1, 0}, 5, 30, 1, "", {}},
      {"length cuts the header", {1, 80, 0, 7, 0, 'x', 0}, 4, 80, 0, "", {}},
      {"length cuts the text", {1, 80, 0, 7, 0, 'a', 'b', 'c', 0}, 7, 80, 7, "ab", {'a', 'b'}},
      {"text without terminator", {1, 35, 0, 0, 0, 'a', 'b'}, 7, 35, 0, "ab", {}},
      {"text ends at first terminator", {1, 35, 0, 0, 0, 'a', 0, 'b', 0}, 9, 35, 0, "a", {}},
      {"data value beyond the bytes",
       {1, 0x2D, 0x01, 240, 0, 1, 2, 3},
       8,
       301,
       240,
       "\x01\x02\x03",
       {1, 2, 3}},
      {"data value at most 65535", {1, 0x91, 0x01, 0xFF, 0xFF, 9}, 6, 401, 65535, "\x09", {9}},
      {"data shorter than bytes",
       {1, 0x91, 0x01, 2, 0, 4, 5, 6, 0},
       9,
       401,
       2,
       "\x04\x05\x06",
       {4, 5}},
      {"data starting with NUL", {1, 0x91, 0x01, 2, 0, 0, 8, 0}, 8, 401, 2, "", {0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An exact-size copy, so that any read past the end is caught.
    const Bytes given(c.bytes.begin(), c.bytes.begin() + c.given);
    // The result points into the vector it was decoded from, so that copy has to live until the
    // last check of the round.
    const PacketView v = DecodePacket(given);
    EXPECT_EQ(v.code, c.code);
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(std::string(v.text), c.text);
    EXPECT_EQ(Bytes(v.data.begin(), v.data.end()), c.data);
  }
}

// Every prefix of every kind of packet decodes to views inside the prefix,
// and to the packet's own fields as far as the prefix reaches.
TEST(PacketDecoding, EveryPrefixStaysInsideTheBytes) {
  // These cover the 3, 5 and 6 byte packets, the longest text and a full data piece. The full
  // piece has a NUL at index 73, so its text view is shorter than its data view.
  const OutPacket packets[] = {
      TextPacket(Command::PostSubject, 4, "Subject"),
      TextPacket(Command::PostText, 0, std::string(kMaxText, 'q')),
      EmptyPacket(Command::Ready, 0),
      BarePacket(Command::PostEnd, 1),
      CodePacket(Command::Register),
      DataPacket(Command::FolderData, Counting(kMaxPiece)),
      DataPacket(Command::MailData, {}),
  };
  for (const OutPacket& p : packets) {
    const PacketView full = DecodePacket(std::span(p.data(), p.length));
    // The loop takes in both ends: no bytes at all, and the whole packet.
    for (std::size_t n = 0; n <= p.length; ++n) {
      SCOPED_TRACE(::testing::Message() << CommandName(full.code) << " cut to " << n);
      const Bytes prefix(p.data(), p.data() + n);
      const PacketView v = DecodePacket(prefix);
      const auto* begin = reinterpret_cast<const char*>(prefix.data());
      // A view left at its default has a null pointer, which cannot be compared with the bounds,
      // so only views with content are checked.
      if (!v.text.empty()) {
        EXPECT_GE(v.text.data(), begin + kTextOffset);
        EXPECT_LE(v.text.data() + v.text.size(), begin + n);
      }
      if (!v.data.empty()) {
        EXPECT_GE(v.data.data(), prefix.data() + kTextOffset);
        EXPECT_LE(v.data.data() + v.data.size(), prefix.data() + n);
      }
      // The code fills bytes 1 and 2 and so needs three bytes; the value fills bytes 3 and 4 and
      // needs five.
      EXPECT_EQ(v.code, n >= 3 ? full.code : 0);
      EXPECT_EQ(v.value, n >= 5 ? full.value : 0);
      // The full text is cut to the size found, so this checks that the text is a beginning of the
      // full one. How much text a cut packet keeps is fixed by the table test above.
      EXPECT_EQ(v.text, full.text.substr(0, v.text.size()));
      EXPECT_LE(v.data.size(), full.data.size());
    }
  }
}

// --- Command names ---

TEST(CommandNames, NamesKnownCodesExactly) {
  struct Case {
    std::uint16_t code;
    const char* name;
  };
  const Case cases[] = {
      {1, "FetchMail"},  {30, "PostEnd"},  {301, "FolderData"},      {402, "MailEnd"},
      {600, "Register"}, {808, "CoSysop"}, {814, "AttachHeaderEnd"}, {116, "RebuildTick"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(CommandName(c.code), nullptr);
    EXPECT_STREQ(CommandName(c.code), c.name);
  }
}

TEST(CommandNames, UnknownCodesHaveNoName) {
  // Several of these sit right beside a known code: 31 after PostEnd, 403 after MailEnd, 815 after
  // AttachHeaderEnd. 0 is also what DecodePacket gives for fewer than three bytes.
  for (std::uint16_t code : {0, 2, 31, 299, 403, 815, 65535}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(CommandName(code), nullptr);
  }
}

TEST(CommandNames, ExactlyTheThirtyFourCommandsAreNamed) {
  // Adding or removing a named command changes this count, so the expected number has to change
  // with the list.
  int named = 0;
  // The counter is wider than a code on purpose: a 16-bit one would wrap from 65535 to 0 and the
  // loop would not end.
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
    if (CommandName(static_cast<std::uint16_t>(code)) != nullptr) ++named;
  }
  EXPECT_EQ(named, 34);
}

}  // namespace
}  // namespace zeb::proto
