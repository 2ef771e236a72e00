// bbsd serve as a separate process, met by scripted terminals over TLS on
// loopback: the module check and transfer, logins, the module's packets,
// callers who speak out of turn, too slowly or not at all, and the end of
// sessions when a link drops or the site shuts down.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "hosts/link/module_signature.h"
#include "platform/profile/profile.h"
#include "proto/folder_record.h"
#include "proto/packet.h"
#include "tests/support/bbsd_site.h"
#include "tests/support/raw_link.h"

namespace zeb {
namespace {

using testing::BbsdSite;
using testing::RawLink;
using namespace std::chrono_literals;

// Starts a real bbsd process for each test and talks to it through RawLink, judging it by its
// answers, its log and the files it leaves. SetUp creates the user ann and starts serving; a test
// then enters, usually runs the opening exchange, and sends packets by number. A packet holds its
// code in bytes 1 and 2 and its value in bytes 3 and 4, low byte first, with the text from byte 5.
// Log lines and files can appear after the answer, so many checks wait for them.
std::uint16_t CodeOf(const std::vector<std::uint8_t>& packet) {
  return static_cast<std::uint16_t>(packet[1] | packet[2] << 8);
}

// A packet too short to hold a value reads as 0. Bytes 0x2E 0x01 give 302.
std::uint16_t ValueOf(const std::vector<std::uint8_t>& packet) {
  return packet.size() < 5 ? 0 : static_cast<std::uint16_t>(packet[3] | packet[4] << 8);
}

// The text ends at the first zero byte, or at the end of the packet when there is none.
std::string TextOf(const std::vector<std::uint8_t>& packet) {
  if (packet.size() <= 5) return {};
  const auto begin = packet.begin() + 5;
  return std::string(begin, std::find(begin, packet.end(), 0));
}

// Moves on by one character after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class BbsdServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added before the server starts. The returned id is kept because it also forms the name of
    // her mail folder.
    annId_ = site_.AddUser("ann", "correct horse", {"--first", "Ann", "--last", "Lee"});
    ASSERT_GT(annId_, 0);
    ASSERT_TRUE(site_.Serve()) << site_.ServerErrors();
  }

  // Describes the site's own copy of the module. A caller who presents it counts as current, which
  // spares the tests about other things the transfer.
  link::ModuleReport SiteModuleReport() const {
    return testing::ReportOf(site_.Path("modules/zebterm.dll"), "zebterm.dll");
  }

  BbsdSite site_;
  std::int32_t annId_ = 0;
};

TEST_F(BbsdServeTest, TheModuleGoesOutSignedOnceAndIsNotSentToACurrentCopy) {
  RawLink first(site_.port());
  ASSERT_TRUE(first.connected());
  // Enters without a module report, so there is nothing to compare and the whole module must be
  // sent.
  const RawLink::Entry entry = first.Enter("ann", "correct horse");
  ASSERT_TRUE(entry.entered) << entry.refused;
  EXPECT_EQ(entry.enterName, "zebterm.dll");
  ASSERT_EQ(entry.verdicts.size(), 1u);
  EXPECT_EQ(entry.verdicts[0].verdict, link::Verdict::NotCompared);
  const std::vector<std::uint8_t> module = testing::ReadBytes(site_.Path("modules/zebterm.dll"));
  EXPECT_EQ(entry.module, module);
  const std::vector<std::uint8_t> key = testing::ReadBytes(site_.Path("keys/module.pub"));
  ASSERT_EQ(key.size(), 32u);
  EXPECT_TRUE(std::equal(key.begin(), key.end(), entry.welcome.signingKey.begin()));
  // libsodium has to be initialised before the signature is verified.
  ASSERT_TRUE(link::StartSodium());
  EXPECT_TRUE(link::VerifyModule(entry.module, entry.signature, entry.welcome.signingKey));

  RawLink second(site_.port());
  // The same login with a matching report: the verdict is Current and no module bytes may arrive.
  const RawLink::Entry again = second.Enter("ann", "correct horse", SiteModuleReport());
  ASSERT_TRUE(again.entered) << again.refused;
  ASSERT_EQ(again.verdicts.size(), 1u);
  EXPECT_EQ(again.verdicts[0].verdict, link::Verdict::Current);
  EXPECT_TRUE(again.module.empty());
}

