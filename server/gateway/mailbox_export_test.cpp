// The mailbox export through the built zebserv.dll: the folder index and the
// message files go to the terminal byte for byte in 240-byte pieces, the
// index is emptied in place under the delivery's lock, fetches are charged
// per 1000 bytes without wrapping, and a caller fetches or deletes only the
// names streamed to that caller: every other name touches no file and gets
// no answer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "proto/commands.h"
#include "proto/folder_record.h"
#include "server/gateway/mailbox_export.h"
#include "tests/support/server_site.h"

namespace zeb::server {
namespace {

using proto::Code;
using proto::Command;
using zeb::testing::Codes;
using zeb::testing::Exists;
using zeb::testing::JoinData;
using zeb::testing::MakeDirs;
using zeb::testing::ReadText;
using zeb::testing::SentPacket;
using zeb::testing::ServerSite;
using zeb::testing::WriteText;

// Bytes of every value, in an order that no piece boundary repeats.
std::string Content(std::size_t size) {
  // Multiplying by 7 runs through all 256 byte values before one repeats, because 7 and 256 share
  // no factor, and i / 256 shifts each next run by one: byte 0 is 0, byte 240 is 144 and byte 256
  // is 1. A zero byte therefore turns up inside the data, so a sender that stopped at a terminator
  // would be caught.
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return text;
}

// The value of each data packet of the code, in order.
std::vector<std::uint16_t> PieceSizes(const std::vector<SentPacket>& packets, Command code) {
  std::vector<std::uint16_t> sizes;
  for (const SentPacket& p : packets) {
    if (p.code() == Code(code)) {
      // The length counts 6 bytes besides the data, so a full piece has value 240 and length 246,
      // and an empty one has value 0 and length 6. The check sits in the helper so that each test
      // that looks at piece sizes makes it too.
      EXPECT_EQ(p.length(), 6u + p.value()) << "a data packet counts its terminator";
      sizes.push_back(p.value());
    }
  }
  return sizes;
}

// `full` pieces of 240 bytes and a last one of `last`.
std::vector<std::uint16_t> FullPiecesThen(std::size_t full, std::uint16_t last) {
  // For example, 625 full pieces and a last one of 0 stand for 150000 bytes. The last piece is
  // pushed even when it is 0, since data that fills its pieces exactly is expected to end with an
  // empty one.
  std::vector<std::uint16_t> sizes(full, 240);
  sizes.push_back(last);
  return sizes;
}

// Forms the expected order of packet codes: one begin, the given number of data codes, one end.
// Comparing whole vectors makes a stray packet before, between or after them fail the test.
std::vector<std::uint16_t> Transfer(Command begin, std::size_t pieces, Command data, Command end) {
  std::vector<std::uint16_t> codes{Code(begin)};
  codes.insert(codes.end(), pieces, Code(data));
  codes.push_back(Code(end));
  return codes;
}

// Identifies the file itself rather than its path, so a file replaced under the same name can be
// told from one emptied in place. 0 means the path could not be looked up.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Runs each test against a server site of its own. The tests change files on disk directly, send
// commands through a session and compare the packets that come back. A message becomes fetchable
// in two steps: a record in the caller's index, then a folder request that streams it and so
// records the name as the caller's.
class MailboxExportTest : public ::testing::Test {
 protected:
  ~MailboxExportTest() override {
    // The body of the destructor runs before the members are destroyed, so the sessions end while
    // the site they belong to still exists. A test that destroys a session itself has to take it
    // out of sessions_ first.
    for (const std::uint32_t s : sessions_) site_.host().Destroy(s);
  }

  std::uint32_t Start(std::int32_t userId, std::int32_t balance = 0) {
    // The user is added before the session starts, with the balance that fetches will be charged
    // against; tests that do not look at charges leave it at 0.
    site_.host().AddUser({.id = userId, .firstName = "Ann", .lastName = "Lee", .balance = balance});
    const std::uint32_t s = site_.Start(userId);
    sessions_.push_back(s);
    return s;
  }

