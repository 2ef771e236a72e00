// Postings through the built zebserv.dll, from the terminal's packets to the
// UUCP job on disk: the three files of job N and their exact lines, every
// recipient of the To text on the command line, the job counter in zeb.ini
// and its wrap, the postage per 1000 bytes of the data file, and every
// refusal (balance, recipient address, NetID, overflowing text or signature,
// spool directories that cannot be written), each of which leaves the
// spool, the counter and the balance as they were and is named in the
// PostEnd answer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "proto/commands.h"
#include "proto/netid_record.h"
#include "proto/pieces.h"
#include "server/gateway/job_numbers.h"
#include "server/gateway/message_writer.h"
#include "server/gateway/spool_temporaries.h"
#include "server/gateway/spool_writer.h"
#include "tests/support/server_site.h"

namespace zeb::server {
namespace {

using proto::Code;
using proto::Command;
using zeb::testing::ReadText;
using zeb::testing::SentPacket;
using zeb::testing::ServerSite;
using zeb::testing::TempDir;

// The defaults make Posting{} a posting that the server accepts, so a test sets just the field it
// is about. Scene::Fill turns the fields into packets and Scene::Post ends the posting and reads
// the answer.
struct Posting {
  std::string to = "Bob Smith <bob@example.org>";
  std::string subject = "Greetings";
  std::string body = "Hello Bob,\nthe meeting is at nine.\n";
  std::vector<std::string> signature;  // SigLine texts; none: no signature packets
};

// A text of that many characters in lines of 70 and their LFs.
std::string Lines(std::size_t size) {
  // The character at index 70, 141 and so on is the LF, so Lines(72) is 70 x's, an LF and one more
  // x. The result has exactly the size asked for, and ends in an LF only when that is a multiple
  // of 71.
  std::string text;
  while (text.size() < size) text += text.size() % 71 == 70 ? '\n' : 'x';
  return text;
}

// The packet's length field has 16 bits; a longer text would be cut by the cast, which is why
// bodies go out through it piece by piece.
std::uint16_t LengthOf(const std::string& text) {
  return static_cast<std::uint16_t>(text.size());
}

// A site with callers who post; the sessions end with it.
class Scene {
 public:
  ~Scene() {
    // The destructor's body runs before the members are destroyed, so the host is still there to
    // end the sessions.
    for (const std::uint32_t s : sessions_) site.host().Destroy(s);
  }

  // A session of Ann Lee (user 7 unless told) with the NetID settled.
  std::uint32_t Caller(std::int32_t balance = 0, std::string netId = "annlee",
                       std::int32_t userId = 7) {
    // The user must be known to the host before the session starts for it. Two callers in one
    // scene need different user ids.
    site.host().AddUser({.id = userId,
                         .firstName = "Ann",
                         .lastName = "Lee",
                         .handle = "annie",
                         .netId = std::move(netId),
                         .balance = balance});
    const std::uint32_t s = site.Start(userId);
    sessions_.push_back(s);
    // PostMessage refuses a session block without a NetID, so the caller asks for it here, before
    // a test posts.
    site.Send(s, Code(Command::NetId));
    return s;
  }

  // Sends the posting without its PostEnd. The session block then holds the whole message but
  // nothing is spooled, which is what BodyForSize needs; Post adds the PostEnd.
  void Fill(std::uint32_t s, const Posting& posting) {
    // The signature goes ahead of PostBegin. Without signature lines not even SigBegin is sent, so
    // a signature left in the block by an earlier posting would show up in the message.
    if (!posting.signature.empty()) {
      site.Send(s, Code(Command::SigBegin), 1);
      for (const std::string& line : posting.signature) {
        site.Send(s, Code(Command::SigLine), 1, line);
      }
      site.Send(s, Code(Command::SigEnd), 1);
    }
    site.Send(s, Code(Command::PostBegin), 1);
    site.Send(s, Code(Command::PostTo), 0, posting.to);
    site.Send(s, Code(Command::PostSubject), LengthOf(posting.subject), posting.subject);
    for (std::size_t k = 0; k < proto::BodyPieceCount(posting.body.size()); ++k) {
      const std::string piece(proto::BodyPiece(posting.body, k));
      site.Send(s, Code(Command::PostText), LengthOf(piece), piece);
    }
  }

  // Posts; the value of the server's PostEnd answer, or -1 without one. Its
  // text, the refusal's name, goes to *refusal.
  int Post(std::uint32_t s, const Posting& posting, std::string* refusal = nullptr) {
    Fill(s, posting);
    const std::vector<SentPacket> answer = site.Send(s, Code(Command::PostEnd));
    EXPECT_EQ(answer.size(), 1u);
    // Returning here keeps a missing or wrong answer from being read as one; -1 differs from both
    // 1 (posted) and 0 (refused).
    if (answer.size() != 1 || answer[0].code() != Code(Command::PostEnd)) return -1;
    // An answer of 5 bytes has no text, so text() is asked for only when there is more. A longer
    // answer whose text is nevertheless empty fails the check below.
    const std::string text = answer[0].length() > 5 ? answer[0].text() : std::string();
    if (text.empty()) {
      EXPECT_EQ(answer[0].length(), 5u) << "a PostEnd without a reason carries no text byte";
    } else {
      EXPECT_EQ(answer[0].value(), 0) << "a reason comes only with a refusal";
    }
    if (refusal != nullptr) *refusal = text;
    return answer[0].value();
  }

