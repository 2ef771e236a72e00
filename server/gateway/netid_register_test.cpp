// The NetID register through the built zebserv.dll: the caller's record
// follows the host's NetID without regard to case, a change is refused for
// an unacceptable or too long name and for one any record holds, a caller
// without NetID gets the default one, every change is logged byte for byte,
// a register or log that cannot be opened makes the operation refuse, a
// rebuilt register appears only whole, a busy register is waited for, and a
// NetID the register could not settle is settled later.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "proto/commands.h"
#include "proto/netid_outcome.h"
#include "proto/netid_record.h"
#include "server/gateway/netid_register.h"
#include "tests/support/server_site.h"

namespace zeb::server {
namespace {

using proto::Code;
using proto::Command;
using zeb::testing::Exists;
using zeb::testing::MakeDirs;
using zeb::testing::ReadBytes;
using zeb::testing::ReadText;
using zeb::testing::SentPacket;
using zeb::testing::ServerSite;
using zeb::testing::WriteBytes;


// A register of `count` records; the ids in `holders` hold those NetIDs.

std::string RecordNetId(const std::string& path, std::int32_t userId) {
  // Reads the whole register afresh at each call, so a check sees what the file holds now and not
  // what a session remembers.
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  // A record's place is its user id: id 7 begins at byte 7 * kNetIdRecordSize, with ids 0 to 6 in
  // front of it.
  const std::size_t at = static_cast<std::size_t>(userId) * proto::kNetIdRecordSize;
  // Without this a register too short for the id would be read past its end; the marker text
  // cannot be taken for an empty NetID, which is a legal record.
  if (bytes.size() < at + proto::kNetIdRecordSize) return "<no record>";
  const proto::NetIdRecord record =
      proto::DecodeNetIdRecord(std::span<const std::uint8_t, proto::kNetIdRecordSize>(
          bytes.data() + at, proto::kNetIdRecordSize));
  // The record also carries its own id, so one written into the wrong place fails here even if its
  // NetID happens to match.
  EXPECT_EQ(record.userId, userId);
  return record.netId;
}

class NetIdRegisterTest : public ::testing::Test {
 protected:
  ~NetIdRegisterTest() override {
    // The destructor's body runs before the members go, so site_ still has its host while the
    // sessions end.
    for (const std::uint32_t s : sessions_) site_.host().Destroy(s);
  }

  // Adds the user to the host before the session starts, so a test calls this once for an id and
  // takes a new id for another case.
  std::uint32_t Start(std::int32_t userId, std::string hostNetId, std::string firstName = "Ann") {
    site_.host().AddUser({.id = userId,
                          .firstName = std::move(firstName),
                          .lastName = "Lee",
                          .netId = std::move(hostNetId)});
    const std::uint32_t s = site_.Start(userId);
    sessions_.push_back(s);
    return s;
  }

  SentPacket Only(const std::vector<SentPacket>& packets) {
    EXPECT_EQ(packets.size(), 1u);
    return packets.empty() ? SentPacket{} : packets.front();
  }
  SentPacket NetId(std::uint32_t s) { return Only(site_.Send(s, Code(Command::NetId))); }
  // The answer's value: 1 with an empty text, or 0 with the rule's name
  // (proto/netid_outcome.h), kept for Refusal().
  std::uint16_t Change(std::uint32_t s, const std::string& name) {
    const SentPacket answer = Only(
        site_.Send(s, Code(Command::ChangeNetId), static_cast<std::uint16_t>(name.size()), name));
    EXPECT_EQ(answer.code(), Code(Command::ChangeNetId));
    lastRefusal_ = answer.text();
    if (answer.value() != 0) {
      EXPECT_EQ(answer.length(), 6u);
    } else {
      EXPECT_TRUE(proto::NetIdRefusalNamed(answer.text()).has_value()) << answer.text();
      EXPECT_EQ(answer.length(), 6u + answer.text().size());
    }
    return answer.value();
  }
  // The rule the last refused change broke, by its name.
  const std::string& Refusal() const { return lastRefusal_; }

  std::string RegisterPath() const { return site_.Path("netid.dat"); }
  std::string TemporaryPath() const { return site_.Path("netid.dat.new"); }
  std::string LogPath() const { return site_.Path("netid.log"); }
  // The id must be one the host knows, as the result of User is dereferenced.
  std::string HostNetId(std::int32_t userId) { return site_.host().User(userId)->netId; }