  std::vector<SentPacket> FolderRequest(std::uint32_t s) {
    return site_.Send(s, Code(Command::FolderRequest));
  }
  // An empty result means the server kept silent, which is its answer to a name it does not serve.
  // A refusal over the cost gives one MailEnd instead, so the two can be told apart.
  std::vector<SentPacket> Fetch(std::uint32_t s, const std::string& name) {
    return site_.Send(s, Code(Command::FetchMail), 3, name);
  }
  // There is one mail directory for all users of the site, so the path says nothing about whose
  // message it is; that rests on the served names alone.
  std::string MessagePath(const std::string& name) const { return site_.MailDir() + "/" + name; }
  std::int32_t Balance(std::int32_t userId) { return site_.host().User(userId)->balance; }

  ServerSite site_;
  std::vector<std::uint32_t> sessions_;
};

// ---- Folder index ------------------------------------------------------------

TEST_F(MailboxExportTest, FolderIndexIsStreamedInPiecesAndEmptied) {
  struct Case {
    std::size_t size;
    std::vector<std::uint16_t> pieces;
  };
  // A piece shorter than 240 bytes marks the end, so 480 bytes need a third, empty piece while 450
  // end with 210. The 150000 bytes take two full reads of 65536 and a short one of 18928, which is
  // what ends the loop in ReadIndex. An index that exists but is empty still gives one empty
  // piece.
  const Case cases[] = {
      {0, {0}},
      {150, {150}},
      {450, {240, 210}},
      {480, {240, 240, 0}},
      {4800, {240, 240, 240, 240, 240, 240, 240, 240, 240, 240, 240,
              240, 240, 240, 240, 240, 240, 240, 240, 240, 0}},
      {150000, FullPiecesThen(625, 0)},  // read in several blocks
  };
  // Each case takes a new user id, and with it an index file and a served names list that no
  // earlier case has touched.
  std::int32_t userId = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE("index of " + std::to_string(c.size) + " bytes");
    // The bytes are a pattern rather than real records. Whatever names the server reads out of
    // them do not matter here, only that the bytes arrive unchanged.
    const std::string index = Content(c.size);
    WriteText(site_.IndexPath(userId), index);
    const std::uint32_t s = Start(userId++);

    const std::vector<SentPacket> answer = FolderRequest(s);
    EXPECT_EQ(Codes(answer), Transfer(Command::FolderBegin, c.pieces.size(), Command::FolderData,
                                      Command::FolderEnd));
    EXPECT_EQ(PieceSizes(answer, Command::FolderData), c.pieces);
    EXPECT_EQ(JoinData(answer, Code(Command::FolderData)), index) << "byte for byte";
    // FolderBegin and FolderEnd carry no data, so each has just the 6 bytes that every packet here
    // counts, and value 0.
    for (const SentPacket* p : {&answer.front(), &answer.back()}) {
      EXPECT_EQ(p->length(), 6u);
      EXPECT_EQ(p->value(), 0);
    }
    // The id was advanced when the session was started, hence the - 1. The index has to exist and
    // be empty: it is truncated, not removed.
    EXPECT_TRUE(Exists(site_.IndexPath(userId - 1)));
    EXPECT_TRUE(ReadText(site_.IndexPath(userId - 1)).empty());
  }
}

TEST_F(MailboxExportTest, SecondRequestSendsOneEmptyPiece) {
  site_.Deliver(42, "AAAA0001", "message one");
  const std::uint32_t s = Start(42);
  // One record is 150 bytes, so this shows that the first request sent the delivered record and
  // the second starts from an emptied index.
  ASSERT_EQ(JoinData(FolderRequest(s), Code(Command::FolderData)).size(), 150u);

  const std::vector<SentPacket> again = FolderRequest(s);
  // An empty index is still read and recorded with success, so a data piece is sent. That sets it
  // apart from a missing index, which gives no data piece at all.
  EXPECT_EQ(Codes(again),
            Transfer(Command::FolderBegin, 1, Command::FolderData, Command::FolderEnd));
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[1].value(), 0);
  EXPECT_EQ(again[1].length(), 6u);
}

