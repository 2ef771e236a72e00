/*
 * Sends messages through encoder, FrameReader and decoder and compares the fields, then hands
 * malformed bodies straight to the decoders. The round trips take their body from BodyOf, so the
 * frame header is tested along with the message. The malformed bodies are written byte by byte,
 * because the encoders cut texts and leave out fields and so would not produce them. The tests
 * share no state and can run in any order.
 */
#include "hosts/link/messages.h"

#include <gtest/gtest.h>

#include <functional>

namespace zeb::link {
namespace {

// The body of a whole encoded frame, checked for its kind.
std::vector<std::uint8_t> BodyOf(const std::vector<std::uint8_t>& frame, FrameKind kind) {
  FrameReader reader;
  reader.Feed(frame);
  Frame out;
  // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning void.
  // After a failure the caller gets whatever body out holds, by default an empty one.
  EXPECT_EQ(reader.Next(&out), FrameReader::Result::Frame);
  EXPECT_EQ(out.kind, kind);
  return out.body;
}

TEST(LinkMessages, EveryMessageDecodesAsEncoded) {
  Welcome welcome{.version = 1, .signingKey = {}, .siteName = "Harbour BBS"};
  // Marks the first and the last byte, so a key that is shifted or cut short does not compare
  // equal.
  welcome.signingKey[0] = 0xAB;
  welcome.signingKey[31] = 0xCD;
  const auto w = DecodeWelcome(BodyOf(Encode(welcome), FrameKind::Welcome));
  // Fatal, since the lines below dereference the optional.
  ASSERT_TRUE(w);
  EXPECT_EQ(w->signingKey, welcome.signingKey);
  EXPECT_EQ(w->siteName, "Harbour BBS");

  const auto login =
      DecodeLogin(BodyOf(Encode(Login{.user = "ann", .password = "s3cret pass"}), FrameKind::Login));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user, "ann");
  EXPECT_EQ(login->password, "s3cret pass");

  const auto accepted = DecodeLoginAccepted(
      BodyOf(Encode(LoginAccepted{.userId = 70001, .handle = "Ann"}), FrameKind::LoginAccepted));
  ASSERT_TRUE(accepted);
  // 70001 does not fit in 16 bits; an id cut to that width would come back as 4465.
  EXPECT_EQ(accepted->userId, 70001);

  ModuleReport report{.name = "zebterm.dll", .present = true, .fixedVersion = {},
                      .company = "ZEB Software", .module = "ZEBTERM", .version = "v1.01",
                      .product = "ZEB Mail"};
  // One byte other than zero, so that the comparison can tell a copied field from one left at its
  // default.
  report.fixedVersion[8] = 1;
  const auto r = DecodeModuleReport(BodyOf(Encode(report), FrameKind::ModuleReport));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->present);
  EXPECT_EQ(r->fixedVersion, report.fixedVersion);
  EXPECT_EQ(r->product, "ZEB Mail");

  const auto none = DecodeModuleReport(
      BodyOf(Encode(ModuleReport{.name = "zebterm.dll"}), FrameKind::ModuleReport));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->present);
  // The texts are not sent for an absent copy, so the decoded message keeps its empty defaults.
  EXPECT_TRUE(none->company.empty());

  const auto verdict = DecodeModuleVerdict(BodyOf(
      Encode(ModuleVerdict{.name = "zebterm.dll", .verdict = Verdict::Differs, .size = 123456}),
      FrameKind::ModuleVerdict));
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->verdict, Verdict::Differs);
  EXPECT_EQ(verdict->size, 123456u);

  const auto query = DecodeSiteFileQuery(
      BodyOf(Encode(SiteFileQuery{.name = "zebsig.txt"}), FrameKind::SiteFileQuery));
  ASSERT_TRUE(query);
  EXPECT_EQ(query->name, "zebsig.txt");
}