  ServerSite site_;
  std::vector<std::uint32_t> sessions_;
  std::string lastRefusal_;
};

TEST_F(NetIdRegisterTest, RecordFollowsTheHostWithoutRegardToCase) {
  struct Case {
    const char* registerHolds;
    const char* expected;
  };
  // A record that differs from the host's "Bob" just in case stays as it is, so BOB is kept; an
  // empty or different one is replaced by the host's spelling.
  const Case cases[] = {{"bob", "bob"}, {"BOB", "BOB"}, {"", "Bob"}, {"alice", "Bob"}};
  std::int32_t userId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("the register holds \"") + c.registerHolds + "\"");
    site_.WriteRegister(20, {{userId, c.registerHolds}});
    const std::vector<std::uint8_t> before = ReadBytes(RegisterPath());
    const std::uint32_t s = Start(userId, "Bob");

    const SentPacket answer = NetId(s);
    EXPECT_EQ(answer.text(), "Bob") << "the host is the authority";
    EXPECT_EQ(answer.value(), 3);
    EXPECT_EQ(RecordNetId(RegisterPath(), userId), c.expected);
    // The bytes can be compared for "bob" and "BOB" alone; in the other two cases the record must
    // change.
    if (std::string(c.expected) == c.registerHolds) {
      EXPECT_EQ(ReadBytes(RegisterPath()), before) << "not rewritten";
    }
    EXPECT_FALSE(Exists(LogPath())) << "bringing the record in line is not logged";
    // The next case needs a user not yet added to the host; ids 10 to 13 all lie within the 20
    // records.
    ++userId;
  }
}

TEST_F(NetIdRegisterTest, ChangeIsRefusedForUnacceptableOrTakenNames) {
  struct Case {
    const char* name;
    const char* rule;  // the refusal's name in the answer
  };
  const Case cases[] = {
      {"bob", "taken"},                       // record 3 holds BOB
      {"CARL", "same"},                       // the caller's own record holds carl
      {"john.smith", "characters"},           //
      {"j\xC3\xB6hn", "characters"},          // jöhn in UTF-8
      {"j\xF6hn", "characters"},              // jöhn in the Windows code page
      {"john smith", "characters"},           //
      {"ann\r\nlee", "characters"},           //
      {"", "empty"},                          //
      {"abcdefghijklmnopqrstu", "too-long"},  // 21 characters
      {"12345", "another-address"},           // a user id
      {"zeb00003", "another-address"},        // another caller's folder name
  };
  site_.WriteRegister(20, {{3, "BOB"}, {7, "carl"}});
  const std::uint32_t s = Start(7, "carl");
  const std::vector<std::uint8_t> before = ReadBytes(RegisterPath());
  for (const Case& c : cases) {
    const std::string name = c.name;
    SCOPED_TRACE("ChangeNetId \"" + name + "\"");
    EXPECT_EQ(Change(s, name), 0);
    EXPECT_EQ(Refusal(), c.rule);
    EXPECT_EQ(ReadBytes(RegisterPath()), before);
    EXPECT_EQ(HostNetId(7), "carl");
    EXPECT_FALSE(Exists(LogPath()));
  }
  EXPECT_EQ(NetId(s).text(), "carl");
}

TEST_F(NetIdRegisterTest, AcceptedChangeIsRecordedEverywhereAndLogged) {
  site_.WriteRegister(20, {{3, "BOB"}, {7, "carl"}});
  const std::uint32_t s = Start(7, "carl");

  // The name has letters, '_', a digit and '-', so each kind of acceptable character passes once.
  EXPECT_EQ(Change(s, "john_smith-2"), 1);
  EXPECT_EQ(RecordNetId(RegisterPath(), 7), "john_smith-2");
  EXPECT_EQ(HostNetId(7), "john_smith-2");
  EXPECT_EQ(NetId(s).text(), "john_smith-2");
  EXPECT_EQ(Change(s, "abcdefghijklmnopqrst"), 1) << "20 characters fit";
  EXPECT_EQ(RecordNetId(RegisterPath(), 7), "abcdefghijklmnopqrst");
  // A neighbour's record must come through both writes unharmed.
  EXPECT_EQ(RecordNetId(RegisterPath(), 3), "BOB");
  // The second line's "from" is the first line's "to": the log is appended to, and the old name is
  // the one recorded by the change before.
  EXPECT_EQ(ReadText(LogPath()),
            "Ann Lee (Tavrin ID = 7) changed NetId from carl to john_smith-2\r\n"
            "Ann Lee (Tavrin ID = 7) changed NetId from john_smith-2 to abcdefghijklmnopqrst\r\n");
}