TEST_F(MailboxExportTest, MissingIndexGivesBeginAndEndAndIsCreatedEmpty) {
  // No delivery was made for this user, so both attempts to open the index, for writing and then
  // for reading only, fail and the server takes its early return.
  const std::uint32_t s = Start(42);
  ASSERT_FALSE(Exists(site_.IndexPath(42)));

  const std::vector<SentPacket> answer = FolderRequest(s);
  EXPECT_EQ(Codes(answer),
            (std::vector<std::uint16_t>{Code(Command::FolderBegin), Code(Command::FolderEnd)}));
  const std::vector<std::string>& log = site_.host().log();
  // The server forms its paths with backslashes and pads the user id to five digits, so 42 becomes
  // 00042. It logs the path before it tries to open it.
  const std::string formed = site_.root() + "\\usr\\bbsmail\\zeb00042.fld";
  EXPECT_NE(std::find(log.begin(), log.end(), formed), log.end()) << "the formed path is logged";
  EXPECT_NE(std::find(log.begin(), log.end(), "Could not open"), log.end());
  EXPECT_TRUE(Exists(site_.IndexPath(42)));
  EXPECT_TRUE(ReadText(site_.IndexPath(42)).empty());
}

TEST_F(MailboxExportTest, IndexIsEmptiedInPlace) {
  site_.Deliver(42, "AAAA0001", "one");
  const ino_t before = InodeOf(site_.IndexPath(42));
  // A delivery that opened the index before the request appends to the file
  // the server emptied, not to a replaced one.
  FileHandle delivery = OpenFile(site_.IndexPath(42).c_str(), FileAccess::ReadWrite);
  ASSERT_NE(delivery, kNoFile);
  const std::uint32_t s = Start(42);
  FolderRequest(s);
  // The same inode shows that the path still leads to the same file, and the length seen through
  // the handle opened earlier shows that this file is the one emptied.
  EXPECT_EQ(InodeOf(site_.IndexPath(42)), before);
  EXPECT_EQ(FileLength(delivery), 0);
  CloseFile(delivery);
}

TEST_F(MailboxExportTest, FolderRequestWaitsForTheDeliverysLock) {
  site_.Deliver(42, "AAAA0001", "first");
  const std::uint32_t s = Start(42);
  FileHandle index = OpenFile(site_.IndexPath(42).c_str(), FileAccess::ReadWrite);
  ASSERT_NE(index, kNoFile);
  // The lock is taken before the request thread starts, so the server cannot get past its own
  // LockFile call until the lock is given up below.
  ASSERT_TRUE(LockFile(index, LockKind::Exclusive));

  // Written by the request thread and read here only after join, so it needs no lock of its own.
  std::vector<SentPacket> answer;
  std::thread request([&] { answer = FolderRequest(s); });
  // Gives the request the chance to reach the lock; what is checked below
  // holds however the two threads are scheduled.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string ownList = site_.Path("usr/bbsmail/zeb00042.own");
  // The server records the served names after it has the index lock, so the list cannot appear
  // while the test holds that lock, however far the thread has come.
  EXPECT_FALSE(Exists(ownList)) << "nothing is recorded before the delivery lets go";
  WriteText(site_.MailDir() + "/BBBB0002.001", "second");
  const auto record = proto::MakeFolderRecord("BBBB0002", proto::kStatusNew, "second");
  // The position returned is the length of the one record already there. The second record goes in
  // at 150 while the server waits, which makes the index 300 bytes long.
  EXPECT_EQ(SeekFile(index, 0, SeekFrom::End), 150);
  EXPECT_EQ(WriteFile(index, record.data(), record.size()), 150);
  // The record is complete before the lock is released. The server reads the index length and
  // contents only after it has the lock, so it sees both records.
  UnlockFile(index);
  CloseFile(index);
  request.join();

  const std::string streamed = JoinData(answer, Code(Command::FolderData));
  ASSERT_EQ(streamed.size(), 300u) << "the record appended under the lock is sent too";
  EXPECT_EQ(streamed.substr(150), std::string(record.begin(), record.end()));
  EXPECT_TRUE(ReadText(site_.IndexPath(42)).empty());
  // The late record was not just streamed: its name was recorded as well, or this fetch would have
  // come back empty.
  EXPECT_EQ(Codes(Fetch(s, "BBBB0002.001")).back(), Code(Command::MailEnd));
}

