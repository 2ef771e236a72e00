// The built zebdeliver program as the site's mail system runs it: the
// message on stdin, the recipient as its argument, the outcome in its exit
// status and, on failure, one line on stderr.
#include <sys/stat.h>
#include <sysexits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "proto/folder_record.h"
#include "site/delivery/testing/delivery_site.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using zeb::testing::ProgramRun;
using zeb::testing::ReadBytes;
using zeb::testing::ReadText;

// Runs the built program against a fresh site for each test, since gtest makes a new fixture
// object per TEST_F. The constructor writes the NetID register; Run passes the message through a
// scratch file and brings back the exit code and error text. A test then compares these with what
// lies on the disk: the files in the mail directory and the folder index, which must both appear
// on success and both be absent on failure.
class ZebDeliverTest : public ::testing::Test {
 protected:
  ZebDeliverTest() {
    // Records 0 to 42, all with an empty NetID but the last. The size matters to the refusal
    // tests: 43 is the first id past the end.
    std::vector<std::string> netIds(43);
    netIds[42] = "Ada";
    site_.WriteRegister(netIds);
  }

  // The message goes through a file, so it may be empty or hold NUL bytes.
  ProgramRun Run(const std::vector<std::string>& arguments, const std::string& message) {
    zeb::testing::WriteText(site_.Scratch("stdin"), message);
    return zeb::testing::RunProgram(ZEB_DELIVER_PROGRAM, arguments, site_.Scratch("stdin"),
                                    site_.Scratch("stderr"));
  }

  // ASSERT_ leaves only this function, so a caller goes on with its own checks after a failure
  // here.
  static void ExpectOneErrorLine(const ProgramRun& run) {
    // For an empty text the newline check below would compare npos with size() - 1, which wraps to
    // npos too, and would hold.
    ASSERT_FALSE(run.errorText.empty());
    EXPECT_EQ(run.errorText.rfind("zebdeliver: ", 0), 0u) << run.errorText;
    // The first newline is also the last character, so there is exactly one line and it is
    // complete.
    EXPECT_EQ(run.errorText.find('\n'), run.errorText.size() - 1) << run.errorText;
  }

  zeb::testing::DeliverySite site_;
};

TEST_F(ZebDeliverTest, MessageIsStoredByteForByteAndRecorded) {
  std::string message =
      "From: \"Ada Lovelace\" <ada@example.org>\r\n"
      "Subject: Notes on the\r\n engine\r\n"
      "\r\n";
  // The explicit length keeps the NUL and what follows it; built from a plain C string, the text
  // would end after "body ".
  message += std::string("body \0 with \xFF bytes\r\n", 22);
  message += std::string(100000, 'x') + "\r\n";

  // The register says "Ada": a NetID matches whatever its case, and the address's domain plays no
  // part.
  const ProgramRun run = Run({"ada@mybbs.example"}, message);
  ASSERT_EQ(run.exitCode, 0) << run.errorText;
  EXPECT_EQ(run.errorText, "");

  const std::vector<std::string> files = site_.MailFiles();
  ASSERT_EQ(files.size(), 1u);
  // Eight characters of base name and ".001" make 12; the record below names the message by those
  // eight alone.
  ASSERT_EQ(files[0].size(), 12u);
  EXPECT_EQ(files[0].substr(8), ".001");
  EXPECT_EQ(ReadText(site_.MailDir() + "/" + files[0]), message);

  const std::vector<std::uint8_t> index = ReadBytes(site_.IndexPath(42));
  // The entry holds the display name without its quotes, and the folded subject joined again:
  // "the\r\n engine" becomes "the engine".
  const auto expected =
      proto::MakeFolderRecord(files[0].substr(0, 8), 'N', " Ada Lovelace  Notes on the engine");
  EXPECT_EQ(index, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

TEST_F(ZebDeliverTest, EveryDeliveryAppendsItsOwnRecord) {
  // Three ways to write user 42, so all three records must land in one index.
  const std::vector<std::string> recipients = {"ada", "zeb00042", "42"};
  for (const std::string& recipient : recipients) {
    const ProgramRun run = Run({recipient}, "Subject: to " + recipient + "\n\nx\n");
    ASSERT_EQ(run.exitCode, 0) << recipient << ": " << run.errorText;
  }
  const std::vector<std::uint8_t> index = ReadBytes(site_.IndexPath(42));
  ASSERT_EQ(index.size(), 3 * proto::kFolderRecordSize);
  const std::vector<std::string> files = site_.MailFiles();
  ASSERT_EQ(files.size(), 3u);
  std::vector<std::string> named;
  for (std::size_t k = 0; k < 3; ++k) {
    // A view of record k alone, at byte k * kFolderRecordSize; the size check above keeps it
    // within the index.
    const std::span<const std::uint8_t, proto::kFolderRecordSize> record(
        index.data() + k * proto::kFolderRecordSize, proto::kFolderRecordSize);
    named.push_back(proto::RecordMessageNameOf(record));
    EXPECT_EQ(proto::RecordEntryOf(record), "N (unknown sender)  to " + recipients[k]);
  }
  // Base names are random, so the order of delivery is not that of the sorted directory listing.
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, files);
}

struct ExitCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
  std::string settings;  // zeb.ini; "-" for none
  int exitCode;
};