  // Every file in the spool directories, as "o/17" and "c/19".
  std::set<std::string> Spool() const {
    std::set<std::string> files;
    for (const char* directory : {"o", "c"}) {
      // With the error code a missing directory lists as empty instead of throwing. Tests that
      // take spool/c or spool/o away can still list the other one.
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(
               site.Path(std::string("spool/") + directory), ignored)) {
        files.insert(std::string(directory) + "/" + entry.path().filename().string());
      }
    }
    return files;
  }

  std::string Job(const char* directory, std::int32_t n) const {
    return ReadText(site.Path(std::string("spool/") + directory + "/" + std::to_string(n)));
  }
  std::int32_t Counter() const {
    // -1 means that zeb.ini has no FileId, which refusal tests read as "no number was taken". The
    // server writes the key as "FileID", so this lookup relies on the profile ignoring case.
    return ProfileReadInt("ZEBOV!", "FileId", -1, site.SettingsPath().c_str());
  }
  void SetCounter(std::int32_t n) { site.SetSetting("FileId", std::to_string(n)); }
  std::int32_t Balance(std::int32_t userId = 7) { return site.host().User(userId)->balance; }
  std::string LastLog() {
    return site.host().log().empty() ? std::string() : site.host().log().back();
  }

  // The body that makes the posting's data file exactly `size` bytes long:
  // the message is written once with an empty body to learn the rest.
  std::string BodyForSize(std::uint32_t s, Posting posting, std::size_t size) {
    // An empty body leaves the headers, the trailer and whatever else the message carries. If that
    // comes to 400 bytes and 999 are wanted, the body must be 599 characters.
    posting.body.clear();
    Fill(s, posting);
    // The probe lies in a directory of its own, so it does not appear in Spool().
    const std::string path = dir_ / "probe";
    FileHandle file = CreateFile(path.c_str());
    // These must be the names Caller gives the user: other names could change the length of the
    // header lines and put the computed size off.
    CallerNames names{.firstName = "Ann", .lastName = "Lee", .handle = "annie"};
    EXPECT_TRUE(WriteMessage(s, file, MomentNow(), names));
    const std::int64_t rest = FileLength(file);
    CloseFile(file);
    // The size asked for must be larger than the rest of the message; the unsigned subtraction
    // below would wrap otherwise.
    EXPECT_LT(rest, static_cast<std::int64_t>(size));
    return Lines(size - static_cast<std::size_t>(rest));
  }

  // Declared ahead of the private members and therefore destroyed after them.
  ServerSite site;

 private:
  TempDir dir_;
  std::vector<std::uint32_t> sessions_;
};

// What follows the first n lines of a text.
std::string AfterLines(const std::string& text, int n) {
  // `at` steps to just behind the LF of each line. A text with exactly n lines gives an empty
  // result, and so does one with fewer.
  std::size_t at = 0;
  for (int line = 0; line < n && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : text.substr(at);
}

std::set<std::string> JobFiles(std::int32_t n) {
  // JobFiles(1) is o/1, o/2 and c/3. A job uses up three numbers, so the job after 1 is 4.
  return {"o/" + std::to_string(n), "o/" + std::to_string(n + 1), "c/" + std::to_string(n + 2)};
}

// ---- The job counter and the job's files ---------------------------------------------

TEST(SpoolWriter, JobNumbersComeFromTheCounterAndWrap) {
  struct Case {
    std::optional<std::int32_t> key;
    std::vector<std::int32_t> jobs;
    std::int32_t keyAfter;
  };
  // The counter moves kJobsAhead jobs at a time, before it hands them out.
  const Case cases[] = {
      {std::nullopt, {1, 4}, 1 + 3 * kJobsAhead},
      {29999, {29999, 2}, (29999 + 3 * kJobsAhead) % kJobCounterLimit},  // 30000 and 30001 too
      {17, {17}, 17 + 3 * kJobsAhead},
  };
  // Each case gets a new scene because the counter and the spool carry over from one posting to
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key ? "FileId " + std::to_string(*c.key) : "no FileId");
    Scene scene;
    if (c.key) scene.SetCounter(*c.key);
    const std::uint32_t s = scene.Caller();
    // Grows with each posting and is compared whole, so the check also shows that the files of
    // earlier jobs are still there.
    std::set<std::string> expected;
    for (const std::int32_t job : c.jobs) {
      SCOPED_TRACE(job);
      EXPECT_EQ(scene.Post(s, Posting{}), 1);
      const std::set<std::string> files = JobFiles(job);
      expected.insert(files.begin(), files.end());
      EXPECT_EQ(scene.Spool(), expected) << "the job's three files and nothing else";
    }
    // The counter moved once, at the first posting; the second job came out of the same run of
    // numbers. After 29999 that job is 2, because 29999 + 3 wraps at the limit.
    EXPECT_EQ(scene.Counter(), c.keyAfter);
    // Only here did the server create the key itself; in the other cases SetCounter put it into
    // the file first, under its own spelling.
    if (!c.key) {
      EXPECT_NE(ReadText(scene.site.SettingsPath()).find("FileID=" + std::to_string(c.keyAfter)),
                std::string::npos)
          << "written as FileID";
    }
  }
}