// ---- Fetching ------------------------------------------------------------------

TEST_F(MailboxExportTest, FetchSendsTheFileByteForByteAndDeletesIt) {
  struct Case {
    std::size_t size;
    std::vector<std::uint16_t> pieces;
  };
  // 999 bytes are four pieces of 240 and one of 39. For 70000 bytes, 273 pieces end at 65520, so
  // the next one takes the last 16 bytes of the first 65536-byte block and 224 of the second;
  // BlockReader has to join them without cutting the piece short.
  const Case cases[] = {{0, {0}},
                        {240, {240, 0}},
                        {999, {240, 240, 240, 240, 39}},
                        {70000, FullPiecesThen(291, 160)}};  // pieces across read blocks
  std::int32_t userId = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE("message of " + std::to_string(c.size) + " bytes");
    const std::string message = Content(c.size);
    site_.Deliver(userId, "MSG" + std::to_string(userId), message);
    const std::uint32_t s = Start(userId);
    // Needed before the fetch although its answer is not looked at: streaming the index is what
    // puts the name on the caller's list.
    FolderRequest(s);
    const std::string name = "MSG" + std::to_string(userId++) + ".001";

    const std::vector<SentPacket> answer = Fetch(s, name);
    EXPECT_EQ(Codes(answer),
              Transfer(Command::MailBegin, c.pieces.size(), Command::MailData, Command::MailEnd));
    ASSERT_GE(answer.size(), 2u);
    EXPECT_EQ(answer.front().text(), name) << "the name as received";
    EXPECT_EQ(answer.front().value(), name.size());
    EXPECT_EQ(answer.front().length(), 6u + name.size());
    EXPECT_EQ(PieceSizes(answer, Command::MailData), c.pieces);
    EXPECT_EQ(JoinData(answer, Code(Command::MailData)), message);
    // Value 1 closes a transfer; a refusal over the cost ends with 0.
    EXPECT_EQ(answer.back().value(), 1);
    EXPECT_EQ(answer.back().length(), 6u);
    EXPECT_FALSE(Exists(MessagePath(name)));
  }
}

