/*
 * Plays link conversations against Dialogue and checks which frames it takes. Messages are encoded
 * to bytes, turned back into a Frame by FrameOf and handed to Accept together with the side that
 * sent them. FirstConnection is the shared script: one test plays it to the end, the refusal table
 * plays only its opening steps and then one frame that may not come. A Dialogue keeps its phase
 * between calls, so each conversation starts with a new one.
 */
#include "hosts/link/dialogue.h"

#include <gtest/gtest.h>

#include "hosts/link/messages.h"

namespace zeb::link {
namespace {

// Goes through FrameReader, so a test frame must also pass the reader's kind and length checks.
// The check is an EXPECT, which does not stop the test: on failure the caller gets the default
// Frame, a Hello with an empty body.
Frame FrameOf(const std::vector<std::uint8_t>& bytes) {
  FrameReader reader;
  reader.Feed(bytes);
  Frame frame;
  EXPECT_EQ(reader.Next(&frame), FrameReader::Result::Frame);
  return frame;
}

struct Step {
  Side from;
  std::vector<std::uint8_t> frame;
};

std::vector<std::uint8_t> Packet80() { return EncodePacket(std::vector<std::uint8_t>{1, 80, 0, 0, 0, 0}); }

// A first connection: the module is missing, sent in two pieces, signed,
// entered, and packets flow both ways until the terminal leaves.
std::vector<Step> FirstConnection() {
  // The refusal table below counts into this list by position, so inserting or moving a step
  // shifts its prefixes. The verdict's size of 5 must equal the two chunks together, 3 + 2 bytes,
  // or the signature would come out of turn.
  return {
      {Side::Terminal, Encode(Hello{})},
      {Side::Server, Encode(Welcome{})},
      {Side::Terminal, Encode(Login{.user = "ann", .password = "pw"})},
      {Side::Server, Encode(LoginAccepted{.userId = 1, .handle = "ann"})},
      {Side::Server, Encode(ModuleQuery{.name = "zebterm.dll"})},
      {Side::Terminal, Encode(ModuleReport{.name = "zebterm.dll"})},
      {Side::Server, Encode(ModuleVerdict{.name = "zebterm.dll", .verdict = Verdict::NotCompared, .size = 5})},
      {Side::Server, EncodeChunk(std::vector<std::uint8_t>{1, 2, 3})},
      {Side::Server, EncodeChunk(std::vector<std::uint8_t>{4, 5})},
      {Side::Server, Encode(ModuleSignature{})},
      {Side::Server, Encode(Enter{.name = "zebterm.dll"})},
      {Side::Terminal, Packet80()},
      {Side::Server, Packet80()},
      {Side::Terminal, Encode(Leave{})},
  };
}

TEST(Dialogue, AFirstConnectionRunsThroughEveryPhase) {
  Dialogue dialogue;
  for (const Step& step : FirstConnection()) {
    std::string why;
    ASSERT_TRUE(dialogue.Accept(step.from, FrameOf(step.frame), &why)) << why;
  }
  EXPECT_TRUE(dialogue.closed());
}

// A verdict of size 0 leads straight back to the module check, so Enter is accepted with no chunk
// or signature between.
TEST(Dialogue, ACurrentModuleIsNotTransferred) {
  Dialogue dialogue;
  const std::vector<Step> steps = {
      {Side::Terminal, Encode(Hello{})},
      {Side::Server, Encode(Welcome{})},
      {Side::Terminal, Encode(Login{})},
      {Side::Server, Encode(LoginAccepted{})},
      {Side::Server, Encode(ModuleQuery{.name = "zebterm.dll"})},
      {Side::Terminal, Encode(ModuleReport{.name = "zebterm.dll", .present = true})},
      {Side::Server, Encode(ModuleVerdict{.name = "zebterm.dll", .verdict = Verdict::Current, .size = 0})},
      {Side::Server, Encode(Enter{.name = "zebterm.dll"})},
  };
  for (const Step& step : steps) ASSERT_TRUE(dialogue.Accept(step.from, FrameOf(step.frame), nullptr));
  EXPECT_TRUE(dialogue.running());
}

// Each case: the first `prefix` steps of a first connection, then a frame
// that may not come there.
TEST(Dialogue, FramesOutOfTurnAreRefused) {
  // The prefix picks the phase under test. With 8 steps played, 3 of the 5 announced bytes have
  // come and 2 remain, so a chunk of 3 is too long; with 11, Enter has been accepted and the link
  // is running.
  struct Case {
    const char* what;
    std::size_t prefix;
    Step frame;
  } cases[] = {
      {"packet before the handshake", 0, {Side::Terminal, Packet80()}},
      {"login before hello", 0, {Side::Terminal, Encode(Login{})}},
      {"welcome from the terminal", 1, {Side::Terminal, Encode(Welcome{})}},
      {"a second login", 3, {Side::Terminal, Encode(Login{})}},
      {"packet during the module check", 4, {Side::Terminal, Packet80()}},
      {"report for another module", 5, {Side::Terminal, Encode(ModuleReport{.name = "other.dll"})}},
      {"chunk past the announced size", 8, {Side::Server, EncodeChunk(std::vector<std::uint8_t>(3, 0))}},
      {"signature before the last piece", 7, {Side::Server, Encode(ModuleSignature{})}},
      {"enter during a transfer", 8, {Side::Server, Encode(Enter{.name = "zebterm.dll"})}},
      {"refused once running", 11, {Side::Server, Encode(Refused{})}},
      {"short packet", 11, {Side::Terminal, EncodePacket(std::vector<std::uint8_t>{1, 80})}},
  };
  for (const Case& c : cases) {
    const std::vector<Step> steps = FirstConnection();
    Dialogue dialogue;
    for (std::size_t i = 0; i < c.prefix; ++i) {
      // An ASSERT, because a refused opening step would leave the dialogue in another phase than
      // the case is meant to test.
      ASSERT_TRUE(dialogue.Accept(steps[i].from, FrameOf(steps[i].frame), nullptr)) << c.what;
    }
    std::string why;
    EXPECT_FALSE(dialogue.Accept(c.frame.from, FrameOf(c.frame.frame), &why)) << c.what;
    EXPECT_NE(why.find("out of turn"), std::string::npos) << c.what << ": " << why;
  }
}

TEST(Dialogue, EitherSideMayLeaveAtAnyTime) {
  for (Side side : {Side::Server, Side::Terminal}) {
    Dialogue dialogue;
    ASSERT_TRUE(dialogue.Accept(Side::Terminal, FrameOf(Encode(Hello{})), nullptr));
    EXPECT_TRUE(dialogue.Accept(side, FrameOf(Encode(Leave{.reason = "bye"})), nullptr));
    EXPECT_TRUE(dialogue.closed());
    // Welcome is the frame due after Hello, so only the closed phase can be the reason for
    // refusing it here.
    EXPECT_FALSE(dialogue.Accept(Side::Server, FrameOf(Encode(Welcome{})), nullptr));
  }
}

}  // namespace
}  // namespace zeb::link