TEST_F(BbsdServeTest, TheCertificateIsTheSitesOwn) {
  RawLink caller(site_.port());
  const testing::CommandResult x509 = testing::RunCommand(
      "/usr/bin/openssl",
      {"x509", "-in", site_.Path("tls/cert.pem"), "-noout", "-fingerprint", "-sha256"});
  ASSERT_EQ(x509.exitCode, 0) << x509.err;
  // The openssl output carries a label in front of the fingerprint, so the one seen on the link is
  // searched for within it.
  EXPECT_NE(x509.out.find(caller.CertificateFingerprint()), std::string::npos) << x509.out;
}

TEST_F(BbsdServeTest, AWrongPasswordAndAWrongUserGetTheSameAnswer) {
  // A known user with a wrong password, an unknown user, and the known handle in capitals with a
  // password that differs only in case. All three must get the same sentence, so the answer does
  // not tell whether the user exists.
  for (const auto& [user, password] :
       {std::pair{"ann", "wrong horse"}, {"nobody", "correct horse"}, {"ANN", "Correct horse"}}) {
    RawLink caller(site_.port());
    const RawLink::Entry entry = caller.Enter(user, password);
    EXPECT_FALSE(entry.entered) << user;
    EXPECT_EQ(entry.refused, "Wrong user name or password.") << user;
    EXPECT_TRUE(caller.ClosedWithin(5s)) << user;
  }
  const std::string log = site_.Log();
  EXPECT_EQ(Count(log, "login refused for"), 3u) << log;
  // Each password tried contains "horse", so one search covers them all.
  EXPECT_EQ(log.find("horse"), std::string::npos) << "a password in the log:\n" << log;
  // Handles are not case-sensitive: ANN is ann, with a wrong password.
  EXPECT_NE(log.find("login refused for \"ANN\""), std::string::npos);

  // The right password still works after two refusals for the same handle, and in yet another
  // spelling of it.
  RawLink right(site_.port());
  EXPECT_TRUE(right.Enter("Ann", "correct horse").entered);
}

