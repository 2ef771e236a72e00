/*
 * Plays scripted links through Dialogue and checks which frames it takes and which it refuses. A
 * script is a list of senders and encoded frames; each step is read back through a FrameReader
 * before it reaches Accept, so the encoders and the reader are exercised along with the order
 * rules. The refusal tests replay the first steps of a script on a new Dialogue to bring it to a
 * certain phase, then offer one frame that must not come there. Their prefix counts are positions
 * in the scripts, so adding or removing a step there means recounting the cases.
 */
#include "hosts/link/dialogue.h"

#include <gtest/gtest.h>

#include "hosts/link/messages.h"

namespace zeb::link {
namespace {

// Expects the bytes to hold a complete frame and returns the first. It uses EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value; after a failure the test goes
// on with whatever frame it has.
Frame FrameOf(const std::vector<std::uint8_t>& bytes) {
  FrameReader reader;
  reader.Feed(bytes);
  Frame frame;
  EXPECT_EQ(reader.Next(&frame), FrameReader::Result::Frame);
  return frame;
}

// The frame is kept as encoded bytes, so a test can also look at its first byte, the kind.
struct Step {
  Side from;
  std::vector<std::uint8_t> frame;
};

// Its six bytes are long enough for the running phase; the two bytes of the "short packet" case
// below are not.
std::vector<std::uint8_t> Packet80() { return EncodePacket(std::vector<std::uint8_t>{1, 80, 0, 0, 0, 0}); }

// A first connection: the module is missing, sent in two pieces, signed,
// entered, and packets flow both ways until the terminal leaves.
std::vector<Step> FirstConnection() {
  // Counted as prefixes: after 4 steps the link is checking modules, after 5 a report is due,
  // after 7 the verdict has announced 5 bytes, after 8 the first piece has left 2 to come, and
  // after 11 the link is running.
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
    // Stops at the first refusal, because the steps after it depend on the phase this one should
    // have reached; the reason is printed with the failure.
    ASSERT_TRUE(dialogue.Accept(step.from, FrameOf(step.frame), &why)) << why;
  }
  EXPECT_TRUE(dialogue.closed());
}

// A verdict of size 0 returns the link to the module check, so Enter may follow at once, with no
// chunk or signature between.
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
  // The cases break different rules: the phase, the side, the name asked about, or the size. For
  // the chunk case, 8 steps leave 2 of the 5 announced bytes, so a piece of 3 is too long.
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
    // A new Dialogue for each case, since the prefix moves it on and the phase cannot be set from
    // outside.
    Dialogue dialogue;
    for (std::size_t i = 0; i < c.prefix; ++i) {
      ASSERT_TRUE(dialogue.Accept(steps[i].from, FrameOf(steps[i].frame), nullptr)) << c.what;
    }
    std::string why;
    // EXPECT lets the remaining cases run after a failure, while a prefix that fails ends the
    // test, as the case would then start from the wrong phase.
    EXPECT_FALSE(dialogue.Accept(c.frame.from, FrameOf(c.frame.frame), &why)) << c.what;
    EXPECT_NE(why.find("out of turn"), std::string::npos) << c.what << ": " << why;
  }
}

// Version 2, after the module: a site file sent, one current, one the
// terminal does not take; then the module is entered.
std::vector<Step> SiteFilesConnection() {
  // The verdicts that name no size rely on its default being 0: a query or Enter follows them,
  // which would be out of turn in a transfer. Only zebsig.txt is sent, as 4 announced bytes in a
  // single chunk.
  return {
      {Side::Terminal, Encode(Hello{.version = 2})},
      {Side::Server, Encode(Welcome{.version = 2})},
      {Side::Terminal, Encode(Login{})},
      {Side::Server, Encode(LoginAccepted{})},
      {Side::Server, Encode(ModuleQuery{.name = "zebterm.dll"})},
      {Side::Terminal, Encode(ModuleReport{.name = "zebterm.dll", .present = true})},
      {Side::Server, Encode(ModuleVerdict{.name = "zebterm.dll", .verdict = Verdict::Current})},
      {Side::Server, Encode(SiteFileQuery{.name = "zebsig.txt"})},
      {Side::Terminal, Encode(SiteFileReport{.name = "zebsig.txt"})},
      {Side::Server,
       Encode(ModuleVerdict{.name = "zebsig.txt", .verdict = Verdict::NotCompared, .size = 4})},
      {Side::Server, EncodeChunk(std::vector<std::uint8_t>{'-', '-', ' ', 'A'})},
      {Side::Server, Encode(ModuleSignature{})},
      {Side::Server, Encode(SiteFileQuery{.name = "zebaddrs.txt"})},
      {Side::Terminal, Encode(SiteFileReport{.name = "zebaddrs.txt", .copy = SiteFileCopy::Held})},
      {Side::Server, Encode(ModuleVerdict{.name = "zebaddrs.txt", .verdict = Verdict::Current})},
      {Side::Server, Encode(SiteFileQuery{.name = "zebnews.txt"})},
      {Side::Terminal,
       Encode(SiteFileReport{.name = "zebnews.txt", .copy = SiteFileCopy::NotTaken})},
      {Side::Server, Encode(ModuleVerdict{.name = "zebnews.txt", .verdict = Verdict::NotCompared})},
      {Side::Server, Encode(Enter{.name = "zebterm.dll"})},
  };
}