TEST_F(NetIdRegisterTest, LogLineTakesNamesOfAtMostFortyNineCharacters) {
  site_.WriteRegister(20);
  // Sixty characters are cut to 49 in the log line, while the last name after them is still
  // written whole.
  const std::string longName(60, 'x');
  // The host says "old" but the register's record is empty. The logged "from" is blank, so the old
  // name in the log comes from the register and not from the host.
  const std::uint32_t s = Start(12, "old", longName);
  EXPECT_EQ(Change(s, "new"), 1);
  EXPECT_EQ(ReadText(LogPath()),
            std::string(49, 'x') + " Lee (Tavrin ID = 12) changed NetId from  to new\r\n")
      << "the record held no NetID, so \"from\" and \"to\" have two blanks between them";
}

// A UTF-8 name (as bbsd stores what the sysop typed) is cut on a character.
TEST_F(NetIdRegisterTest, LogLineCutsAUtf8NameOnACharacter) {
  site_.WriteRegister(20);
  std::string greek;
  for (int i = 0; i < 30; ++i) greek += "\xCE\xA9";  // 60 bytes
  const std::uint32_t s = Start(12, "old", greek);
  EXPECT_EQ(Change(s, "new"), 1);
  EXPECT_EQ(ReadText(LogPath()),
            greek.substr(0, 48) + " Lee (Tavrin ID = 12) changed NetId from  to new\r\n");
}

TEST_F(NetIdRegisterTest, CallerWithoutNetIdGetsTheDefault) {
  struct Case {
    std::int32_t userId;
    const char* netId;
  };
  // Five digits are a minimum width: 7 is padded to 00007, while 123456 keeps its six digits.
  const Case cases[] = {{7, "zeb00007"}, {123456, "zeb123456"}};
  // One record more than the highest id, since ids count from 0: 123456 is the last record.
  site_.WriteRegister(123457);
  std::string expectedLog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userId);
    const std::uint32_t s = Start(c.userId, "");
    const SentPacket answer = NetId(s);
    EXPECT_EQ(answer.text(), c.netId);
    EXPECT_EQ(answer.value(), std::string(c.netId).size());
    EXPECT_EQ(HostNetId(c.userId), c.netId);
    EXPECT_EQ(RecordNetId(RegisterPath(), c.userId), c.netId);
    // Collects the lines of both rounds, because the second caller's default is appended after the
    // first's.
    expectedLog += "Ann Lee (Tavrin ID = " + std::to_string(c.userId) +
                   ") changed NetId from  to " + c.netId + "\r\n";
    EXPECT_EQ(ReadText(LogPath()), expectedLog);
  }
}

TEST_F(NetIdRegisterTest, DefaultHeldByAnotherRecordGivesAnEmptyAnswer) {
  // Holds user 7's default in capitals, so the clash is found just when case is disregarded.
  site_.WriteRegister(20, {{3, "ZEB00007"}});
  const std::uint32_t s = Start(7, "");
  const SentPacket answer = NetId(s);
  EXPECT_EQ(answer.code(), Code(Command::NetId));
  EXPECT_EQ(answer.text(), "");
  EXPECT_EQ(answer.value(), 0);
  // Six bytes with no text: the caller does get an answer, but one without a name.
  EXPECT_EQ(answer.length(), 6u);
  EXPECT_EQ(HostNetId(7), "");
  EXPECT_EQ(RecordNetId(RegisterPath(), 7), "");
  EXPECT_FALSE(Exists(LogPath()));
}

TEST_F(NetIdRegisterTest, LogThatCannotBeOpenedRefusesTheChange) {
  site_.WriteRegister(20, {{7, "carl"}});
  MakeDirs(LogPath());  // a directory where the log belongs
  const std::vector<std::uint8_t> before = ReadBytes(RegisterPath());
  const std::uint32_t s = Start(7, "carl");
  EXPECT_EQ(Change(s, "dave"), 0);
  EXPECT_EQ(Refusal(), "failed");
  EXPECT_EQ(ReadBytes(RegisterPath()), before);
  EXPECT_EQ(HostNetId(7), "carl");

  const std::uint32_t fresh = Start(8, "");
  EXPECT_EQ(NetId(fresh).text(), "") << "no default without its log line";
  EXPECT_EQ(ReadBytes(RegisterPath()), before);
}