// All cases share one site. Each sets or removes zeb.ini for itself and must leave no mail behind,
// so none depends on the case before it.
TEST_F(ZebDeliverTest, FailuresExitWithTheMailSystemsCodes) {
  const std::string complete = "[ZEBOV!]\nWinNetDir=" + site_.tree() + "\nUserName=bbsmail\n";
  const std::string message = "Subject: s\n\nbody\n";
  // "--" ends the options, so "-1" is taken as a recipient and fails as an unknown user, not as
  // bad usage. Faults of the site's setup are temporary failures, which let the mail system keep
  // the message and try again.
  const std::vector<ExitCase> cases = {
      {"no recipient", {}, message, complete, EX_USAGE},
      {"two recipients", {"ada", "42"}, message, complete, EX_USAGE},
      {"unknown option", {"--bogus", "ada"}, message, complete, EX_USAGE},
      {"option without value", {"ada", "--user"}, message, complete, EX_USAGE},
      {"empty message", {"ada"}, "", complete, EX_DATAERR},
      {"unknown NetID", {"nobody@mybbs.example"}, message, complete, EX_NOUSER},
      {"negative user id", {"--", "-1"}, message, complete, EX_NOUSER},
      {"not a plain name", {"../ada"}, message, complete, EX_NOUSER},
      {"no settings", {"ada"}, message, "-", EX_TEMPFAIL},
      {"settings not made yet",
       {"ada"},
       message,
       "[ZEBOV!]\nWinNetDir=NotSetYet\nUserName=x\n",
       EX_TEMPFAIL},
      {"mail directory missing", {"--user", "nobody", "42"}, message, complete, EX_TEMPFAIL},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.settings == "-") {
      std::remove(site_.SettingsPath().c_str());
    } else {
      site_.WriteSettings(c.settings);
    }
    const ProgramRun run = Run(c.arguments, c.message);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errorText;
    ExpectOneErrorLine(run);
    EXPECT_TRUE(site_.MailFiles().empty());
    EXPECT_FALSE(zeb::testing::Exists(site_.IndexPath(42)));
  }
}

TEST_F(ZebDeliverTest, CommandLineStandsInForSettingsNotMadeYet) {
  // Both settings are unusable here, so delivery succeeds only if each option replaces its own
  // setting.
  site_.WriteSettings("[ZEBOV!]\r\nWinNetDir=NotSetYet\r\nUserName=NotSetYet\r\n");
  const ProgramRun run = Run({"--tree", site_.tree(), "--user", "bbsmail", "ada"}, "x\n");
  ASSERT_EQ(run.exitCode, 0) << run.errorText;
  EXPECT_EQ(site_.MailFiles().size(), 1u);
  EXPECT_EQ(ReadBytes(site_.IndexPath(42)).size(), proto::kFolderRecordSize);
}

TEST_F(ZebDeliverTest, RecordThatCannotBeWrittenTakesTheMessageBack) {
  zeb::testing::MakeDirs(site_.IndexPath(42));  // the index cannot be opened
  const ProgramRun run = Run({"ada"}, "Subject: s\n\nbody\n");
  EXPECT_EQ(run.exitCode, EX_TEMPFAIL);
  ExpectOneErrorLine(run);
  // The message is stored before its record is written. EX_TEMPFAIL brings the same mail again, so
  // a file left here would pile up with each try.
  EXPECT_TRUE(site_.MailFiles().empty());
}

