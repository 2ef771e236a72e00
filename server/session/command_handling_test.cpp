// The server's side of the opening exchange and of the simple commands,
// through the built zebserv.dll: every answer packet for packet, and the
// three ways the NetID register is made ready (present, extended, rebuilt
// over the host's user list), also while another session rebuilds it, and
// the user ids past the register's reach.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "proto/commands.h"
#include "proto/netid_record.h"
#include "tests/support/server_site.h"

namespace zeb::server {
namespace {

using proto::Code;
using proto::Command;
using zeb::testing::Codes;
using zeb::testing::QueryTiming;
using zeb::testing::SentPacket;
using zeb::testing::ServerSite;

// Keeps the file's size beside the decoded records, so that a stray part of a record at the end
// shows up in bytes although records leaves it out.
struct Register {
  std::vector<proto::NetIdRecord> records;
  std::size_t bytes = 0;
};

// Decodes whole records only: the loop stops when fewer than kNetIdRecordSize bytes are left. The
// bound is written as a sum because bytes.size() - kNetIdRecordSize would wrap round to a huge
// number for an empty file.
Register ReadRegister(const std::string& path) {
  const std::vector<std::uint8_t> bytes = zeb::testing::ReadBytes(path);
  Register result{.bytes = bytes.size()};
  for (std::size_t at = 0; at + proto::kNetIdRecordSize <= bytes.size();
       at += proto::kNetIdRecordSize) {
    result.records.push_back(proto::DecodeNetIdRecord(
        std::span<const std::uint8_t, proto::kNetIdRecordSize>(bytes.data() + at,
                                                               proto::kNetIdRecordSize)));
  }
  return result;
}

// Counts the packets with one code, for answers in which a run of ticks comes before the final
// Register.
std::size_t CountOf(const std::vector<SentPacket>& packets, Command code) {
  std::size_t n = 0;
  for (const SentPacket& p : packets) n += p.code() == Code(code) ? 1 : 0;
  return n;
}

// The test framework builds a new fixture for each test, so each starts with a site of its own.
// Cases looped inside one test share site_ and have to reset what they change.
class CommandHandlingTest : public ::testing::Test {
 protected:
  std::string RegisterPath() const { return site_.Path("netid.dat"); }
  // For commands that must get exactly one answer. The check is not fatal, so an empty list yields
  // a default packet instead of a call to front() on an empty vector; the test then goes on and
  // reports its other mismatches too.
  SentPacket Only(const std::vector<SentPacket>& packets) {
    EXPECT_EQ(packets.size(), 1u);
    return packets.empty() ? SentPacket{} : packets.front();
  }