TEST(SpoolWriter, TwoCallersNeverShareAJobNumber) {
  Scene scene;
  const std::uint32_t ann = scene.Caller(0, "annlee", 7);
  const std::uint32_t bob = scene.Caller(0, "bob", 8);
  // Ann gets job 1, Bob 4 and Ann 7, so the execute files looked at below are o/5 and o/8. Their
  // first line names the NetID that posted.
  EXPECT_EQ(scene.Post(ann, Posting{}), 1);
  EXPECT_EQ(scene.Post(bob, Posting{}), 1);
  EXPECT_EQ(scene.Post(ann, Posting{}), 1);
  EXPECT_EQ(scene.Job("o", 5).substr(0, 6), "R bob\n");
  EXPECT_EQ(scene.Job("o", 8).substr(0, 9), "R annlee\n");
  // Three postings by two sessions moved the counter once: the sessions draw on the same run of
  // numbers, not on a run each.
  EXPECT_EQ(scene.Counter(), 1 + 3 * kJobsAhead);
}

TEST(SpoolWriter, JobFilesHoldTheirLinesExactly) {
  Scene scene;
  scene.SetCounter(17);
  const std::uint32_t s = scene.Caller();
  const Posting posting;
  ASSERT_EQ(scene.Post(s, posting), 1);

  EXPECT_EQ(scene.Job("o", 18),
            "R annlee\n"
            "U annlee mybbs1\n"
            "F D.mybbs17\n"
            "I D.mybbs17\n"
            "C rmail bob@example.org\n");
  // Compared whole, line ends included: SweepTemporaries recognizes a leftover command file by
  // exactly this text.
  EXPECT_EQ(scene.Job("c", 19),
            "S D.mybbs17 D.mybbs17 annlee - 17 0666\r\n"
            "S D.mybbs18 X.mybbs18 annlee - 18 0666\r\n");
  const std::string data = scene.Job("o", 17);
  EXPECT_TRUE(data.starts_with("From annlee@mybbs.example ")) << data;
  EXPECT_NE(data.find("\nTo: Bob Smith <bob@example.org>\n"), std::string::npos);
  EXPECT_NE(data.find("\nFrom: annlee@mybbs.example (Ann Lee)\n"), std::string::npos);
  // The body is followed by a blank line and the trailer, and nothing comes after that.
  EXPECT_TRUE(data.ends_with("\n\n" + posting.body + "\n\n * ZEB Mail\n"));
}

TEST(SpoolWriter, CommandLineCarriesEveryRecipient) {
  struct Case {
    const char* to;
    const char* lines;  // the execute file's from its fifth line on
  };
  // The addresses are parted by a comma, by a tab or, inside a group, by a blank; display names
  // and the group's name do not reach the command line. An apostrophe is carried as the four
  // characters \047, its octal code, and a Q line then stands before the command.
  const Case cases[] = {
      {"bob@example.org", "C rmail bob@example.org\n"},
      {"\"Bob Smith\" <bob@example.org>, carol@example.org",
       "C rmail bob@example.org carol@example.org\n"},
      {"Bob <bob@example.org>\t<carol@example.org>", "C rmail bob@example.org carol@example.org\n"},
      {"team: bob@example.org carol@example.org;", "C rmail bob@example.org carol@example.org\n"},
      {"postmaster", "C rmail postmaster\n"},
      {"o'brien@example.ie", "Q\nC rmail o\\047brien@example.ie\n"},
  };
  Scene scene;
  const std::uint32_t s = scene.Caller();
  std::int32_t job = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("To \"") + c.to + "\"");
    Posting posting;
    posting.to = c.to;
    EXPECT_EQ(scene.Post(s, posting), 1);
    // The first four lines (R, U, F, I) are the same for every recipient list. Comparing the rest
    // whole would also show an extra line or argument.
    EXPECT_EQ(AfterLines(scene.Job("o", job + 1), 4), c.lines);
    EXPECT_NE(scene.Job("o", job).find(std::string("\nTo: ") + c.to + "\n"), std::string::npos)
        << "the To line stays as the caller wrote it";
    job += 3;
  }
}