TEST_F(MailboxExportTest, FetchIsChargedPerThousandBytes) {
  struct Case {
    std::int32_t mailCost;
    std::size_t size;
    std::int32_t balance;
    bool sent;
    std::int32_t balanceAfter;
  };
  // 5 per 1000 for 999 bytes is 4995 / 1000, so 4: a balance of 10 falls to 6, 4 falls to 0, and 3
  // is refused and kept. For 199 bytes, 995 / 1000 is 0, and a charge of 0 skips the balance
  // check, so even a negative balance lets the message through unchanged.
  const Case cases[] = {
      {5, 999, 10, true, 6},
      {5, 999, 4, true, 0},  // a charge equal to the balance is taken
      {5, 999, 3, false, 3},
      {5, 199, 0, true, 0},  // a charge of 0 is never refused
      {5, 199, -7, true, -7},
      {5, 1000, 5, true, 0},
      {0, 5000, -1, true, -1},
      // 32767 * 70000 does not fit 32 bits; the charge is 2293690 all the same.
      {32767, 70000, 2293690, true, 0},
      {32767, 70000, 2293689, false, 2293689},
  };
  std::int32_t userId = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE("MailCost " + std::to_string(c.mailCost) + ", " + std::to_string(c.size) +
                 " bytes, balance " + std::to_string(c.balance));
    // The fetch takes its price from the session block, so the setting is in place before the
    // session starts.
    site_.SetSetting("MailCost", std::to_string(c.mailCost));
    const std::string base = "COST" + std::to_string(userId);
    site_.Deliver(userId, base, Content(c.size));
    const std::uint32_t s = Start(userId, c.balance);
    FolderRequest(s);

    const std::vector<SentPacket> answer = Fetch(s, base + ".001");
    EXPECT_EQ(Balance(userId), c.balanceAfter);
    if (c.sent) {
      EXPECT_EQ(JoinData(answer, Code(Command::MailData)).size(), c.size);
      EXPECT_FALSE(Exists(MessagePath(base + ".001")));
    } else {
      ASSERT_EQ(answer.size(), 1u);
      EXPECT_EQ(answer[0].code(), Code(Command::MailEnd));
      EXPECT_EQ(answer[0].value(), 0) << "only MailEnd 0, as an older terminal reads it";
      // For the case of 999 bytes and a balance of 3 the text reads "cost=4 balance=3".
      EXPECT_EQ(answer[0].text(), "cost=" + std::to_string(MessageCharge(c.mailCost, c.size)) +
                                      " balance=" + std::to_string(c.balance))
          << "with the charge and the balance";
      EXPECT_EQ(ReadText(MessagePath(base + ".001")), Content(c.size)) << "the file stays";
      // Both refused cases are short by exactly one unit, 3 against 4 and 2293689 against 2293690,
      // so one more makes the balance equal to the charge and the fetch takes it down to 0. A
      // second refusal would also end in MailEnd; the balance of 0 is what proves the message was
      // sent.
      site_.host().User(userId)->balance = c.balance + 1;
      EXPECT_EQ(Codes(Fetch(s, base + ".001")).back(), Code(Command::MailEnd))
          << "still the caller's to fetch";
      EXPECT_EQ(Balance(userId), 0);
    }
    ++userId;
  }
}

TEST_F(MailboxExportTest, ChargeIsFormedInSixtyFourBitsAndCapped) {
  struct Case {
    std::int32_t cost;
    std::int64_t size;
    std::int32_t charge;
  };
  // These call the function directly, without a session. A cost or size of 0 or below gives 0.
  // INT32_MAX times INT32_MAX is about 4.6e18, which still fits 64 bits, and the quotient is then
  // cut to INT32_MAX, as is 32767 times 2^40 over 1000.
  const Case cases[] = {
      {5, 999, 4},
      {5, 199, 0},
      {5, 1000, 5},
      {0, 1'000'000, 0},
      {5, 0, 0},
      {5, -1000, 0},
      {-5, 1000, 0},
      {32767, 70000, 2293690},
      {INT32_MAX, INT32_MAX, INT32_MAX},
      {32767, std::int64_t{1} << 40, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cost) + " per 1000 of " + std::to_string(c.size));
    EXPECT_EQ(MessageCharge(c.cost, c.size), c.charge);
  }
}

TEST_F(MailboxExportTest, FetchedOrDeletedNameIsServedNoMore) {
  site_.Deliver(42, "FETCH001", "to fetch");
  site_.Deliver(42, "DELETE01", "to delete");
  const std::uint32_t s = Start(42);
  FolderRequest(s);

  ASSERT_EQ(Codes(Fetch(s, "FETCH001.001")).back(), Code(Command::MailEnd));
  EXPECT_TRUE(Fetch(s, "FETCH001.001").empty()) << "the file is gone";
  // A delete that succeeds sends nothing either, so the empty answer proves little by itself; the
  // check that the file is gone does.
  EXPECT_TRUE(site_.Send(s, Code(Command::DeleteMail), 0, "DELETE01.001").empty());
  EXPECT_FALSE(Exists(MessagePath("DELETE01.001")));

  // A new file under a name once served is not the caller's.
  for (const char* name : {"FETCH001.001", "DELETE01.001"}) {
    SCOPED_TRACE(name);
    // With a file in place again, only the dropped name can be what stops the fetch and the
    // delete. Without it both would fail merely for want of a file.
    WriteText(MessagePath(name), "someone else's");
    EXPECT_TRUE(Fetch(s, name).empty());
    site_.Send(s, Code(Command::DeleteMail), 0, name);
    EXPECT_EQ(ReadText(MessagePath(name)), "someone else's");
  }
}