TEST_F(BbsdServeTest, TheModuleAnswersTheCallersPacketsAndChargesThroughTheDatabase) {
  ASSERT_EQ(site_.Bbsd({"user", "balance", site_.dir(), "ann", "10"}).exitCode, 0);
  char folder[16];
  // The folder name is "zeb" and the id padded to five digits: id 1 gives zeb00001.
  std::snprintf(folder, sizeof folder, "zeb%05d", annId_);
  const std::string body(4000, 'x');
  ASSERT_EQ(site_.Deliver(folder, "From: bob@example.org\nSubject: Hello Ann\n\n" + body + "\n"),
            0);
  // MailCost 1 per 1000 bytes: the fetch costs 4 of the 10.
  ProfileWriteText("ZEBOV!", "MailCost", "1", site_.Path("zeb.ini").c_str());
  // Mail, balance and price are all set before she enters, although the server has been running
  // since SetUp.
  RawLink caller(site_.port());
  ASSERT_TRUE(caller.Enter("ann", "correct horse", SiteModuleReport()).entered);

  const auto hello = caller.Exchange(80, 0, "", 80);
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_EQ(TextOf(hello[0]).size(), 12u) << "the site directory name, ABCDEFGH.IJK";
  EXPECT_FALSE(caller.Exchange(600, 0, "", 600).empty());
  const auto domain = caller.Exchange(107, 0, "", 107);
  ASSERT_EQ(domain.size(), 1u);
  EXPECT_EQ(TextOf(domain[0]), "localhost");
  const auto netId = caller.Exchange(108, 0, "", 108);
  ASSERT_EQ(netId.size(), 1u);
  EXPECT_EQ(TextOf(netId[0]), folder) << "a caller without a NetID is given zeb%05ld";

  const auto index = caller.Exchange(41, 0, "", 302);
  ASSERT_GE(index.size(), 3u);
  std::string records;
  for (const auto& p : index) {
    // The value of a 301 packet is the number of data bytes in it. Index data can be spread over
    // several packets, so the pieces are joined in order of arrival.
    if (CodeOf(p) == 301) records.append(p.begin() + 5, p.begin() + 5 + ValueOf(p));
  }
  // Exactly one record, because exactly one message was delivered.
  ASSERT_EQ(records.size(), proto::kFolderRecordSize);
  // The name field need not end in a zero byte, so the length is bounded by the field's size.
  const std::string base(records.data() + proto::kBaseNameOffset,
                         strnlen(records.data() + proto::kBaseNameOffset, proto::kBaseNameSize));
  // The message is asked for by the base name from its folder record with ".001" added.
  const auto mail = caller.Exchange(1, 0, base + ".001", 402);
  ASSERT_FALSE(mail.empty());
  EXPECT_EQ(ValueOf(mail.back()), 1) << "the fetch was not refused";
  std::string fetched;
  for (const auto& p : mail) {
    if (CodeOf(p) == 401) fetched.append(p.begin() + 5, p.begin() + 5 + ValueOf(p));
  }
  EXPECT_NE(fetched.find("Subject: Hello Ann"), std::string::npos);
  const testing::CommandResult balance = site_.Bbsd({"user", "balance", site_.dir(), "ann"});
  // 10 - 4 = 6. The message is slightly longer than 4000 bytes, and only the full thousands are
  // charged.
  EXPECT_NE(balance.out.find('6'), std::string::npos) << balance.out << balance.err;

  // A NetID change goes to the user database at once.
  const auto changed = caller.Exchange(601, 8, "ann_lee2", 601);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(ValueOf(changed[0]), 1);
  const testing::CommandResult shown = site_.Bbsd({"user", "netid", site_.dir(), "ann"});
  EXPECT_NE(shown.out.find("ann_lee2"), std::string::npos) << shown.out << shown.err;
}