TEST(SpoolWriter, CallerWhoseNetIdHoldsADotPosts) {
  Scene scene;
  const std::uint32_t s = scene.Caller(0, "john.smith");
  ASSERT_EQ(scene.Post(s, Posting{}), 1) << scene.LastLog();
  EXPECT_TRUE(scene.Job("o", 2).starts_with("R john.smith\nU john.smith mybbs1\n"));
  // Here the job is 1, so "mybbs1" is the prefix "mybbs" with the number 1, although it reads like
  // the site's name.
  EXPECT_EQ(scene.Job("c", 3),
            "S D.mybbs1 D.mybbs1 john.smith - 1 0666\r\n"
            "S D.mybbs2 X.mybbs2 john.smith - 2 0666\r\n");
  const std::string data = scene.Job("o", 1);
  EXPECT_TRUE(data.starts_with("From john.smith@mybbs.example ")) << data;
  EXPECT_NE(data.find("\nReply-To: john.smith@mybbs.example (Ann Lee)\n"), std::string::npos);
  EXPECT_NE(data.find("\nFrom: john.smith@mybbs.example (Ann Lee)\n"), std::string::npos);
}

// ---- Refusals ------------------------------------------------------------------------

TEST(SpoolWriter, UnsafeRecipientIsRefusedAndNothingIsSpooled) {
  struct Case {
    const char* to;
    const char* log;  // after "ZEB Mail: posting refused: "
  };
  // "\366" is one byte outside ASCII, written in octal because an octal escape ends after three
  // digits; a hex escape would take the following b as a digit too.
  const Case cases[] = {
      {"", "Please write the address this mail is for in the To field."},
      {"\t", "Please write the address this mail is for in the To field."},
      {"bob@example.org\r\ncarol@example.org",
       "The To field holds a control character (such as a line break); please type the "
       "addresses again."},
      {"\"", "The To field has a quote, parenthesis or bracket that is not closed: \"\"\"."},
      {"bob@example.org;reboot",
       "The To field could not be read as a list of addresses: \";reboot\"."},
      {"$(reboot)@example.org",
       "The To field could not be read as a list of addresses: \"(reboot)@example.org\"."},
      {"-oQ/tmp/x@example.org",
       "The address \"-oQ/tmp/x@example.org\" begins with a dash, which no mail system takes as "
       "an address."},
      {"Bob <-f@example.org>",
       "The address \"-f@example.org\" begins with a dash, which no mail system takes as an "
       "address."},
      {"bob@example.org, b\366b@example.org",
       "The address \"b\366b@example.org\" holds a letter that is not plain ASCII (such as an "
       "accented letter); an Internet address cannot carry it."},
      {"bob\\x@example.org",
       "The To field could not be read as a list of addresses: \"\\x@example.org\"."},
  };
  Scene scene;
  // With a price set, a charge taken in spite of the refusal would show in the balance. One
  // session goes through all the cases, so a refused posting must not disturb the next one.
  scene.site.SetSetting("NewsCost", "3");
  const std::uint32_t s = scene.Caller(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("To \"") + c.to + "\"");
    Posting posting;
    posting.to = c.to;
    std::string refusal;
    EXPECT_EQ(scene.Post(s, posting, &refusal), 0);
    EXPECT_EQ(refusal, "recipient");
    EXPECT_EQ(scene.LastLog(), std::string("ZEB Mail: posting refused: ") + c.log);
    EXPECT_TRUE(scene.Spool().empty());
    // There was no FileId to begin with, so -1 shows that the refusal came before a job number was
    // taken.
    EXPECT_EQ(scene.Counter(), -1) << "the counter is not touched";
    EXPECT_EQ(scene.Balance(), 100);
  }
}