TEST_F(NetIdRegisterTest, RegisterThatCannotBeOpenedRefusesTheChange) {
  MakeDirs(RegisterPath());  // a directory where the register belongs
  const std::uint32_t s = Start(7, "carl");
  const SentPacket reg = Only(site_.Send(s, Code(Command::Register)));
  EXPECT_EQ(reg.length(), 3u) << "the opening goes on";
  const std::vector<std::string>& log = site_.host().log();
  EXPECT_NE(std::find(log.begin(), log.end(), "netid.dat: could not open the register"), log.end());
  EXPECT_EQ(NetId(s).text(), "carl");
  EXPECT_EQ(Change(s, "dave"), 0);
  EXPECT_EQ(Refusal(), "failed");
  EXPECT_EQ(HostNetId(7), "carl");
  EXPECT_FALSE(Exists(LogPath()));

  const std::uint32_t fresh = Start(8, "");
  EXPECT_EQ(NetId(fresh).text(), "");
  EXPECT_EQ(HostNetId(8), "");
}

TEST_F(NetIdRegisterTest, RegisterDoesNotChangeWhileItIsRebuilt) {
  site_.host().AddUser({.id = 2, .netId = "eve"});
  const std::uint32_t rebuilding = Start(1, "");
  site_.Send(rebuilding, Code(Command::Register));
  site_.host().Process(rebuilding);  // the user list has arrived
  site_.host().Process(rebuilding);  // record 0 is written
  const std::uint32_t other = Start(5, "");

  EXPECT_EQ(Change(other, "frank"), 0);
  EXPECT_EQ(Refusal(), "busy") << "asking again later may succeed";
  EXPECT_EQ(NetId(other).text(), "") << "the default cannot be recorded either";
  EXPECT_EQ(HostNetId(5), "");

  site_.RunSteps(rebuilding);
  const std::vector<SentPacket> extended = site_.Send(other, Code(Command::Register));
  ASSERT_FALSE(extended.empty());
  EXPECT_EQ(extended.back().length(), 3u) << "ready once the rebuild has ended";
  EXPECT_EQ(Change(other, "frank"), 1);
  EXPECT_EQ(RecordNetId(RegisterPath(), 5), "frank");
  EXPECT_EQ(RecordNetId(RegisterPath(), 2), "eve");
}

TEST_F(NetIdRegisterTest, RegisterIsMadeWhereTheKernelCannotRenameWithoutReplacing) {
  site_.host().AddUser({.id = 0, .netId = "sysop"});
  const std::uint32_t s = Start(1, "ann");
  // In a child where renameat2 fails as on NFS: bit 1, no register; bit 2,
  // no answer once it is rebuilt; bit 4, the records are not the host's.
  const int failed = zeb::testing::WithRenameat2Failing([&] {
    site_.Send(s, Code(Command::Register));
    const std::vector<SentPacket> rebuilt = site_.RunSteps(s);
    // The checks come back from the child as one sum: 0 means all held, 6 would mean no answer (2)
    // and wrong records (4) with the register in place.
    return (Exists(RegisterPath()) ? 0 : 1) |
           (!rebuilt.empty() && rebuilt.back().code() == Code(Command::Register) ? 0 : 2) |
           (RecordNetId(RegisterPath(), 0) == "sysop" && RecordNetId(RegisterPath(), 1) == "ann"
                ? 0
                : 4);
  });
  EXPECT_EQ(failed, 0);
}

TEST_F(NetIdRegisterTest, RebuildAbandonedBeforeTheUserListArrivesLeavesNoRegister) {
  // Holds the user list back, so the session can be ended between asking for it and receiving it.
  site_.host().SetQueryTiming(zeb::testing::QueryTiming::BeforeNextProcess);
  const std::uint32_t s = Start(1, "");
  site_.Send(s, Code(Command::Register));
  site_.host().Process(s);  // asks for the list, which has not arrived
  // Proves that the rebuild had begun; otherwise the last check, that the temporary is gone, would
  // pass with nothing to remove.
  ASSERT_TRUE(Exists(TemporaryPath()));
  EXPECT_FALSE(Exists(RegisterPath()));
  site_.host().Destroy(s);
  // The session is gone already; the fixture must not destroy it a second time.
  sessions_.clear();
  EXPECT_FALSE(Exists(RegisterPath()));
  EXPECT_FALSE(Exists(TemporaryPath()));
}

}  // namespace
}  // namespace zeb::server