TEST(LinkMessages, ASiteFileReportCarriesTheSignatureOnlyOfACopyHeld) {
  Signature signature{};
  signature[0] = 0x11;
  signature[63] = 0x99;
  // The lengths show what is on the wire: 2 + 10 for the name and 1 for the copy byte make 13, and
  // only Held adds 64.
  const struct {
    SiteFileCopy copy;
    std::size_t bodyLength;  // name "zebsig.txt": 2 + 10, then the copy
  } cases[] = {
      {SiteFileCopy::None, 13},
      {SiteFileCopy::Held, 13 + 64},
      {SiteFileCopy::NotTaken, 13},
  };
  for (const auto& c : cases) {
    // All cases fail on the same lines, so the copy's value is added to the messages.
    SCOPED_TRACE(static_cast<int>(c.copy));
    // The signature is set in every case, which shows that the encoder itself drops it for None
    // and NotTaken.
    const std::vector<std::uint8_t> body =
        BodyOf(Encode(SiteFileReport{.name = "zebsig.txt", .copy = c.copy, .signature = signature}),
               FrameKind::SiteFileReport);
    EXPECT_EQ(body.size(), c.bodyLength);
    const auto report = DecodeSiteFileReport(body);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->name, "zebsig.txt");
    EXPECT_EQ(report->copy, c.copy);
    EXPECT_EQ(report->signature, c.copy == SiteFileCopy::Held ? signature : Signature{});
  }
}

TEST(LinkMessages, TextsAreCutToTheirLimitAndAtANul) {
  // The password is built with an explicit length of 7, so that the NUL and the text behind it are
  // part of the string; without the length it would end at "pw" before reaching the encoder.
  const auto login = DecodeLogin(BodyOf(
      Encode(Login{.user = std::string(100, 'u'), .password = std::string("pw\0rest", 7)}),
      FrameKind::Login));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user.size(), kMaxUserName);
  EXPECT_EQ(login->password, "pw");
}

TEST(LinkMessages, MalformedBodiesDecodeToNothing) {
  using Decoder = std::function<bool(std::span<const std::uint8_t>)>;
  struct Case {
    const char* what;
    // Each decoder returns an optional of another type; the lambdas reduce them to a bool so that
    // one table can hold them all.
    Decoder decode;
    // Numbers are little-endian here too: the size 1, 0, 0, 0x04 is 0x04000001 = 67108865, one
    // more than kMaxModuleSize. In the NUL case the lengths are right, 2 for the user and 0 for
    // the password, so only the NUL is wrong.
    std::vector<std::uint8_t> body;
  } cases[] = {
      {"hello short", [](auto b) { return DecodeHello(b).has_value(); }, {1}},
      {"hello trailing byte", [](auto b) { return DecodeHello(b).has_value(); }, {1, 0, 0}},
      {"login text past the end",
       [](auto b) { return DecodeLogin(b).has_value(); },
       {5, 0, 'a', 'b'}},
      {"login NUL in user",
       [](auto b) { return DecodeLogin(b).has_value(); },
       {2, 0, 'a', 0, 0, 0}},
      {"login user over 64", [](auto b) { return DecodeLogin(b).has_value(); }, {65, 0}},
      {"report present 2",
       [](auto b) { return DecodeModuleReport(b).has_value(); },
       {1, 0, 'z', 2}},
      {"report present without version",
       [](auto b) { return DecodeModuleReport(b).has_value(); },
       {1, 0, 'z', 1}},
      {"verdict 2",
       [](auto b) { return DecodeModuleVerdict(b).has_value(); },
       {1, 0, 'z', 2, 0, 0, 0, 0}},
      {"verdict size over the limit",
       [](auto b) { return DecodeModuleVerdict(b).has_value(); },
       {1, 0, 'z', 3, 1, 0, 0, 0x04}},
      {"signature short", [](auto b) { return DecodeModuleSignature(b).has_value(); },
       std::vector<std::uint8_t>(63, 1)},
      {"welcome without key", [](auto b) { return DecodeWelcome(b).has_value(); }, {1, 0, 0, 0}},
      {"site file copy 3",
       [](auto b) { return DecodeSiteFileReport(b).has_value(); },
       {1, 0, 'z', 3}},
      {"site file held without signature",
       [](auto b) { return DecodeSiteFileReport(b).has_value(); },
       {1, 0, 'z', 1}},
      {"site file none with signature", [](auto b) { return DecodeSiteFileReport(b).has_value(); },
       [] {
         // The copy byte is 0, so the 64 bytes added next are left over when the decoder is done.
         std::vector<std::uint8_t> body = {1, 0, 'z', 0};
         body.resize(body.size() + 64, 7);
         return body;
       }()},
      {"site file query without name",
       [](auto b) { return DecodeSiteFileQuery(b).has_value(); },
       {}},
  };
  // EXPECT lets the remaining cases run after a failure, and the printed name tells which one it
  // was.
  for (const Case& c : cases) EXPECT_FALSE(c.decode(c.body)) << c.what;
}

}  // namespace
}  // namespace zeb::link
