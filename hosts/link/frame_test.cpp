/*
 * Checks how FrameReader cuts a byte stream into frames: that the size of the pieces fed does not
 * matter, that a bad header fails at once and for good, and that a partial body is waited for.
 * Streams are built with AppendFrame or written out as raw bytes, then given to Feed and drawn out
 * with Next.
 */
#include "hosts/link/frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace zeb::link {
namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(FrameReader, FramesArriveWholeWhateverTheStreamPieces) {
  std::vector<std::uint8_t> stream;
  AppendFrame(&stream, FrameKind::Packet, Bytes({1, 80, 0, 0, 0, 0}));
  AppendFrame(&stream, FrameKind::Leave, Bytes({0, 0}));
  // A body of exactly the limit for its kind, which must still pass. It brings the stream to 9 + 5
  // + 16387 = 16401 bytes.
  AppendFrame(&stream, FrameKind::ModuleChunk, std::vector<std::uint8_t>(16384, 0x5A));

  // Pieces of 1 and 2 split even the header, 3 is just a header, and 100000 delivers all three
  // frames in one Feed, which is why Next is called in a loop.
  for (std::size_t piece : {1u, 2u, 3u, 7u, 4096u, 100000u}) {
    FrameReader reader;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::size_t n = std::min(piece, stream.size() - at);
      reader.Feed(std::span(stream).subspan(at, n));
      Frame frame;
      while (reader.Next(&frame) == FrameReader::Result::Frame) frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 3u) << "pieces of " << piece;
    EXPECT_EQ(frames[0].kind, FrameKind::Packet);
    EXPECT_EQ(frames[0].body, Bytes({1, 80, 0, 0, 0, 0}));
    EXPECT_EQ(frames[1].kind, FrameKind::Leave);
    EXPECT_EQ(frames[2].body.size(), 16384u);
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

TEST(FrameReader, RefusesAHeaderItWouldNotWaitFor) {
  // Only the three header bytes are fed, so the error cannot depend on a body. Lengths are
  // little-endian: 0x01, 0x40 reads as 0x4001, or 16385.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> header;
    const char* error;
  } cases[] = {
      {"unknown kind", Bytes({77, 0, 0}), "unknown frame kind 77"},
      {"kind zero", Bytes({0, 1, 0}), "unknown frame kind 0"},
      {"packet over 250 bytes", Bytes({12, 251, 0}), "Packet frame of 251 bytes, the limit is 250"},
      {"chunk over 16384", Bytes({9, 0x01, 0x40}), "ModuleChunk frame of 16385 bytes, the limit is 16384"},
      {"hello over 2", Bytes({1, 3, 0}), "Hello frame of 3 bytes, the limit is 2"},
  };
  for (const Case& c : cases) {
    FrameReader reader;
    reader.Feed(c.header);
    Frame frame;
    EXPECT_EQ(reader.Next(&frame), FrameReader::Result::Error) << c.what;
    EXPECT_EQ(reader.error(), c.error) << c.what;
    // Failed for good: more bytes change nothing.
    reader.Feed(Bytes({12, 0, 0}));
    // The bytes just fed would be a valid empty Packet frame to a fresh reader.
    EXPECT_EQ(reader.Next(&frame), FrameReader::Result::Error) << c.what;
  }
}

TEST(FrameReader, WaitsForTheWholeBody) {
  FrameReader reader;
  // The header announces 6 body bytes and 3 of them are here; the next Feed brings the other 3.
  reader.Feed(Bytes({12, 6, 0, 1, 80, 0}));
  Frame frame;
  EXPECT_EQ(reader.Next(&frame), FrameReader::Result::NeedMore);
  reader.Feed(Bytes({0, 0, 0}));
  EXPECT_EQ(reader.Next(&frame), FrameReader::Result::Frame);
  EXPECT_EQ(frame.body.size(), 6u);
  EXPECT_EQ(reader.Next(&frame), FrameReader::Result::NeedMore);
}

}  // namespace
}  // namespace zeb::link
