// The session's message buffer as the module sees it, read back from the
// session block the host keeps: 65000 bytes of zeros at the start, the
// posted text while a posting is put together, zeros again once a posting
// has gone out, and the text kept when a posting is refused (until the next
// PostBegin empties it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "proto/commands.h"
#include "proto/pieces.h"
#include "server/session/session_block.h"
#include "tests/support/server_site.h"

namespace zeb::server {
namespace {

using proto::Code;
using proto::Command;
using zeb::testing::SentPacket;
using zeb::testing::ServerSite;

class MessageBufferTest : public ::testing::Test {
 protected:
  ~MessageBufferTest() override { site_.host().Destroy(session_); }

  // A caller with a NetID and the given balance; a posting costs 3 per
  // thousand bytes.
  void Start(std::int32_t balance) {
    site_.SetSetting("NewsCost", "3");
    site_.host().AddUser(
        {.id = 7, .firstName = "Ann", .lastName = "Lee", .netId = "annlee", .balance = balance});
    session_ = site_.Start(7);
    site_.Send(session_, Code(Command::NetId));
  }

  // The whole buffer, as the module's block points to it.
  std::string_view Buffer() {
    const std::span<const std::uint8_t> bytes = site_.host().BlockBytes(session_);
    SessionBlock block;
    if (bytes.size() < sizeof block) return {};
    std::memcpy(&block, bytes.data(), sizeof block);
    return block.messageBuffer == nullptr
               ? std::string_view()
               : std::string_view(block.messageBuffer, kMessageBufferSize);
  }

  bool AllZeros() {
    const std::string_view buffer = Buffer();
    return buffer.size() == kMessageBufferSize &&
           std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == '\0'; });
  }

  // Everything of a posting up to its PostEnd.
  void Fill(const std::string& body) {
    site_.Send(session_, Code(Command::PostBegin), 1);
    site_.Send(session_, Code(Command::PostTo), 0, "bob@example.org");
    site_.Send(session_, Code(Command::PostSubject), 5, "Hello");
    for (std::size_t k = 0; k < proto::BodyPieceCount(body.size()); ++k) {
      const std::string piece(proto::BodyPiece(body, k));
      site_.Send(session_, Code(Command::PostText), static_cast<std::uint16_t>(piece.size()),
                 piece);
    }
  }

  // The PostEnd answer's value, -1 without one.
  int End() {
    const std::vector<SentPacket> answer = site_.Send(session_, Code(Command::PostEnd));
    return answer.size() == 1 ? answer[0].value() : -1;
  }

  ServerSite site_;
  std::uint32_t session_ = 0;
};

TEST_F(MessageBufferTest, APostingThatWentOutLeavesTheBufferAsItWasAtTheStart) {
  Start(100);
  EXPECT_TRUE(AllZeros()) << "65000 bytes of zeros before any posting";
  const std::string body = "Hello Bob,\nsee you at nine.\n" + std::string(9000, 'x') + "\n";
  Fill(body);
  EXPECT_EQ(Buffer().substr(0, body.size() + 1), body + '\0');
  ASSERT_EQ(End(), 1);
  EXPECT_TRUE(AllZeros()) << "the text has gone with its pages";

  // The buffer takes the next posting whole, from its first byte.
  Fill("second\n");
  EXPECT_EQ(Buffer().substr(0, 8), std::string_view("second\n\0", 8));
  ASSERT_EQ(End(), 1);
  EXPECT_TRUE(AllZeros());
}

TEST_F(MessageBufferTest, ARefusedPostingKeepsItsTextUntilTheNextPostBegin) {
  Start(0);  // the postage is more than the balance
  const std::string body = "Hello Bob,\nthis one costs more than I have.\n";
  Fill(body);
  ASSERT_EQ(End(), 0);
  EXPECT_EQ(Buffer().substr(0, body.size() + 1), body + '\0') << "refused: the text is kept";

  site_.Send(session_, Code(Command::PostBegin), 1);
  EXPECT_EQ(Buffer()[0], '\0') << "a new posting empties it";
}

}  // namespace
}  // namespace zeb::server