  ServerSite site_;
};

TEST_F(CommandHandlingTest, OpeningExchangeWithTheRegisterPresent) {
  // A thousand records reach id 42, so Register is answered at once below, with neither an
  // extension nor a rebuild.
  site_.WriteRegister(1000);
  const std::uint32_t s = site_.Start(42);

  const SentPacket hello = Only(site_.Send(s, Code(Command::Hello)));
  EXPECT_EQ(hello.code(), Code(Command::Hello));
  EXPECT_EQ(hello.value(), 1) << "attachments allowed";
  EXPECT_EQ(hello.text(), "ABCDEFGH.IJK");
  EXPECT_EQ(hello.length(), 6u + 12u);

  const SentPacket reg = Only(site_.Send(s, Code(Command::Register)));
  // The code follows the marker low byte first: 0x58, 0x02 is 0x0258, that is 600. This answer has
  // no value field, which makes it 3 bytes long where an empty packet with a value has 6.
  EXPECT_EQ(reg.bytes, (std::vector<std::uint8_t>{1, 0x58, 0x02})) << "marker and code only";

  const SentPacket domain = Only(site_.Send(s, Code(Command::Domain)));
  EXPECT_EQ(domain.text(), "mybbs.example");
  // For Domain the value is the text's length, 13 characters, and the whole packet is the 6 bytes
  // of header plus those 13. Hello differs: its value is the attachment flag.
  EXPECT_EQ(domain.value(), 13);
  EXPECT_EQ(domain.length(), 19u);

  // The user has no NetID yet, so asking for it is what creates the default. The checks that
  // follow look for it in three places: with the host, in the register record at index 42 and in
  // the log, where the old name is empty and leaves two spaces between "from" and "to".
  const SentPacket netId = Only(site_.Send(s, Code(Command::NetId)));
  EXPECT_EQ(netId.text(), "zeb00042");
  EXPECT_EQ(netId.value(), 8);
  EXPECT_EQ(site_.host().User(42)->netId, "zeb00042") << "the default is stored with the host";
  EXPECT_STREQ(ReadRegister(RegisterPath()).records[42].netId, "zeb00042");
  EXPECT_EQ(zeb::testing::ReadText(site_.Path("netid.log")),
            "First Last (Tavrin ID = 42) changed NetId from  to zeb00042\r\n");

  const SentPacket coSysop = Only(site_.Send(s, Code(Command::CoSysop)));
  EXPECT_EQ(coSysop.value(), 0);
  EXPECT_EQ(coSysop.length(), 6u);
  // The flag is asked of the host at each CoSysop command, so a change in the middle of a session
  // shows in the next answer.
  site_.host().User(42)->flags.insert("cosysop");
  EXPECT_EQ(Only(site_.Send(s, Code(Command::CoSysop))).value(), 1);

  // The folder name is formed from the caller's user id, not from the NetID. Here both read
  // "zeb00042" because the NetID is still the default.
  const SentPacket folder = Only(site_.Send(s, Code(Command::FolderName)));
  EXPECT_EQ(folder.text(), "zeb00042");
  EXPECT_EQ(folder.value(), 8);

  EXPECT_TRUE(site_.Send(s, Code(Command::Ready)).empty());
  // State 11 is the running state, to which a session also returns after a rebuild or a wait.
  EXPECT_EQ(site_.host().State(s), 11);
}

TEST_F(CommandHandlingTest, SiteDirectoryNameComesFromTheSiteCode) {
  // A site code of eight characters has nothing to put after the dot, yet the dot stays in the
  // name.
  site_.host().SetSiteCode("ABCDEFGH");
  const std::uint32_t s = site_.Start(1);
  EXPECT_EQ(Only(site_.Send(s, Code(Command::Hello))).text(), "ABCDEFGH.");
}

TEST_F(CommandHandlingTest, HelloSaysWhenAttachmentsAreNotAllowed) {
  site_.SetSetting("Attachment", "no");
  const std::uint32_t s = site_.Start(1);
  EXPECT_EQ(Only(site_.Send(s, Code(Command::Hello))).value(), 0);
}

TEST_F(CommandHandlingTest, ExitIsEchoedAndUnknownCodesAreIgnored) {
  const std::uint32_t s = site_.Start(1);
  const SentPacket exit = Only(site_.Send(s, Code(Command::Exit)));
  EXPECT_EQ(exit.code(), Code(Command::Exit));
  EXPECT_EQ(exit.length(), 6u);
  EXPECT_EQ(site_.host().State(s), 11) << "the session goes on";
  // These codes fall through to the default branch of Dispatch, whatever value and text come with
  // them. 0 and 65535 are the ends of the 16-bit range.
  for (const std::uint16_t code : {0, 2, 31, 999, 815, 65535}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(site_.Send(s, code, 7, "text").empty());
  }
  // A packet cut short of its header is no command at all.
  const std::vector<std::uint8_t> cut = {1, 0x50};
  // Handed to the host directly, since Send builds a packet with a full header. These two bytes
  // are the marker and half a code.
  site_.host().Command(s, cut);
  EXPECT_TRUE(site_.host().TakePackets(s).empty());
}

TEST_F(CommandHandlingTest, RegisterIsExtendedToReachTheCaller) {
  struct Case {
    std::int32_t userId;
    std::size_t ticks;
    std::size_t records;
  };
  // A register of 1000 records holds ids 0 to 999, so 999 needs nothing. It grows by whole
  // thousands with one tick for each new record: id 1000 takes one thousand more, and id 3500
  // takes three, since 3000 records would end at id 2999.
  const Case cases[] = {{999, 0, 1000}, {1000, 1000, 2000}, {3500, 3000, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userId);
    // Puts the register back to 1000 records for each case. Without this, id 3500 would start from
    // the 2000 records left by the case before and produce 2000 ticks, not 3000.
    site_.WriteRegister(1000);
    const std::uint32_t s = site_.Start(c.userId);
    const std::vector<SentPacket> answer = site_.Send(s, Code(Command::Register));
    // Fatal, because answer.back() below needs at least one packet.
    ASSERT_EQ(answer.size(), c.ticks + 1);
    EXPECT_EQ(CountOf(answer, Command::ExtendTick), c.ticks);
    EXPECT_EQ(answer.back().length(), 3u);
    EXPECT_EQ(answer.back().code(), Code(Command::Register));
    const Register reg = ReadRegister(RegisterPath());
    EXPECT_EQ(reg.bytes, c.records * proto::kNetIdRecordSize);
    // Each record must carry its own index as the user id, the added ones as well as the old ones.
    for (std::size_t k = 0; k < reg.records.size(); ++k) {
      ASSERT_EQ(reg.records[k].userId, static_cast<std::int32_t>(k));
    }
  }
}

TEST_F(CommandHandlingTest, MissingRegisterIsRebuiltOverTheHostsUsers) {
  // The host may deliver a query's result while the query call is still running or only before the
  // next step. The rebuild has to give the same packets, queries and file either way.
  for (const QueryTiming timing : {QueryTiming::DuringCall, QueryTiming::BeforeNextProcess}) {
    SCOPED_TRACE(timing == QueryTiming::DuringCall ? "during the call" : "before the next step");
    // A site of its own for each timing, so that the second round again finds no register and an
    // empty list of queries.
    ServerSite site;
    site.host().SetQueryTiming(timing);
    site.host().AddUser({.id = 0, .netId = "alice"});
    site.host().AddUser({.id = 5, .netId = "Bob"});
    // Starting the session also makes user 1 known to the host, so the user list holds the ids 0,
    // 1 and 5.
    const std::uint32_t s = site.Start(1);

    EXPECT_TRUE(site.Send(s, Code(Command::Register)).empty()) << "no answer while it rebuilds";
    // State 113 is the one in which the next step sends the query for the user list.
    EXPECT_EQ(site.host().State(s), 113);
    const std::vector<SentPacket> walk = site.RunSteps(s);
    EXPECT_EQ(site.host().State(s), 11);

    // Six ticks for ids 0 to 5, with the gaps 2, 3 and 4 counted too, then the Register answer
    // that was held back.
    ASSERT_EQ(walk.size(), 7u);
    for (std::uint16_t id = 0; id < 6; ++id) {
      EXPECT_EQ(walk[id].code(), Code(Command::RebuildTick));
      EXPECT_EQ(walk[id].value(), id);
      EXPECT_EQ(walk[id].length(), 6u);
    }
    EXPECT_EQ(walk[6].bytes, (std::vector<std::uint8_t>{1, 0x58, 0x02}));

    std::vector<std::string> asked;
    for (const auto& q : site.host().queries()) asked.push_back(q.fields + " " + q.condition);
    // The first query has no condition and fetches the ids; after it comes one query for each
    // listed id. Nothing is asked about 2, 3 and 4, whose records are written with an empty NetID.
    EXPECT_EQ(asked, (std::vector<std::string>{"id ", "id,localnet id==0", "id,localnet id==1",
                                               "id,localnet id==5"}));
    const Register reg = ReadRegister(site.Path("netid.dat"));
    ASSERT_EQ(reg.records.size(), 6u);
    // User 1 stays empty as well: a rebuild copies the names the host has and makes up no default.
    const char* expected[] = {"alice", "", "", "", "", "Bob"};
    for (std::int32_t k = 0; k < 6; ++k) {
      EXPECT_EQ(reg.records[k].userId, k);
      EXPECT_STREQ(reg.records[k].netId, expected[k]);
    }
  }
}

TEST_F(CommandHandlingTest, RebuildOverAnEmptyUserListWritesOneRecord) {
  const std::uint32_t s = site_.Start(0);
  // Has to follow Start, which adds the caller to the host's users. With nobody left the walk
  // still covers id 0, so the file is never empty.
  site_.host().RemoveUser(0);
  site_.Send(s, Code(Command::Register));
  const std::vector<SentPacket> walk = site_.RunSteps(s);
  EXPECT_EQ(Codes(walk), (std::vector<std::uint16_t>{Code(Command::RebuildTick),
                                                    Code(Command::Register)}));
  EXPECT_EQ(ReadRegister(RegisterPath()).bytes, proto::kNetIdRecordSize);
}

TEST_F(CommandHandlingTest, RebuildTickCarriesTheLowSixteenBitsOfTheId) {
  site_.host().AddUser({.id = 70000});
  const std::uint32_t s = site_.Start(0);
  site_.Send(s, Code(Command::Register));
  const std::vector<SentPacket> walk = site_.RunSteps(s);
  // 70001 ticks for ids 0 to 70000, and the Register answer.
  ASSERT_EQ(walk.size(), 70002u);
  // The value field has 16 bits, so the tick for id 70000 carries 70000 - 65536 = 4464.
  EXPECT_EQ(walk[70000].value(), 70000 & 0xFFFF);
  // One query for the user list and one each for ids 0 and 70000.
  EXPECT_EQ(site_.host().queries().size(), 3u) << "only listed users are asked for";
  EXPECT_EQ(ReadRegister(RegisterPath()).records.size(), 70001u);
}

TEST_F(CommandHandlingTest, OtherSessionsWaitWhileTheRegisterIsRebuilt) {
  site_.host().AddUser({.id = 5, .netId = "eve"});
  const std::uint32_t rebuilding = site_.Start(1);
  const std::uint32_t waiting = site_.Start(5);
  site_.Send(rebuilding, Code(Command::Register));
  site_.host().Process(rebuilding);  // the user list (ids 1 and 5) has arrived
  // These two start after the list has arrived, so 1200 and 3 are not part of it and the rebuilt
  // register ends at id 5 with six records.
  const std::uint32_t beyond = site_.Start(1200);
  const std::uint32_t settled = site_.Start(3);
  EXPECT_TRUE(site_.Send(waiting, Code(Command::Register)).empty());
  EXPECT_TRUE(site_.Send(beyond, Code(Command::Register)).empty());
  EXPECT_EQ(site_.host().Process(waiting), 0);
  EXPECT_TRUE(site_.host().TakePackets(waiting).empty()) << "still waiting";
  // This session never asked for the register, but it is refused all the same: the rebuild holds
  // up changes from other sessions too.
  EXPECT_EQ(Only(site_.Send(settled, Code(Command::ChangeNetId), 4, "carl")).value(), 0)
      << "the register cannot change while it is rebuilt";

  const std::vector<SentPacket> walk = site_.RunSteps(rebuilding);
  EXPECT_EQ(walk.back().code(), Code(Command::Register));

  // Id 5 lies within the rebuilt register, so the wait ends with the bare answer and no ticks.
  EXPECT_EQ(Codes(site_.RunSteps(waiting)), std::vector<std::uint16_t>{Code(Command::Register)});
  const std::vector<SentPacket> extended = site_.RunSteps(beyond);
  // From six records the first thousand gives 1006, which ends at id 1005; the second gives 2006,
  // which covers 1200.
  EXPECT_EQ(CountOf(extended, Command::ExtendTick), 2000u)
      << "id 1200 lies past the six records and the first thousand more";
  EXPECT_EQ(extended.back().code(), Code(Command::Register));
  EXPECT_EQ(site_.host().State(waiting), 11);
  EXPECT_STREQ(ReadRegister(RegisterPath()).records[5].netId, "eve");
}

TEST_F(CommandHandlingTest, AnAbandonedRebuildLeavesNoHalfRegister) {
  const std::uint32_t first = site_.Start(1);
  site_.Send(first, Code(Command::Register));
  site_.host().Process(first);
  site_.host().Process(first);  // one id written
  // The session ends in the middle of its walk. A partial file left under the register's name
  // would pass for a finished register at the next check.
  site_.host().Destroy(first);
  EXPECT_FALSE(zeb::testing::Exists(RegisterPath()));

  const std::uint32_t next = site_.Start(1);
  // Silence is the proof of a rebuild here: a register that is present, or only too short, is
  // answered within the call.
  EXPECT_TRUE(site_.Send(next, Code(Command::Register)).empty()) << "the next caller rebuilds";
  EXPECT_EQ(site_.RunSteps(next).back().code(), Code(Command::Register));
  EXPECT_EQ(ReadRegister(RegisterPath()).records.size(), 2u);
}

}  // namespace
}  // namespace zeb::server