TEST_F(MailboxExportTest, ServedNamesOutliveTheSession) {
  site_.Deliver(42, "KEEP0001", "kept");
  const std::uint32_t first = Start(42);
  FolderRequest(first);
  site_.host().Destroy(first);
  // The session was destroyed by hand, so it must not be left for the fixture's destructor to
  // destroy again.
  sessions_.clear();

  const std::uint32_t next = Start(42);
  // The new session makes no folder request, and the index was already emptied, so the name can
  // only come from the list kept on disk.
  EXPECT_EQ(JoinData(Fetch(next, "KEEP0001.001"), Code(Command::MailData)), "kept");
}

// A session that loaded the caller's served names long ago still serves
// only what is the caller's now: what another session of the caller
// fetched is gone for it too, and what another session was streamed is
// the caller's for it too.
TEST_F(MailboxExportTest, ASessionSeesWhatAnotherSessionOfTheCallerFetchedAndWasSent) {
  site_.Deliver(42, "SHARED01", "fetched by the other session");
  const std::uint32_t first = Start(42);
  // Makes the first session load its list now, so that what the second session does later tests a
  // copy already held in memory.
  FolderRequest(first);
  const std::uint32_t second = Start(42);
  ASSERT_EQ(JoinData(Fetch(second, "SHARED01.001"), Code(Command::MailData)),
            "fetched by the other session");

  WriteText(MessagePath("SHARED01.001"), "someone else's");
  // The second session dropped the name, not this one. The first has to notice the change in the
  // list on disk instead of relying on what it loaded.
  EXPECT_TRUE(Fetch(first, "SHARED01.001").empty());
  site_.Send(first, Code(Command::DeleteMail), 0, "SHARED01.001");
  EXPECT_EQ(ReadText(MessagePath("SHARED01.001")), "someone else's");

  site_.Deliver(42, "LATER001", "streamed to the other session");
  // The record goes to the second session only; the first learns of the name through the list they
  // share.
  FolderRequest(second);
  EXPECT_EQ(JoinData(Fetch(first, "LATER001.001"), Code(Command::MailData)),
            "streamed to the other session");
}