TEST(SpoolWriter, CallerWithAnUnacceptableNetIdCannotPost) {
  struct Case {
    const char* netId;
    const char* log;
    const char* refusal;
  };
  // A dot inside the name is accepted, as "john.smith" shows elsewhere; a dot in front or two in a
  // row is not.
  const Case cases[] = {
      {"ann lee", "ZEB Mail: posting refused: the caller's NetID is not a plain name", "netid"},
      {"ann;lee", "ZEB Mail: posting refused: the caller's NetID is not a plain name", "netid"},
      {"ann..lee", "ZEB Mail: posting refused: the caller's NetID is not a plain name", "netid"},
      {".annlee", "ZEB Mail: posting refused: the caller's NetID is not a plain name", "netid"},
      // A caller whose default NetID another record holds has none yet.
      {"", "ZEB Mail: posting refused: the caller has no NetID", "no-netid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.netId);
    Scene scene;
    // This has to be in place before Caller, which starts the session and has the NetID settled.
    if (c.netId[0] == '\0') {
      scene.site.WriteRegister(10, {{3, "zeb00007"}});  // the caller's default is taken
    }
    const std::uint32_t s = scene.Caller(0, c.netId);
    std::string refusal;
    EXPECT_EQ(scene.Post(s, Posting{}, &refusal), 0);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(scene.LastLog(), c.log);
    EXPECT_TRUE(scene.Spool().empty());
  }
}

TEST(SpoolWriter, PostageIsChargedPerThousandBytesOfTheDataFile) {
  struct Case {
    std::int32_t newsCost;
    std::size_t size;
    std::int32_t balance;
    bool posted;
    std::int32_t balanceAfter;
  };
  // The charge is newsCost times the size, divided by 1000 and rounded down: 3 * 999 / 1000 is 2,
  // 3 * 1000 / 1000 is 3, and 1 * 999 / 1000 is 0. A balance equal to the charge is enough, and a
  // charge of 0 passes even when the balance is negative.
  const Case cases[] = {
      {3, 999, 1, false, 1},
      {3, 999, 2, true, 0},
      {3, 1000, 2, false, 2},
      {3, 1000, 3, true, 0},
      // A charge of 0 is never refused.
      {1, 999, 0, true, 0},
      {1, 999, -5, true, -5},
      {0, 5000, -5, true, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("NewsCost " + std::to_string(c.newsCost) + ", " + std::to_string(c.size) +
                 " bytes, balance " + std::to_string(c.balance));
    Scene scene;
    scene.site.SetSetting("NewsCost", std::to_string(c.newsCost));
    const std::uint32_t s = scene.Caller(c.balance);
    Posting posting;
    // This leaves a begun posting in the session block; Post sends PostBegin again and so starts
    // over with the sized body.
    posting.body = scene.BodyForSize(s, posting, c.size);

    EXPECT_EQ(scene.Post(s, posting), c.posted ? 1 : 0);
    EXPECT_EQ(scene.Balance(), c.balanceAfter);
    if (c.posted) {
      // Shows that the data file came out at the intended size, without which the expected charge
      // would mean nothing.
      EXPECT_EQ(scene.Job("o", 1).size(), c.size);
      EXPECT_EQ(scene.Spool(), JobFiles(1));
    } else {
      EXPECT_TRUE(scene.Spool().empty()) << "not even the temporary data file";
      // The balance is checked after the data file is written but before a job number is taken, so
      // the counter must not have moved.
      EXPECT_EQ(scene.Counter(), -1);
    }
  }
}

TEST(SpoolWriter, RefusalAfterTheChargeGivesTheChargeBack) {
  Scene scene;
  scene.site.SetSetting("NewsCost", "3");
  const std::uint32_t s = scene.Caller(100);
  // Taken away after the session has started. The data and execute files can still be written and
  // the charge is made; the job fails at its last step, the move of the command file to c/3.
  std::filesystem::remove_all(scene.site.Path("spool/c"));

  std::string refusal;
  EXPECT_EQ(scene.Post(s, Posting{}, &refusal), 0);
  EXPECT_EQ(refusal, "spool");
  EXPECT_EQ(scene.Balance(), 100);
  EXPECT_TRUE(scene.Spool().empty()) << "the data and execute files are taken back";
  // The log names the job, the file and the system's reason. A missing directory is a failure, not
  // a number taken by another host, so no further number is tried.
  EXPECT_EQ(scene.LastLog(), "ZEB Mail: could not spool the posting: job 1: " +
                                 scene.site.Path("spool/c/3") + ": No such file or directory");
}

TEST(SpoolWriter, DataFileThatCannotBeCreatedLeavesTheCounterAlone) {
  Scene scene;
  scene.site.SetSetting("NewsCost", "3");
  scene.SetCounter(17);
  const std::uint32_t s = scene.Caller(100);
  // Without spool/o the temporary data file cannot be created, so the posting ends before the
  // charge and before the counter is read.
  std::filesystem::remove_all(scene.site.Path("spool/o"));

  std::string refusal;
  EXPECT_EQ(scene.Post(s, Posting{}, &refusal), 0);
  EXPECT_EQ(refusal, "spool");
  EXPECT_EQ(scene.Counter(), 17);
  EXPECT_EQ(scene.Balance(), 100);
  EXPECT_TRUE(scene.Spool().empty());
  EXPECT_TRUE(scene.LastLog().starts_with("ZEB Mail: could not write ")) << scene.LastLog();
}

TEST(SpoolWriter, CounterThatCannotBeAdvancedRefusesThePosting) {
  Scene scene;
  scene.site.SetSetting("NewsCost", "3");
  scene.SetCounter(17);
  const std::uint32_t s = scene.Caller(100);
  // Takes job 17 and moves the counter to 17 + 3 * kJobsAhead. The numbers up to there are now
  // reserved and need no further write to zeb.ini.
  ASSERT_EQ(scene.Post(s, Posting{}), 1);
  const std::int32_t charged = scene.Balance();
  // The settings' writers' lock cannot be taken where a directory stands.
  std::filesystem::remove(scene.site.SettingsPath() + ".lock");
  // The lock file may exist from the posting above, so it is removed first; the directory then
  // takes its name and the lock cannot be opened.
  zeb::testing::MakeDirs(scene.site.SettingsPath() + ".lock");

  // The numbers the counter already stands past are used up first.
  std::set<std::string> expected = JobFiles(17);
  // Uses up the kJobsAhead - 1 jobs left in the run. The posting after the loop is the first that
  // needs the counter moved again.
  for (std::int32_t job = 20; job < 17 + 3 * kJobsAhead; job += 3) {
    ASSERT_EQ(scene.Post(s, Posting{}), 1) << job;
    const std::set<std::string> files = JobFiles(job);
    expected.insert(files.begin(), files.end());
  }
  const std::int32_t balance = scene.Balance();
  // Shows that these postings do cost something; otherwise the check that the charge is given back
  // could not fail.
  EXPECT_LT(balance, charged);
  std::string refusal;
  EXPECT_EQ(scene.Post(s, Posting{}, &refusal), 0) << "a number not taken for good is not used";
  EXPECT_EQ(refusal, "spool");
  // Only the beginning is compared, since the system's own reason follows the colon.
  EXPECT_TRUE(scene.LastLog().starts_with(
      "ZEB Mail: could not spool the posting: could not advance the job counter FileId in " +
      scene.site.SettingsPath() + ": "))
      << scene.LastLog();
  EXPECT_EQ(scene.Balance(), balance) << "the charge is given back";
  EXPECT_EQ(scene.Spool(), expected);
  EXPECT_EQ(scene.Counter(), 17 + 3 * kJobsAhead);
}

// The cursor beside zeb.ini hands out the numbers FileId has moved past; one
// written before the machine last started (another boot id) may be older
// than the jobs it handed out, and one whose limit FileId does not confirm
// belongs to another counter: then the numbers go on from FileId.
TEST(SpoolWriter, JobNumbersGoOnFromTheCursorOnlyWhenItIsOfThisBootAndCounter) {
  const std::string boot = [] {
    // The kernel ends the id with a line break, which must go because the id is set into the
    // middle of a line below.
    std::string id = ReadText("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }();
  if (boot.empty()) GTEST_SKIP() << "no boot id on this machine";
  struct Case {
    const char* cursor;  // next and limit
    std::int32_t counter;
    bool thisBoot;
    std::int32_t job;
  };
  // The cursor holds the next number and the limit it may run to. It counts only when the limit
  // equals FileId: 97 against 97 goes on at 4, while 97 against 193 starts at 193. When next has
  // reached the limit, the run is used up and 97 itself begins a new one.
  const Case cases[] = {
      {"00004 00097", 97, true, 4},
      {"00004 00097", 97, false, 97},   // the machine stopped since
      {"00004 00097", 193, true, 193},  // zeb.ini edited or restored
      {"00097 00097", 97, true, 97},    // used up: FileId moves on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cursor) + (c.thisBoot ? " of this boot" : " of another boot") +
                 ", FileId " + std::to_string(c.counter));
    Scene scene;
    scene.SetCounter(c.counter);
    const std::string id = c.thisBoot ? boot : std::string("00000000-0000-0000-0000-000000000000");
    // Next, limit and boot id on one line, written before the session starts so that the first
    // posting finds it.
    zeb::testing::WriteText(scene.site.SettingsPath() + ".fileid",
                            std::string(c.cursor) + " " + id + "\n");
    const std::uint32_t s = scene.Caller();
    ASSERT_EQ(scene.Post(s, Posting{}), 1);
    EXPECT_EQ(scene.Spool(), JobFiles(c.job));
  }
}

// A waiting job's files at the counter's number (the link down while the
// counter went round, or zeb.ini restored from a backup): the posting goes
// to the next number whose three files are all free, the waiting job stays.
TEST(SpoolWriter, WaitingJobsAreNeverReplaced) {
  struct Case {
    std::vector<std::string> waiting;  // files already in the spool
    std::int32_t job;                  // the number the posting takes
  };
  // One taken file blocks the whole number. In the last case 17 and 20 are occupied, 23 would need
  // o/23, o/24 and c/25, and c/25 is taken, so the posting becomes job 26.
  const Case cases[] = {
      {{"o/17", "o/18", "c/19"}, 20},
      {{"o/17"}, 20},
      {{"o/18"}, 20},
      {{"c/19"}, 20},
      {{"o/17", "o/18", "c/19", "o/20", "o/21", "c/22", "c/25"}, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.waiting));
    Scene scene;
    scene.SetCounter(17);
    for (const std::string& file : c.waiting) {
      // The content tells the files apart, so the check at the end would notice one that was
      // overwritten. Plain numbers are not temporary names, so the tidying at session start leaves
      // them alone.
      zeb::testing::WriteText(scene.site.Path("spool/" + file), "waiting " + file);
    }
    const std::uint32_t s = scene.Caller();
    ASSERT_EQ(scene.Post(s, Posting{}), 1);
    std::set<std::string> expected(c.waiting.begin(), c.waiting.end());
    const std::set<std::string> files = JobFiles(c.job);
    expected.insert(files.begin(), files.end());
    EXPECT_EQ(scene.Spool(), expected);
    for (const std::string& file : c.waiting) {
      EXPECT_EQ(ReadText(scene.site.Path("spool/" + file)), "waiting " + file);
    }
  }
}

TEST(SpoolWriter, RestoredCounterSkipsTheJobsStillWaiting) {
  Scene scene;
  const std::uint32_t s = scene.Caller();
  // These become jobs 1, 4 and 7.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(scene.Post(s, Posting{}), 1);
  const std::string first = scene.Job("o", 1);
  scene.SetCounter(1);  // zeb.ini as a backup had it

  // The cursor's limit no longer matches FileId, so the numbers start at 1 again. 1, 4 and 7 are
  // still waiting, which makes this job 10.
  ASSERT_EQ(scene.Post(s, Posting{}), 1);
  // Four jobs of three files each: nothing was replaced and nothing is left over.
  EXPECT_EQ(scene.Spool().size(), 12u);
  EXPECT_EQ(scene.Job("o", 1), first);
  EXPECT_FALSE(scene.Job("o", 10).empty());
}

TEST(SpoolWriter, NoFreeJobNumberRefusesThePosting) {
  Scene scene;
  scene.site.SetSetting("NewsCost", "3");
  const std::uint32_t s = scene.Caller(100);
  // A command file at every number of the counter's round: 1, 4, ... 29998.
  for (std::int32_t job = 1; job < kJobCounterLimit; job += 3) {
    // One file is enough to occupy a number. Numbers go up by three from 1, and 29998 + 3 wraps
    // back to 1, so these 10000 files block the whole round.
    zeb::testing::WriteText(scene.site.Path("spool/c/" + std::to_string(job + 2)), "");
  }
  std::string refusal;
  EXPECT_EQ(scene.Post(s, Posting{}, &refusal), 0);
  EXPECT_EQ(refusal, "spool");
  EXPECT_EQ(scene.LastLog(),
            "ZEB Mail: could not spool the posting: no job number is free: the spool holds a job "
            "at each of the 10000 numbers");
  // The charge is made before a number is looked for, so an unchanged balance means that it was
  // given back.
  EXPECT_EQ(scene.Balance(), 100);
  EXPECT_EQ(scene.Spool().size(), 10000u) << "nothing written, nothing replaced";
}

TEST(SpoolWriter, TextThatOverflowsTheBufferIsRefused) {
  struct Case {
    std::size_t length;
    bool posted;
  };
  // 64999 characters are the most the buffer takes; 65000 is the first length refused, and 65200
  // shows that text arriving after the overflow does not clear it.
  const Case cases[] = {{64999, true}, {65000, false}, {65200, false}};
  Scene scene;
  const std::uint32_t s = scene.Caller();
  std::int32_t job = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " characters");
    // The spool still holds the job of the first case, so a refusal is measured against what was
    // there before it.
    const std::set<std::string> before = scene.Spool();
    Posting posting;
    posting.body = Lines(c.length);
    std::string refusal;
    EXPECT_EQ(scene.Post(s, posting, &refusal), c.posted ? 1 : 0);
    EXPECT_EQ(refusal, c.posted ? "" : "text-too-long");
    if (c.posted) {
      EXPECT_NE(scene.Job("o", job).find(posting.body + "\n\n * ZEB Mail\n"), std::string::npos);
      // Only an accepted posting uses up a job's three numbers.
      job += 3;
    } else {
      EXPECT_EQ(scene.LastLog(), "ZEB Mail: posting refused: the message text is too long");
      EXPECT_EQ(scene.Spool(), before) << "no cut message is posted";
    }
  }
  // The overflow belongs to one posting and must be gone once the next begins.
  EXPECT_EQ(scene.Post(s, Posting{}), 1) << "the next posting starts afresh";
}