namespace zeb::server {
namespace {

TEST_F(CommandHandlingTest, ARepeatedRegisterDuringTheRebuildIsAnsweredOnceAtItsEnd) {
  const std::uint32_t s = site_.Start(1);
  EXPECT_TRUE(site_.Send(s, Code(Command::Register)).empty());
  site_.host().Process(s);
  // The session is already in the walk, so Dispatch drops the second Register instead of checking
  // the register again. The one answer at the end serves both requests.
  EXPECT_TRUE(site_.Send(s, Code(Command::Register)).empty());
  const std::vector<SentPacket> walk = site_.RunSteps(s);
  EXPECT_EQ(CountOf(walk, Command::Register), 1u);
  EXPECT_EQ(site_.host().State(s), 11);
  EXPECT_EQ(ReadRegister(RegisterPath()).records.size(), 2u);
}

}  // namespace
}  // namespace zeb::server

namespace zeb::server {
namespace {

// Matches part of a line, so a test can name just the words it depends on.
bool LogHas(const std::vector<std::string>& log, const std::string& part) {
  for (const std::string& line : log) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST_F(CommandHandlingTest, RebuildLeavesOutIdsTheRegisterCannotHold) {
  // 82595523 is the last id whose record ends below 2^31 bytes.
  for (const std::int32_t id : {-4, 0, 3, 82595524, 100000000, 2147483647}) {
    site_.host().AddUser({.id = id, .netId = "u" + std::to_string(id < 0 ? 0 : id % 1000)});
  }
  const std::uint32_t s = site_.Start(1);
  site_.Send(s, Code(Command::Register));
  const std::vector<SentPacket> walk = site_.RunSteps(s);
  // Ids 0 and 3 from the list and the caller's 1 are left, so the walk ends at 3. The large ids do
  // not stretch it.
  EXPECT_EQ(CountOf(walk, Command::RebuildTick), 4u) << "ids 0 to 3";
  EXPECT_EQ(walk.back().code(), Code(Command::Register));
  const Register reg = ReadRegister(RegisterPath());
  ASSERT_EQ(reg.records.size(), 4u);
  EXPECT_STREQ(reg.records[3].netId, "u3");
  EXPECT_TRUE(LogHas(site_.host().log(),
                     "netid.dat: 4 user id(s) the register cannot hold (the first: -4; it holds "
                     "ids 0 to 82595523) are left out of the rebuild"));
}

TEST_F(CommandHandlingTest, RegisterIsNotExtendedPastItsReach) {
  site_.WriteRegister(1000);
  // Taken before the command, to show that not a byte of the file changes.
  const std::vector<std::uint8_t> before = zeb::testing::ReadBytes(RegisterPath());
  const std::uint32_t s = site_.Start(100000000);
  const std::vector<SentPacket> answer = site_.Send(s, Code(Command::Register));
  // The session is answered even though its own id gets no record, so the terminal is not left
  // waiting.
  ASSERT_EQ(answer.size(), 1u) << "no ExtendTick";
  EXPECT_EQ(answer.back().code(), Code(Command::Register));
  EXPECT_EQ(zeb::testing::ReadBytes(RegisterPath()), before);
  EXPECT_TRUE(LogHas(site_.host().log(), "netid.dat: user id 100000000 lies past the register's"));
}

#if !defined(__SANITIZE_ADDRESS__)
// The id table holds the host's ids, not one entry per id up to the highest.
TEST_F(CommandHandlingTest, RebuildsIdTableFollowsTheHostsUsers) {
  site_.host().AddUser({.id = 0});
  // Just inside the register's reach, so the id is kept. A table with even one byte for each id up
  // to it would take 80 million bytes, far above the limit of 1 MiB checked below.
  site_.host().AddUser({.id = 80000000});
  const std::uint32_t s = site_.Start(0);
  site_.Send(s, Code(Command::Register));
  // Both figures are needed: uordblks counts what is in use inside the heap, hblkhd the large
  // blocks that malloc maps separately. The two readings enclose only the step in which the list
  // arrives.
  const struct mallinfo2 before = mallinfo2();
  site_.host().Process(s);  // the user list arrives
  const struct mallinfo2 after = mallinfo2();
  EXPECT_EQ(site_.host().State(s), 108);
  EXPECT_LT(after.uordblks + after.hblkhd, before.uordblks + before.hblkhd + (1u << 20));
  // The walk is not run, as it would write 80000001 records.
  site_.host().Destroy(s);
  EXPECT_FALSE(zeb::testing::Exists(RegisterPath()));
}
#endif

}  // namespace
}  // namespace zeb::server