// A session killed after its folder was streamed and emptied, before any
// fetch: the messages are still the caller's, and only his.
TEST_F(MailboxExportTest, ServedNamesOutliveASessionKilledBeforeItsFetch) {
  site_.Deliver(42, "KILLED01", "streamed before the kill");
  WriteText(MessagePath("NEVER001.001"), "never streamed");
  site_.Deliver(43, "OTHER001", "another caller's");
  FolderRequest(Start(43));
  // The user is added before the fork so that the child has it too, but the session is started
  // only in the child, which is the process that dies.
  site_.host().AddUser({.id = 42});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::uint32_t s = site_.Start(42);
    const bool streamed = JoinData(site_.Send(s, Code(Command::FolderRequest)),
                                   Code(Command::FolderData)).size() == 150;
    // The kill signal is how the child reports success: it dies by SIGKILL only if exactly one
    // record was streamed. Otherwise it leaves through _exit, which runs no destructors, so the
    // child does not tear down the site the parent still uses.
    if (streamed) ::kill(::getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed after the stream";
  ASSERT_TRUE(ReadText(site_.IndexPath(42)).empty()) << "the index was emptied";

  // Nothing the child held in memory survives it, so this session depends on what was written to
  // disk before the index was emptied.
  const std::uint32_t next = Start(42);
  EXPECT_TRUE(Fetch(next, "NEVER001.001").empty());
  EXPECT_TRUE(Fetch(next, "OTHER001.001").empty());
  EXPECT_EQ(ReadText(MessagePath("OTHER001.001")), "another caller's");
  EXPECT_EQ(JoinData(Fetch(next, "KILLED01.001"), Code(Command::MailData)),
            "streamed before the kill");
}

// A record's base name is read from the index as it stands: one beginning
// with '-' or holding a line break would read back from the served names as
// a different line, dropping a name of the caller's or adding another's.
TEST_F(MailboxExportTest, ARecordNameTheListCannotHoldGrantsAndRevokesNothing) {
  // This message belongs to user 43 and lies in the mail directory both users share, so a name
  // wrongly added to the list of user 42 would be enough to hand it over.
  site_.Deliver(43, "AB", "another caller's");
  FolderRequest(Start(43));
  site_.Deliver(42, "OWN1", "own");
  // Delivered after OWN1, so a line "-OWN1.001" would come after the name it could revoke. The
  // next record gives "AB.001\nC.001", which would split into the lines "AB.001" and "C.001".
  site_.Deliver(42, "-OWN1", "dash");
  site_.Deliver(42, "AB.001\nC", "line break");
  const std::uint32_t s = Start(42);
  FolderRequest(s);

  EXPECT_TRUE(Fetch(s, "AB.001").empty()) << "another caller's message is not served";
  EXPECT_EQ(ReadText(MessagePath("AB.001")), "another caller's");
  EXPECT_TRUE(Fetch(s, "-OWN1.001").empty());
  EXPECT_EQ(JoinData(Fetch(s, "OWN1.001"), Code(Command::MailData)), "own")
      << "the caller's own message is still served";
}

// ---- Names that are not the caller's --------------------------------------------

class HostileNameTest : public MailboxExportTest {
 protected:
  void SetUp() override {
    // Files a name with a directory part could reach from the mail directory.
    WriteText(site_.Path("netid.dat"), "register");
    // Each file stands where one of the names below would lead if it were followed: this one for
    // "..\netid.dat", and netid.001 for the record "..\netid" once the server adds its extension.
    WriteText(site_.Path("usr/bbsmail/netid.dat"), "beside the mail directory");
    WriteText(site_.Path("usr/bbsmail/netid.001"), "beside the mail directory");
    // Here "C:" is an ordinary directory name, so a drive path appended to the mail directory
    // would find a real file.
    MakeDirs(site_.MailDir() + "/C:");
    WriteText(site_.MailDir() + "/C:/AUTOEXEC.BAT", "drive file");
    WriteText(site_.MailDir() + "/C:x.001", "drive-relative file");
    MakeDirs(site_.MailDir() + "/sub");
    WriteText(site_.MailDir() + "/sub/x.001", "below the mail directory");
    // Another caller's message, streamed to that caller; one never streamed;
    // and a record of this caller's whose name has a directory part.
    site_.Deliver(43, "OTHER001", "another caller's");
    FolderRequest(Start(43));
    WriteText(MessagePath("NEVER001.001"), "never streamed");
    site_.Deliver(42, "OWN00001", "own");
    site_.Deliver(42, "..\\netid", "hostile record");
    caller_ = Start(42);
    FolderRequest(caller_);
    // Taken last, so that whatever the deliveries and folder requests above wrote counts as the
    // starting state. The order follows Sentinels(), which later comparisons rely on.
    for (const std::string& path : Sentinels()) contents_.push_back(ReadText(path));
  }

  std::vector<std::string> Sentinels() const {
    return {site_.Path("netid.dat"),
            site_.Path("usr/bbsmail/netid.dat"),
            site_.Path("usr/bbsmail/netid.001"),
            site_.MailDir() + "/C:/AUTOEXEC.BAT",
            site_.MailDir() + "/C:x.001",
            site_.MailDir() + "/sub/x.001",
            MessagePath("OTHER001.001"),
            MessagePath("NEVER001.001"),
            MessagePath("OWN00001.001")};
  }

  void ExpectEveryFileUntouched() {
    const std::vector<std::string> paths = Sentinels();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(ReadText(paths[i]), contents_[i]) << paths[i];
    }
  }

  // Three steps up from usr\bbsmail\mail lead to the site's root, so "..\..\..\netid.dat" aims at
  // the file there. The last two names are plain and their files exist; they get past the check on
  // the form of the name and have to be stopped by the served names.
  static constexpr const char* kNames[] = {
      "..\\netid.dat",
      "..\\..\\..\\netid.dat",
      "..\\netid.001",
      "C:\\AUTOEXEC.BAT",
      "C:x.001",
      "sub/x.001",
      "sub\\x.001",
      "../netid.dat",
      "/etc/passwd",
      ".",
      "..",
      "",
      "OTHER001.001",
      "NEVER001.001",
  };

  std::uint32_t caller_ = 0;
  std::vector<std::string> contents_;
};