namespace zeb::server {
namespace {

TEST_F(NetIdRegisterTest, NetIdThatReadsAsAnotherCallersAddressIsRefused) {
  const std::uint32_t s = Start(42, "annlee");
  site_.Send(s, Code(Command::Register));
  site_.RunSteps(s);  // the register is rebuilt
  NetId(s);
  struct Case {
    const char* name;
    std::uint16_t changed;
  };
  // "zeb" reads as a folder name just when digits follow, so "zebra" and "zeb" pass. The accepted
  // names differ from one another, because a name the caller's own record holds would be refused.
  const Case cases[] = {
      {"zeb00007", 0},  // user 7's folder name: the delivery would give it user 7's mail
      {"ZEB00007", 0},
      {"12345", 0},     // a user id
      {"zebra", 1},
      {"zeb", 1},
      {"zeb00042", 1},  // the caller's own folder name is the caller's default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Change(s, c.name), c.changed);
  }
}

TEST_F(NetIdRegisterTest, RegisterIsPutInPlaceOnlyWhenItIsWhole) {
  // 3000 records are two full blocks of 1024 and a rest of 952, so the rebuild must write a block
  // that is not full at its end.
  for (std::int32_t id = 0; id < 3000; ++id) {
    site_.host().AddUser({.id = id, .netId = "n" + std::to_string(id)});
  }
  // User 1 was added by the loop, so the session is started on site_ itself and noted by hand for
  // the destructor.
  const std::uint32_t s = site_.Start(1);
  sessions_.push_back(s);
  site_.Send(s, Code(Command::Register));
  ASSERT_TRUE(Exists(TemporaryPath()));
  // The handle stays with the file through the rename, so the same one can test the lock during
  // the rebuild and after it.
  FileHandle reader = OpenFile(TemporaryPath().c_str(), FileAccess::Read);
  ASSERT_NE(reader, kNoFile);
  EXPECT_FALSE(LockFile(reader, LockKind::Shared, /*wait=*/false)) << "held by the rebuild";
  // Fewer steps than there are records, yet enough to pass two blocks: a register put in place
  // after its first block would show here.
  for (int step = 0; step < 2500; ++step) site_.host().Process(s);
  EXPECT_FALSE(Exists(RegisterPath())) << "no reader finds it half built";
  site_.RunSteps(s);
  ASSERT_TRUE(Exists(RegisterPath()));
  EXPECT_FALSE(Exists(TemporaryPath()));
  // The exact size shows that no record was lost or doubled where one block ends and the next
  // begins.
  EXPECT_EQ(ReadBytes(RegisterPath()).size(), 3000 * proto::kNetIdRecordSize);
  // Id 2999 lies in the last, partly filled block, which is written when the rebuild finishes.
  EXPECT_EQ(RecordNetId(RegisterPath(), 2999), "n2999");
  EXPECT_TRUE(LockFile(reader, LockKind::Shared, /*wait=*/false)) << "free once rebuilt";
  CloseFile(reader);
}

TEST_F(NetIdRegisterTest, LeftoverOfAKilledRebuildIsRebuiltOver) {
  site_.host().AddUser({.id = 0, .netId = "sysop"});
  // No session holds a lock on this file, which tells a leftover from a rebuild still going on.
  WriteBytes(TemporaryPath(), std::vector<std::uint8_t>(100, 0xEE));  // torn, unlocked
  const std::uint32_t s = Start(1, "ann");
  site_.Send(s, Code(Command::Register));
  EXPECT_EQ(site_.RunSteps(s).back().code(), Code(Command::Register));
  // Exactly two records: had the rebuild appended to the leftover, the file would be 100 bytes
  // longer.
  EXPECT_EQ(ReadBytes(RegisterPath()).size(), 2 * proto::kNetIdRecordSize);
  EXPECT_EQ(RecordNetId(RegisterPath(), 0), "sysop");
  EXPECT_EQ(RecordNetId(RegisterPath(), 1), "ann");
  EXPECT_FALSE(Exists(TemporaryPath()));
}

}  // namespace
}  // namespace zeb::server

namespace zeb::server {
namespace {

TEST_F(NetIdRegisterTest, ARebuiltRecordOutOfTurnIsLeftOut) {
  const std::uint32_t s = Start(1, "");
  site_.Send(s, Code(Command::Register));  // the register is created, still empty
  AppendRebuildRecord(s, 3, "early");      // not record 0: left out
  EXPECT_EQ(site_.host().log().back(), "netid.dat: a rebuilt record out of turn is left out");
  // The record left out must not upset the walk, which still begins with record 0 and goes on to
  // the caller's id.
  site_.RunSteps(s);
  // User 1 is the sole user added, yet there are two records: id 0 needs its place too, or record
  // 1 would lie at the wrong offset.
  EXPECT_EQ(zeb::testing::ReadBytes(RegisterPath()).size(), 2 * proto::kNetIdRecordSize);
  EXPECT_EQ(RecordNetId(RegisterPath(), 1), "");
}

}  // namespace
}  // namespace zeb::server