TEST(SpoolWriter, SignatureThatOverflowsIsRefused) {
  // The block holds "\n--\n" and 3203 characters of lines.
  const std::string line = std::string(243, 's') + "\n";
  struct Case {
    std::size_t lastLine;  // characters after 13 full lines
    bool posted;
  };
  // 13 lines of 244 characters are 3172, so the last line has 31 characters in the first case,
  // reaching 3203 exactly, and 32 in the second, one too many.
  const Case cases[] = {{3203 - 13 * 244, true}, {3204 - 13 * 244, false}};
  Scene scene;
  const std::uint32_t s = scene.Caller();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(13 * 244 + c.lastLine) + " characters of signature");
    Posting posting;
    posting.signature.assign(13, line);
    posting.signature.push_back(std::string(c.lastLine, 't'));
    std::string refusal;
    EXPECT_EQ(scene.Post(s, posting, &refusal), c.posted ? 1 : 0);
    EXPECT_EQ(refusal, c.posted ? "" : "signature-too-long");
    if (!c.posted) {
      EXPECT_EQ(scene.LastLog(), "ZEB Mail: posting refused: the signature is too long");
    }
  }
  // Job 1 is the accepted posting; the refused one left no file.
  EXPECT_EQ(scene.Spool(), JobFiles(1));
  EXPECT_NE(scene.Job("o", 1).find("\n--\n" + line), std::string::npos);
}