TEST_F(ZebDeliverTest, ARecipientWhoIsNobodyIsRefusedAndNoFolderIsMade) {
  site_.WriteSettings("[ZEBOV!]\nWinNetDir=" + site_.tree() + "\nUserName=bbsmail\n");
  // The heading line starts with no number and names nobody; the blank before 7 does not hide that
  // id, as the last delivery shows.
  zeb::testing::WriteText(site_.Scratch("users"),
                          "ID  HANDLE  FIRST\n 7  ann     Ann\n42  ada     Ada\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  // User 8 lies within the register's range but is refused all the same: with --users, the list
  // decides and the register does not.
  const Case cases[] = {
      {{"99999"},
       "zebdeliver: no such user: 99999 (the register " + site_.RegisterPath() +
           " knows user ids 0 to 42)\n"},
      {{"zeb00043@mybbs.example"},
       "zebdeliver: no such user: zeb00043 (the register " + site_.RegisterPath() +
           " knows user ids 0 to 42)\n"},
      {{"--users", site_.Scratch("users"), "8"},
       "zebdeliver: no such user: 8 (user 8 is not in the site's user list " +
           site_.Scratch("users") + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const ProgramRun run = Run(c.arguments, "Subject: s\n\nbody\n");
    EXPECT_EQ(run.exitCode, EX_NOUSER);
    EXPECT_EQ(run.errorText, c.said);
    EXPECT_TRUE(site_.MailFiles().empty());
  }
  for (const std::int32_t id : {99999, 43, 8})
    EXPECT_FALSE(zeb::testing::Exists(site_.IndexPath(id)));

  // The user list names user 7, whom the register does not know yet.
  const ProgramRun listed = Run({"--users", site_.Scratch("users"), "zeb00007"}, "x\n");
  EXPECT_EQ(listed.exitCode, 0) << listed.errorText;
  EXPECT_EQ(ReadBytes(site_.IndexPath(7)).size(), proto::kFolderRecordSize);
}

TEST_F(ZebDeliverTest, MessageAndFolderAreTheirOwnersOnly) {
  // The program inherits the mask from this process. It is put back straight after the run, before
  // an ASSERT_ can leave the test.
  const mode_t umask = ::umask(0);  // nothing taken away: the program's own modes show
  const ProgramRun run = Run({"ada"}, "Subject: s\n\nbody\n");
  ::umask(umask);
  ASSERT_EQ(run.exitCode, 0) << run.errorText;
  const std::vector<std::string> files = site_.MailFiles();
  ASSERT_EQ(files.size(), 1u);
  struct stat message;
  struct stat index;
  ASSERT_EQ(::stat((site_.MailDir() + "/" + files[0]).c_str(), &message), 0);
  ASSERT_EQ(::stat(site_.IndexPath(42).c_str(), &index), 0);
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(message.st_mode & 07777, 0600u);
  EXPECT_EQ(index.st_mode & 07777, 0600u);
}

TEST_F(ZebDeliverTest, ASettingsFileThatCannotBeReadIsNamedWithItsReason) {
  std::remove(site_.SettingsPath().c_str());
  ProgramRun run = Run({"ada"}, "x\n");
  EXPECT_EQ(run.exitCode, EX_TEMPFAIL);
  EXPECT_EQ(run.errorText, "zebdeliver: cannot read the settings file " + site_.SettingsPath() +
                               ": No such file or directory\n");
  // A directory can take the name only because the file was removed above. Opening it for reading
  // works on Linux, so this reason comes from the read and the earlier one from the open.
  zeb::testing::MakeDirs(site_.SettingsPath());
  run = Run({"ada"}, "x\n");
  EXPECT_EQ(run.exitCode, EX_TEMPFAIL);
  EXPECT_EQ(run.errorText, "zebdeliver: cannot read the settings file " + site_.SettingsPath() +
                               ": Is a directory\n");
}

TEST_F(ZebDeliverTest, ErrorLineStaysOneLine) {
  // Printed as it is, the newline in the recipient would split the error; the program prints '?'
  // for it.
  const ProgramRun run = Run({"no\nbody"}, "x\n");
  EXPECT_EQ(run.exitCode, EX_NOUSER);
  ExpectOneErrorLine(run);
}

}  // namespace
}  // namespace zeb::site