TEST(Dialogue, SiteFilesAreOfferedCheckedAndSentLikeTheModuleOnVersion2) {
  Dialogue dialogue;
  for (const Step& step : SiteFilesConnection()) {
    std::string why;
    ASSERT_TRUE(dialogue.Accept(step.from, FrameOf(step.frame), &why)) << why;
    // The flag is set once the query is accepted and holds through the report, verdict and
    // transfer, until a ModuleQuery clears it.
    if (step.frame[0] == static_cast<std::uint8_t>(FrameKind::SiteFileQuery)) {
      EXPECT_TRUE(dialogue.askedSiteFile());
    }
  }
  EXPECT_EQ(dialogue.version(), 2);
  EXPECT_TRUE(dialogue.running());
}

TEST(Dialogue, SiteFileFramesOutOfTurnAreRefused) {
  // One byte over the limit, the smallest size that must be refused for a site file.
  std::vector<std::uint8_t> tooLarge = Encode(ModuleVerdict{
      .name = "zebsig.txt", .verdict = Verdict::Differs, .size = kMaxSiteFileSize + 1});
  // After 8 steps the link waits for the report on zebsig.txt, after 9 for its verdict. After 17
  // the terminal has answered NotTaken for zebnews.txt, so a verdict of even 1 byte is refused,
  // where the script's own verdict of size 0 passes.
  struct Case {
    const char* what;
    std::size_t prefix;
    Step frame;
  } cases[] = {
      {"a report for another file",
       8,
       {Side::Terminal, Encode(SiteFileReport{.name = "zebaddrs.dat"})}},
      {"a module report for a site file",
       8,
       {Side::Terminal, Encode(ModuleReport{.name = "zebsig.txt"})}},
      {"a site file report for a module",
       5,
       {Side::Terminal, Encode(SiteFileReport{.name = "zebterm.dll"})}},
      {"a site file report from the server",
       8,
       {Side::Server, Encode(SiteFileReport{.name = "zebsig.txt"})}},
      {"a site file query from the terminal",
       7,
       {Side::Terminal, Encode(SiteFileQuery{.name = "zebsig.txt"})}},
      {"a site file over the limit", 9, {Side::Server, tooLarge}},
      {"a file sent that the terminal does not take",
       17,
       {Side::Server,
        Encode(ModuleVerdict{.name = "zebnews.txt", .verdict = Verdict::NotCompared, .size = 1})}},
      {"a site file query once running",
       19,
       {Side::Server, Encode(SiteFileQuery{.name = "zebsig.txt"})}},
  };
  for (const Case& c : cases) {
    const std::vector<Step> steps = SiteFilesConnection();
    Dialogue dialogue;
    for (std::size_t i = 0; i < c.prefix; ++i) {
      ASSERT_TRUE(dialogue.Accept(steps[i].from, FrameOf(steps[i].frame), nullptr)) << c.what;
    }
    std::string why;
    EXPECT_FALSE(dialogue.Accept(c.frame.from, FrameOf(c.frame.frame), &why)) << c.what;
    EXPECT_NE(why.find("out of turn"), std::string::npos) << c.what << ": " << why;
  }
}

// A terminal of version 1 is never offered a site file: its link knows none.
TEST(Dialogue, AVersion1LinkKnowsNoSiteFiles) {
  // Stops after LoginAccepted, in the phase where a link of version 2 would take the query, so the
  // version is the only reason left for refusing it.
  Dialogue dialogue;
  for (const Step& step : std::vector<Step>{{Side::Terminal, Encode(Hello{.version = 1})},
                                            {Side::Server, Encode(Welcome{.version = 1})},
                                            {Side::Terminal, Encode(Login{})},
                                            {Side::Server, Encode(LoginAccepted{})}}) {
    ASSERT_TRUE(dialogue.Accept(step.from, FrameOf(step.frame), nullptr));
  }
  EXPECT_EQ(dialogue.version(), 1);
  std::string why;
  EXPECT_FALSE(
      dialogue.Accept(Side::Server, FrameOf(Encode(SiteFileQuery{.name = "zebsig.txt"})), &why));
  // Pins the whole message: the kind's name, the sender and the phase. Rewording PhaseName or the
  // text built in Accept breaks this line.
  EXPECT_EQ(why, "SiteFileQuery from the server out of turn (checking modules)");
  // The refused query left the phase unchanged, so Enter is still in turn.
  EXPECT_TRUE(
      dialogue.Accept(Side::Server, FrameOf(Encode(Enter{.name = "zebterm.dll"})), nullptr));
}

// Leaves just after Hello, when only a Welcome from the server would otherwise move the link on,
// so the terminal's Leave is accepted although it is not the terminal's turn.
TEST(Dialogue, EitherSideMayLeaveAtAnyTime) {
  for (Side side : {Side::Server, Side::Terminal}) {
    Dialogue dialogue;
    ASSERT_TRUE(dialogue.Accept(Side::Terminal, FrameOf(Encode(Hello{})), nullptr));
    EXPECT_TRUE(dialogue.Accept(side, FrameOf(Encode(Leave{.reason = "bye"})), nullptr));
    EXPECT_TRUE(dialogue.closed());
    // This Welcome would have been in turn before the Leave; a closed link accepts no further
    // frame.
    EXPECT_FALSE(dialogue.Accept(Side::Server, FrameOf(Encode(Welcome{})), nullptr));
  }
}

}  // namespace
}  // namespace zeb::link