// The posting becomes a job in the spool (data and execute file in spool/o,
// the command file last in spool/c), and bbsd's transport takes it away at
// once: into the other caller's folder, and back to the sender as a
// failure notice when it is for a stranger (the site's default Method is
// local).
TEST_F(BbsdServeTest, APostingLeavesTheSpoolForTheRecipientsFolderAtOnce) {
  const std::int32_t bobId = site_.AddUser("bob", "battery staple", {"--netid", "bob"});
  RawLink caller(site_.port());
  ASSERT_TRUE(caller.Enter("ann", "correct horse", SiteModuleReport()).entered);
  ASSERT_TRUE(caller.OpeningExchange());
  // Sends one complete posting: 28 opens it, 70 carries the recipient, 35 the subject, 29 the
  // text, and 30 ends it. The posting counts as accepted only if the single answer to 30 has the
  // value 1.
  const auto post = [&](const std::string& to, const std::string& subject) {
    caller.SendPacket(28);
    caller.SendPacket(70, 0, to);
    caller.SendPacket(35, 0, subject);
    caller.SendPacket(29, 0, "Hello,\r\nhow are you?\r\n");
    const auto answer = caller.Exchange(30, 0, "", 30);
    return answer.size() == 1 && ValueOf(answer[0]) == 1;
  };
  // Folders go by user id, so Bob's file carries his number even though he has a NetID.
  const auto folderOf = [&](std::int32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "uucp/usr/bbsmail/zeb%05d.fld", id);
    return site_.Path(name);
  };
  // The transport logs the hand-off, then removes the job's files.
  const auto logged = [&](const std::string& line) {
    return testing::WaitFor([&] { return site_.Log().find(line) != std::string::npos; }, 5s);
  };
  const auto spoolEmpty = [&] {
    return std::filesystem::is_empty(site_.Path("uucp/spool/o")) &&
           std::filesystem::is_empty(site_.Path("uucp/spool/c"));
  };

  ASSERT_TRUE(post("Bob <bob@localhost>", "Greetings from the BBS")) << "posted";
  ASSERT_TRUE(logged("transport: job 1: handed on to bob@localhost (local)")) << site_.Log();
  // Waited for separately, because the log line is written before the files are removed.
  EXPECT_TRUE(testing::WaitFor(spoolEmpty, 5s));
  const std::string index = testing::ReadText(folderOf(bobId));
  // One record in the index means that the posting arrived exactly once.
  ASSERT_EQ(index.size(), proto::kFolderRecordSize) << site_.Log();
  const std::string base(index.data() + proto::kBaseNameOffset,
                         strnlen(index.data() + proto::kBaseNameOffset, proto::kBaseNameSize));
  const std::string message =
      testing::ReadText(site_.Path("uucp/usr/bbsmail/mail/" + base + ".001"));
  EXPECT_NE(message.find("Subject: Greetings from the BBS"), std::string::npos) << message;
  EXPECT_NE(message.find("how are you?"), std::string::npos);

  ASSERT_TRUE(post("carl@example.net", "To a stranger"));
  ASSERT_TRUE(logged("transport: job 4: returned to ")) << site_.Log();
  EXPECT_TRUE(testing::WaitFor(spoolEmpty, 5s));
  const std::string notices = testing::ReadText(folderOf(annId_));
  // The only record in Ann's folder is the failure notice, so the earlier posting to Bob left
  // nothing there.
  ASSERT_EQ(notices.size(), proto::kFolderRecordSize) << site_.Log();
  EXPECT_NE(notices.find("Mail Delivery System  Undelivered: To a stranger"), std::string::npos);
}

TEST_F(BbsdServeTest, FramesOutOfTurnOrTooLongEndTheConnectionWithALogLine) {
  // Each case sends a single frame as raw bytes: a kind, a length in two bytes, then the body.
  // {99, 0, 0} is an empty frame of an unknown kind. {12, 0xFF, 0xFF} announces 65535 bytes and
  // sends none, so it has to be refused on its header alone.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* logged;
  } cases[] = {
      {"a packet before the login",
       link::EncodePacket(std::vector<std::uint8_t>{1, 80, 0, 0, 0, 0}), "out of turn"},
      {"an unknown kind", {99, 0, 0}, "unknown frame kind 99"},
      {"a packet frame over 250 bytes", {12, 0xFF, 0xFF}, "the limit is 250"},
      {"a login without a hello", link::Encode(link::Login{.user = "ann", .password = "x"}),
       "out of turn"},
  };
  for (const Case& c : cases) {
    // The search starts at the log's present end; two cases expect "out of turn", and the second
    // must not be satisfied by the line of the first.
    const std::size_t before = site_.Log().size();
    RawLink caller(site_.port());
    ASSERT_TRUE(caller.connected()) << c.what;
    caller.SendBytes(c.bytes);
    EXPECT_TRUE(caller.ClosedWithin(5s)) << c.what;
    // The closed connection can be seen before the line is in the log, hence the wait.
    EXPECT_TRUE(testing::WaitFor(
        [&] { return site_.Log().find(c.logged, before) != std::string::npos; }, 5s))
        << c.what << "\n"
        << site_.Log().substr(before);
  }
  // bbsd is still there for the next caller.
  RawLink caller(site_.port());
  EXPECT_TRUE(caller.Enter("ann", "correct horse").entered);
}