TEST(SpoolWriter, SignatureServesOnlyThePostingItCameWith) {
  Scene scene;
  const std::uint32_t s = scene.Caller();
  // The semicolon in the address has the posting refused after its signature has already been
  // stored in the block.
  Posting refused;
  refused.to = "bob;reboot@example.org";
  refused.signature = {"Refused\r\n"};
  Posting signed_posting;
  signed_posting.signature = {"Ann Lee\n"};

  EXPECT_EQ(scene.Post(s, refused), 0);
  // The refused posting took no number, so the accepted ones are jobs 1, 4 and 7. This one sends
  // no signature packets and would carry "Refused" if the block had kept it.
  EXPECT_EQ(scene.Post(s, Posting{}), 1);
  EXPECT_EQ(scene.Post(s, signed_posting), 1);
  EXPECT_EQ(scene.Post(s, Posting{}), 1);
  EXPECT_EQ(scene.Job("o", 1).find("\n--\n"), std::string::npos) << "the refused one's is gone";
  EXPECT_NE(scene.Job("o", 4).find("\n--\nAnn Lee\n\n\n * ZEB Mail\n"), std::string::npos);
  // An accepted posting uses its signature up as well: job 7 follows the signed job 4 and has
  // none.
  EXPECT_EQ(scene.Job("o", 7).find("\n--\n"), std::string::npos);
}