namespace zeb::server {
namespace {

// Another holder keeps the register's lock for longer than the old fifth of
// a second: the change waits for it instead of giving up.
TEST_F(NetIdRegisterTest, BusyRegisterIsWaitedFor) {
  site_.WriteRegister(20, {{7, "carl"}});
  const std::uint32_t s = Start(7, "carl");
  // A caller without a NetID makes the lookup write his default, so it needs the register's lock
  // as the change does.
  const std::uint32_t fresh = Start(8, "");
  for (const bool change : {true, false}) {
    SCOPED_TRACE(change ? "ChangeNetId" : "NetId with the default");
    FileHandle holder = OpenFile(RegisterPath().c_str(), FileAccess::ReadWrite);
    ASSERT_TRUE(LockFile(holder, LockKind::Exclusive, /*wait=*/false));
    // Closing the file gives up its lock after 400 ms, far below the ten seconds of
    // kRegisterLockWait, while this thread waits inside the request.
    std::thread release([&holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      CloseFile(holder);
    });
    if (change) {
      EXPECT_EQ(Change(s, "dave"), 1);
    } else {
      EXPECT_EQ(NetId(fresh).text(), "zeb00008");
    }
    // The thread uses holder by reference and must end before holder goes out of scope. The checks
    // in between are EXPECTs, which do not return early, so the join is reached even when one
    // fails.
    release.join();
  }
  EXPECT_EQ(RecordNetId(RegisterPath(), 7), "dave");
  EXPECT_EQ(RecordNetId(RegisterPath(), 8), "zeb00008");
}

// A caller who asks for his NetID while another session rebuilds the
// register gets none then; his session settles it at its next step once
// the register is in place, or at his next posting.
TEST_F(NetIdRegisterTest, NetIdTheRegisterCouldNotSettleIsSettledLater) {
  for (const bool byPosting : {false, true}) {
    SCOPED_TRACE(byPosting ? "at the posting" : "at the next step");
    // A site of its own for each round, so the second round again begins without a register.
    ServerSite site;
    site.host().AddUser({.id = 2, .netId = "eve"});
    // Known to the host before the rebuild starts, so the rebuilt register has a record for user
    // 5.
    site.host().AddUser({.id = 5, .firstName = "Ann", .lastName = "Lee"});
    const std::uint32_t rebuilding = site.Start(1);
    const std::uint32_t caller = site.Start(5);
    site.Send(rebuilding, Code(Command::Register));
    site.host().Process(rebuilding);
    const std::vector<SentPacket> first = site.Send(caller, Code(Command::NetId));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text(), "") << "no register yet";
    // The caller's periodic step tries the lookup again, finds no register and must leave the
    // NetID open for a later try.
    site.host().Process(caller);
    EXPECT_EQ(site.host().User(5)->netId, "") << "still none while it is rebuilt";

    site.RunSteps(rebuilding);
    if (byPosting) {
      // The caller's session takes no step in this branch, so it is the posting itself that has to
      // settle the NetID.
      site.Send(caller, Code(Command::PostBegin), 1);
      site.Send(caller, Code(Command::PostTo), 0, "bob@example.org");
      site.Send(caller, Code(Command::PostSubject), 2, "Hi");
      site.Send(caller, Code(Command::PostText), 6, "Hello\n");
      const std::vector<SentPacket> posted = site.Send(caller, Code(Command::PostEnd));
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].value(), 1) << "posted with the settled NetID";
    } else {
      EXPECT_EQ(site.host().Process(caller), 0);
    }
    EXPECT_EQ(site.host().User(5)->netId, "zeb00005");
    EXPECT_EQ(RecordNetId(site.Path("netid.dat"), 5), "zeb00005");
    EXPECT_EQ(RecordNetId(site.Path("netid.dat"), 2), "eve");
    // A single line, although the lookup was tried several times: the tries that failed logged
    // nothing.
    EXPECT_EQ(ReadText(site.Path("netid.log")),
              "Ann Lee (Tavrin ID = 5) changed NetId from  to zeb00005\r\n");
  }
}

}  // namespace
}  // namespace zeb::server