TEST_F(BbsdServeTest, AHandshakeThatStallsIsCutOff) {
  // The server is stopped for the change and started again, so that it runs with the new limit.
  site_.StopServing();
  site_.SetHostSetting("HandshakeTimeout", "1");
  ASSERT_TRUE(site_.Serve());
  RawLink silent(site_.port());
  ASSERT_TRUE(silent.connected());
  // The caller connects and sends nothing more. With a limit of 1 s, the 5 s allowed here leave
  // room for a slow machine.
  EXPECT_TRUE(silent.ClosedWithin(5s));
  EXPECT_NE(site_.Log().find("the handshake did not finish within 1 s"), std::string::npos);
}

TEST_F(BbsdServeTest, ADroppedLinkEndsTheServerSession) {
  {
    RawLink caller(site_.port());
    ASSERT_TRUE(caller.Enter("ann", "correct horse").entered);
    ASSERT_TRUE(caller.OpeningExchange());
  }  // the caller's end is gone without a Leave
  EXPECT_TRUE(
      testing::WaitFor([&] { return site_.Log().find("PLUGDESTROY") != std::string::npos; }, 5s))
      << site_.Log();
  // Checked without waiting, so this line must already be in the log when PLUGDESTROY appears.
  EXPECT_NE(site_.Log().find("Leaving ZEB Mail"), std::string::npos);
}

TEST_F(BbsdServeTest, ACallerWhoDoesNotReadDoesNotHoldUpTheOthers) {
  site_.AddUser("bob", "bob's password");
  char folder[16];
  std::snprintf(folder, sizeof folder, "zeb%05d", annId_);
  // 6 x 1048576 = 6291456 bytes, so the fetch leaves the server with far more to send than this
  // caller ever takes.
  const std::string big(6u << 20, 'y');
  ASSERT_EQ(site_.Deliver(folder, "Subject: a large file\n\n" + big + "\n"), 0);

  RawLink stuck(site_.port());
  ASSERT_TRUE(stuck.Enter("ann", "correct horse", SiteModuleReport()).entered);
  ASSERT_TRUE(stuck.OpeningExchange());
  const auto index = stuck.Exchange(41, 0, "", 302);
  std::string records;
  for (const auto& p : index) {
    if (CodeOf(p) == 301) records.append(p.begin() + 5, p.begin() + 5 + ValueOf(p));
  }
  ASSERT_EQ(records.size(), proto::kFolderRecordSize);
  const std::string base(records.data() + 1, strnlen(records.data() + 1, 8));
  stuck.SendPacket(1, 0, base + ".001");  // and never reads the 6 MB

  // The second caller logs in while the first still has its fetch pending. Login and opening
  // exchange together must take less than 10 s, which fails if the server waits for the stuck one.
  RawLink other(site_.port());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(other.Enter("bob", "bob's password", SiteModuleReport()).entered);
  EXPECT_TRUE(other.OpeningExchange());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(BbsdServeTest, SigtermEndsEverySessionAndExitsZero) {
  RawLink caller(site_.port());
  ASSERT_TRUE(caller.Enter("ann", "correct horse").entered);
  ASSERT_TRUE(caller.OpeningExchange());
  site_.server().Signal(SIGTERM);
  std::string leave;
  // Reads on until the server closes, since other frames may come before the Leave. The reason
  // stays empty if none arrives, and the comparison below then fails.
  for (const link::Frame& frame : caller.ReceiveUntilClosed(10s)) {
    if (frame.kind == link::FrameKind::Leave) leave = link::DecodeLeave(frame.body)->reason;
  }
  EXPECT_EQ(leave, "The site is shutting down.");
  EXPECT_EQ(site_.server().Wait(10s), 0);
  // Read only after the process has ended, so the log is complete and needs no waiting.
  const std::string log = site_.Log();
  EXPECT_NE(log.find("PLUGDESTROY"), std::string::npos) << log;
  EXPECT_NE(log.find("bbsd serve: stopped"), std::string::npos) << log;
}

}  // namespace
}  // namespace zeb