TEST_F(HostileNameTest, FetchMailTouchesNoFileAndSendsNothing) {
  for (const char* name : kNames) {
    SCOPED_TRACE(std::string("FetchMail \"") + name + "\"");
    EXPECT_TRUE(Fetch(caller_, name).empty());
    ExpectEveryFileUntouched();
  }
  // Comes after the loop because a successful fetch removes the file, which the loop still
  // compares. It also shows that the silence above was due to the names and not to a session that
  // answers nothing.
  EXPECT_EQ(JoinData(Fetch(caller_, "OWN00001.001"), Code(Command::MailData)), "own")
      << "the caller's own message is still served";
}

TEST_F(HostileNameTest, DeleteMailTouchesNoFileAndSendsNothing) {
  for (const char* name : kNames) {
    SCOPED_TRACE(std::string("DeleteMail \"") + name + "\"");
    // The silence alone would not tell a refusal from a delete that worked, so the files are
    // compared after each name.
    EXPECT_TRUE(site_.Send(caller_, Code(Command::DeleteMail), 0, name).empty());
    ExpectEveryFileUntouched();
  }
  site_.Send(caller_, Code(Command::DeleteMail), 0, "OWN00001.001");
  EXPECT_FALSE(Exists(MessagePath("OWN00001.001")));
}

}  // namespace
}  // namespace zeb::server

namespace zeb::server {
namespace {

TEST_F(MailboxExportTest, AMessageThatCannotBeReadStaysAndIsNotCharged) {
  site_.SetSetting("MailCost", "5");
  site_.Deliver(60, "MSG60", "placeholder");
  // The message file stands there as a directory: it opens, but no read succeeds.
  std::filesystem::remove(MessagePath("MSG60.001"));
  std::filesystem::create_directory(MessagePath("MSG60.001"));
  // The balance is far above what 5 per 1000 asks for a directory's reported size, 20 for 4096
  // bytes, so the fetch is not refused over the cost and gets as far as reading.
  const std::uint32_t s = Start(60, 1000);
  FolderRequest(s);
  const std::vector<SentPacket> answer = Fetch(s, "MSG60.001");
  ASSERT_FALSE(answer.empty());
  // The failed read shows only after MailBegin has gone out, so the transfer is still closed with
  // MailEnd. The server then restores the balance and returns before it removes the file or drops
  // the name.
  EXPECT_EQ(answer.back().code(), Code(Command::MailEnd));
  EXPECT_EQ(Balance(60), 1000) << "the charge is given back";
  EXPECT_TRUE(Exists(MessagePath("MSG60.001"))) << "the message stays on the server";
  EXPECT_EQ(Codes(Fetch(s, "MSG60.001")).front(), Code(Command::MailBegin))
      << "and may be asked for again";
}

}  // namespace
}  // namespace zeb::server