// ---- What postings cut short leave ------------------------------------------------

// A process id that no process holds: a child's, once it has ended.
long GonePid() {
  const pid_t child = fork();
  // _exit ends the child at once, without running the exit handlers and output buffers it shares
  // with the test program.
  if (child == 0) _exit(0);
  // Waiting also clears the ended child away; until then its pid would still count as held.
  waitpid(child, nullptr, 0);
  return static_cast<long>(child);
}

void WriteAged(const std::string& path, std::string_view text, std::chrono::hours age) {
  zeb::testing::WriteText(path, text);
  // The time is set after the writing, which would otherwise bring it back to now.
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

TEST(SpoolWriter, SessionStartRemovesTheStaleTemporariesOfPostingsCutShort) {
  Scene scene;
  const std::string gone = std::to_string(GonePid());
  const std::string profile = scene.site.ProfileDir() + "/";
  zeb::testing::MakeDirs(scene.site.Path("temp"));
  // These are freshly written, so their age cannot condemn them; they must go because the process
  // in their name is gone.
  const std::vector<std::string> stale = {
      scene.site.Path("spool/o/post-" + gone + "-00000001.tmp"),
      scene.site.Path("spool/o/post-" + gone + "-00000001.cmd"),  // torn: not a command file
      scene.site.Path("temp/" + gone + "-00000001-notes.txt"),
      profile + "zeb.ini." + gone + ".tmp",
  };
  for (const std::string& path : stale) {
    // For the ".cmd" this text breaks off within the first line, so it names no job and the file
    // is removed instead of being moved into spool/c.
    zeb::testing::WriteText(path, "S D.mybbs1");
    ASSERT_TRUE(zeb::testing::Exists(path));
  }
  const std::vector<std::string> old = {scene.site.Path("spool/c/17.tmp"),
                                        scene.site.Path("spool/o/20.tmp")};
  // Names without a pid are judged by age, and 25 hours is just over the day they are given.
  for (const std::string& path : old) WriteAged(path, "", std::chrono::hours(25));
  // Those of a host still running (process 1), and fresh ones without a pid.
  const std::vector<std::string> kept = {
      scene.site.Path("spool/o/post-1-00000001.tmp"), scene.site.Path("temp/1-00000001-notes.txt"),
      scene.site.Path("spool/c/18.tmp"), profile + "zeb.ini.1.tmp"};
  for (const std::string& path : kept) zeb::testing::WriteText(path, "");

  // Starting a session runs the tidying; no posting is needed.
  scene.Caller();
  for (const std::string& path : stale) EXPECT_FALSE(zeb::testing::Exists(path)) << path;
  for (const std::string& path : old) EXPECT_FALSE(zeb::testing::Exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(zeb::testing::Exists(path)) << path;
  const std::vector<std::string>& log = scene.site.host().log();
  // Six is the four files of the ended process and the two old ones. The whole log is searched, so
  // the line need not be the last.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "ZEB Mail: removed 6 temporary files of postings and settings writes cut "
                      "short"),
            log.end());
}

TEST(SpoolWriter, SessionStartFinishesAJobWrittenWholeButForItsCommandFilesMove) {
  Scene scene;
  const std::string gone = std::to_string(GonePid());
  const std::string command = CommandFileText("mybbs", "annlee", 1);
  // Job 1 has its data and execute files and a complete command file, so only the move to c/3 is
  // missing.
  zeb::testing::WriteText(scene.site.Path("spool/o/1"), "data");
  zeb::testing::WriteText(scene.site.Path("spool/o/2"), "execute");
  zeb::testing::WriteText(scene.site.Path("spool/o/post-" + gone + "-00000001.cmd"), command);
  // One whose data file is not there is no job.
  zeb::testing::WriteText(scene.site.Path("spool/o/5"), "execute");
  zeb::testing::WriteText(scene.site.Path("spool/o/post-" + gone + "-00000002.cmd"),
                          CommandFileText("mybbs", "annlee", 4));

  scene.Caller();
  EXPECT_EQ(scene.Spool(), (std::set<std::string>{"o/1", "o/2", "c/3", "o/5"}));
  // The command file is moved, not written again, so it arrives in spool/c byte for byte.
  EXPECT_EQ(scene.Job("c", 3), command);
  const std::vector<std::string>& log = scene.site.host().log();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "ZEB Mail: job 1, written whole by a posting cut short before its command "
                      "file was in place, is now in the spool"),
            log.end());
}

}  // namespace
}  // namespace zeb::server
