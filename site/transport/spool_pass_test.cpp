// One pass over a spool the real server module filled, with the clock in
// the test's hands: each job handed on the way the settings name, mail for
// strangers and for nobody returned to its sender, jobs that are not the
// module's set aside, temporary failures tried again later and later and
// at last given up, jobs taken oldest first across the counter's wrap, and
// settings that stop the pass before it touches a job.
#include "site/transport/spool_pass.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/profile/profile.h"
#include "site/transport/testing/transport_site.h"

namespace zeb::site {
namespace {

using std::chrono::seconds;
using testing::RecordingStub;
using testing::TransportSite;

// Drives RunPass through the fixture's Pass(), which takes the time as an argument, so that
// waiting for hours or days is only a matter of adding seconds to kStart. A test fills the spool
// with Post or with WriteJob, which puts down the three files as given, runs one or more passes
// and then looks at the report, the log, the callers' folders, the quarantine and what is left in
// the spool. RecordingStub stands in for the mail programs: it notes its calls and ends with the
// exit code a test asks for.
const WallTime kStart(seconds(1'800'000'000));

class SpoolPassTest : public ::testing::Test {
 protected:
  // The log text grows over all passes of a test, so tests that loop over cases clear it before
  // each row. No test here raises the stop flag, so a pass ends early only through its settings or
  // the spool.
  PassReport Pass(WallTime now = kStart) {
    return RunPass({}, now, stop_, [this](const std::string& line) { log_ += line + "\n"; });
  }

  // Takes effect at the next pass, since each pass reads the settings again.
  void UseSendmail() {
    site_.SetTransport("Method", "sendmail");
    site_.SetTransport("Sendmail", sendmail_.path());
  }

  // Has to be called before the pass, which removes the data file of a job it has finished.
  std::string Data(std::int32_t job) const {
    return testing::ReadText(site_.Spool("o/" + std::to_string(job)));
  }

  TransportSite site_;
  RecordingStub sendmail_{"sendmail"};
  StopFlag stop_;
  std::string log_;
};

TEST_F(SpoolPassTest, TheLocalWayDeliversToTheSitesCallersAndReturnsTheRestToTheirSender) {
  struct Case {
    const char* to;
    std::int32_t folder;  // whose folder the message or its notice is in
    const char* logged;
    const char* status;  // of the notice; none when delivered
  };
  // The first four rows are ways of writing Bob's address: plain, with a display name and
  // capitals, by the zeb00008 form and as a bare name. The log shows the address without the
  // display name but with its capitals kept. The last two rows fail for good for different
  // reasons, another domain and an unknown caller, and so carry different status codes; their
  // notices go to Ann, who posted them.
  const Case cases[] = {
      {"bob@mybbs.example", TransportSite::kBob, "handed on to bob@mybbs.example (local)", ""},
      {"Bob Stone <BOB@MyBBS.Example>", TransportSite::kBob, "handed on to BOB@MyBBS.Example", ""},
      {"zeb00008@mybbs.example", TransportSite::kBob, "handed on to zeb00008@mybbs.example", ""},
      {"bob", TransportSite::kBob, "handed on to bob (local)", ""},
      {"carl@example.net", TransportSite::kAnn,
       "returned to annlee@mybbs.example: carl@example.net: this site hands mail only to its own "
       "callers (@mybbs.example)",
       "Status: 5.1.2"},
      {"nobody@mybbs.example", TransportSite::kAnn,
       "returned to annlee@mybbs.example: nobody@mybbs.example: no caller of mybbs.example has "
       "this address",
       "Status: 5.1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    log_.clear();
    const std::int32_t job = site_.Post(TransportSite::kAnn, c.to);
    const std::string posted = Data(job);
    const PassReport report = Pass();
    ASSERT_TRUE(report.spool.ok()) << report.spool.reason;
    EXPECT_TRUE(site_.SpoolFiles().empty()) << "the job's files are gone";
    EXPECT_NE(log_.find("job " + std::to_string(job) + ": " + c.logged), std::string::npos) << log_;
    const std::vector<std::string> folder = site_.FolderMessages(c.folder);
    // Exactly one message also shows that the row before left nothing behind in this folder.
    ASSERT_EQ(folder.size(), 1u);
    if (c.status[0] == '\0') {
      EXPECT_EQ(report.handedOn, 1);
      EXPECT_EQ(folder[0], posted) << "byte for byte";
    } else {
      EXPECT_EQ(report.returned, 1);
      EXPECT_NE(folder[0].find("Content-Type: multipart/report; report-type=delivery-status"),
                std::string::npos);
      EXPECT_NE(folder[0].find(c.status), std::string::npos) << folder[0];
      EXPECT_NE(folder[0].find("Subject: Hello\n"), std::string::npos) << "the header quoted";
    }
    site_.FetchAll(c.folder);  // the folder empty again for the next row
  }
  EXPECT_TRUE(site_.Quarantined().empty());
}

TEST_F(SpoolPassTest, EachRecipientOfAJobIsHandedOnAndTheRestReturnedInOneNotice) {
  const std::string message = "Subject: to three\n\nhello\n";
  site_.WriteJob(1, message,
                 TransportSite::ExecuteText(1,
                                            "bob@mybbs.example, carl@example.net "
                                            "nobody@mybbs.example"),
                 TransportSite::CommandText(1));
  const PassReport report = Pass();
  // Jobs are counted, not recipients: two addresses failed, yet this is one returned job, and
  // Bob's delivery does not add to handedOn.
  EXPECT_EQ(report.returned, 1);
  EXPECT_TRUE(site_.SpoolFiles().empty());
  EXPECT_EQ(site_.FolderMessages(TransportSite::kBob), std::vector<std::string>{message});
  const std::vector<std::string> notices = site_.FolderMessages(TransportSite::kAnn);
  ASSERT_EQ(notices.size(), 1u) << "one notice for both";
  for (const char* report : {"Final-Recipient: rfc822; carl@example.net\nAction: failed\n"
                             "Status: 5.1.2\n",
                             "Final-Recipient: rfc822; nobody@mybbs.example\nAction: failed\n"
                             "Status: 5.1.1\n"}) {
    EXPECT_NE(notices[0].find(report), std::string::npos) << notices[0];
  }
  EXPECT_NE(log_.find("job 1: handed on to bob@mybbs.example, (local)\njob 1: returned to "
                      "annlee@mybbs.example: carl@example.net: "),
            std::string::npos)
      << log_;
}

TEST_F(SpoolPassTest, ARecipientHandedOnByAnEarlierTryIsNotHandedOnAgain) {
  namespace fs = std::filesystem;
  const std::string message = "Subject: to two\n\nhello\n";
  site_.WriteJob(1, message, TransportSite::ExecuteText(1, "annlee@mybbs.example bob"),
                 TransportSite::CommandText(1));
  // With a directory where Bob's index file belongs, his delivery fails for the time being while
  // Ann's goes through, which leaves one job with one finished and one pending recipient.
  fs::create_directory(site_.server().IndexPath(TransportSite::kBob));  // not a file: try later
  const PassReport first = Pass();
  EXPECT_EQ(first.waiting, 1);
  // The finished recipient has to be in the record, as it is the only thing that tells the next
  // pass to leave her out.
  EXPECT_NE(testing::ReadText(site_.Spool("retry/1")).find("\ndone annlee@mybbs.example\n"),
            std::string::npos)
      << testing::ReadText(site_.Spool("retry/1"));
  EXPECT_NE(log_.find("job 1: try 1 failed, next at "), std::string::npos) << log_;

  fs::remove(site_.server().IndexPath(TransportSite::kBob));
  // By now the wait set by the first failure is over. The job counts as handed on because nothing
  // failed in this try.
  EXPECT_EQ(Pass(kStart + seconds(300)).handedOn, 1);
  EXPECT_EQ(site_.FolderMessages(TransportSite::kBob), std::vector<std::string>{message});
  // Ann is the sender as well as a recipient, so a single message here also means that no failure
  // notice was sent to her.
  EXPECT_EQ(site_.FolderMessages(TransportSite::kAnn), std::vector<std::string>{message})
      << "once, not again";
  EXPECT_TRUE(site_.SpoolFiles().empty());
  EXPECT_FALSE(testing::Exists(site_.Spool("retry/1")));
}

TEST_F(SpoolPassTest, AJobThatIsNotTheModulesIsSetAsideWithALogLineAndNeverHandedOn) {
  UseSendmail();
  const std::string data = "From: ann\n\nhello\n";
  struct Case {
    const char* what;
    std::string data;
    std::string execute;
    std::string command;
    const char* reason;
  };
  // Each row spoils one thing and names the start of the reason expected for it. In the third row
  // the command file lies at job 1's place but lists the files of job 4. The last two rows write
  // the same files and differ only in that the data file is then removed for the first of them.
  const Case cases[] = {
      {"an execute file of another kind", data, "C sh -c 'rm -rf /'\n",
       TransportSite::CommandText(1), "the execute file is not five lines"},
      {"a shell character in the address", data, TransportSite::ExecuteText(1, "bob@x;id"),
       TransportSite::CommandText(1), "the recipient \"bob@x;id\" is not a plain mail address"},
      {"a command file for other files", data, TransportSite::ExecuteText(1, "bob@example.org"),
       TransportSite::CommandText(4), "the command file does not list this job's"},
      {"no data file", "", TransportSite::ExecuteText(1, "bob@example.org"),
       TransportSite::CommandText(1), "its data file is missing"},
      {"an empty data file", "", TransportSite::ExecuteText(1, "bob@example.org"),
       TransportSite::CommandText(1), "its data file is empty"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    site_.WriteJob(1, c.data, c.execute, c.command);
    // WriteJob with empty data still creates the file, so the missing one has to be made by hand.
    if (std::string(c.reason) == "its data file is missing")
      std::filesystem::remove(site_.Spool("o/1"));
    // Each row runs one second later than the last, which gives every quarantine directory a time
    // of its own in its name. After the increment k is also the number of jobs set aside so far.
    const PassReport report = Pass(kStart + seconds(k++));
    EXPECT_EQ(report.setAside, 1);
    EXPECT_TRUE(site_.SpoolFiles().empty());
    const std::vector<std::string> aside = site_.Quarantined();
    ASSERT_EQ(aside.size(), static_cast<std::size_t>(k));
    const std::string reason = testing::ReadText(aside.back() + "/reason");
    // A search from the end that may only match at position 0 tests for a prefix, so the reason
    // may go on with further detail.
    EXPECT_EQ(reason.rfind(std::string("not a job to hand on: ") + c.reason, 0), 0u) << reason;
    EXPECT_EQ(testing::ReadText(aside.back() + "/execute"), c.execute) << "kept as it was";
    EXPECT_NE(
        log_.find("job 1: set aside in " + aside.back() + ": not a job to hand on: " + c.reason),
        std::string::npos)
        << log_;
  }
  // Checked after all rows: a job that is refused while it is being read never gets as far as the
  // mail program or a notice.
  EXPECT_TRUE(sendmail_.Calls().empty()) << "nothing was handed on";
  EXPECT_TRUE(site_.FolderMessages(TransportSite::kAnn).empty()) << "and nobody notified";
}

TEST_F(SpoolPassTest, ATemporaryFailureIsTriedAgainLaterAndLaterThenGivenUpAndReturned) {
  UseSendmail();
  site_.SetTransport("RetryDelay", "300");
  site_.SetTransport("RetryDelayLimit", "1000");
  site_.SetTransport("GiveUpAfter", "2000");
  // 75 is EX_TEMPFAIL, so each run counts as a failure for the time being.
  sendmail_.Behave("exit 75");
  const std::int32_t job = site_.Post(TransportSite::kAnn, "carl@example.net");
  const std::string record = site_.Spool("retry/" + std::to_string(job));
  struct Step {
    seconds at;
    std::size_t calls;  // sendmail runs so far
    std::string next;   // the record's next try; empty: no record
  };
  // The wait doubles from 300 s to 600 s, and would be 1200 s after the third failure but for the
  // limit of 1000. At 1900 s the job is still younger than GiveUpAfter (2000) and gets one more
  // wait, so it is given up only at 2900 s, the first try past that age. The pass at 299 s must
  // not run sendmail, which is why its count stays at 1.
  const Step steps[] = {
      {seconds(0), 1, "next 1800000300"},
      {seconds(299), 1, "next 1800000300"},  // not yet
      {seconds(300), 2, "next 1800000900"},  // waits twice as long
      {seconds(900), 3, "next 1800001900"},  // 1200 s, cut to the limit of 1000
      {seconds(1900), 4, "next 1800002900"},
      {seconds(2900), 5, ""},  // 2900 s after the first failure: given up
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at.count());
    const PassReport report = Pass(kStart + step.at);
    EXPECT_EQ(sendmail_.Calls().size(), step.calls);
    // The last step has no next try to compare; what became of the job is checked after the loop.
    if (step.next.empty()) break;
    EXPECT_EQ(report.waiting, 1);
    // Skips the five characters of "next " and compares the number with the report, so the report
    // and the record on disk must agree.
    EXPECT_EQ(report.nextTry->time_since_epoch().count(), std::stoll(step.next.substr(5)));
    EXPECT_NE(testing::ReadText(record).find(step.next), std::string::npos)
        << testing::ReadText(record);
  }
  EXPECT_NE(log_.find("job 1: try 2 failed, next at "), std::string::npos) << log_;
  EXPECT_TRUE(site_.SpoolFiles().empty());
  EXPECT_FALSE(testing::Exists(record));
  const std::vector<std::string> aside = site_.Quarantined();
  ASSERT_EQ(aside.size(), 1u);
  // 2900 s are 48 whole minutes, the remaining 20 s being dropped.
  EXPECT_NE(testing::ReadText(aside[0] + "/reason")
                .find("given up: carl@example.net: it could not be handed on for 48 minutes; "
                      "the last try said: sendmail exited with 75; returned to "
                      "annlee@mybbs.example"),
            std::string::npos)
      << testing::ReadText(aside[0] + "/reason");
  const std::vector<std::string> notices = site_.FolderMessages(TransportSite::kAnn);
  // The four earlier failures sent nothing to the sender; only giving up produces a notice.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("Status: 4.4.7"), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("sendmail exited with 75"), std::string::npos);
}

TEST_F(SpoolPassTest, AFailureForGoodReturnsTheMessageAndRemovesTheJob) {
  UseSendmail();
  // 67 is EX_NOUSER, a failure for good, so a single run settles the job without a retry.
  sendmail_.Behave("exit 67");
  site_.Post(TransportSite::kAnn, "nobody@example.org");
  const PassReport report = Pass();
  EXPECT_EQ(report.returned, 1);
  EXPECT_EQ(sendmail_.Calls().size(), 1u);
  EXPECT_TRUE(site_.SpoolFiles().empty());
  EXPECT_TRUE(site_.Quarantined().empty());
  const std::vector<std::string> notices = site_.FolderMessages(TransportSite::kAnn);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("Status: 5.1.1"), std::string::npos);
  EXPECT_NE(notices[0].find("Diagnostic-Code: X-ZEB-Mail; "), std::string::npos);
}

// The uux way refuses an address uux would split before uux runs; the
// job's other recipients still go, in one run of uux.
TEST_F(SpoolPassTest, AnAddressUuxCannotCarryIsReturnedAndTheOthersGoByUux) {
  RecordingStub uux("uux");
  site_.SetTransport("Method", "uux");
  site_.SetTransport("Uux", uux.path());
  site_.SetTransport("Neighbour", "hub");
  const std::int32_t job =
      site_.Post(TransportSite::kAnn, "\"john smith\"@example.org, bob@example.org");
  // The quoted address has to get through posting first, or there would be no job for the pass to
  // refuse it in.
  ASSERT_GE(job, 0);
  const PassReport report = Pass();
  EXPECT_EQ(report.returned, 1);
  EXPECT_TRUE(site_.SpoolFiles().empty());
  const std::vector<RecordingStub::Call> calls = uux.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments.back(), "(bob@example.org)");
  // The last argument is Bob's address and the one before it the remote command, so no other
  // recipient can stand between them.
  EXPECT_EQ(calls[0].arguments.end()[-2], "hub!rmail") << "bob alone";
  const std::vector<std::string> notices = site_.FolderMessages(TransportSite::kAnn);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("Final-Recipient: rfc822; \"john smith\"@example.org\nAction: "
                            "failed\nStatus: 5.1.3\nDiagnostic-Code: X-ZEB-Mail; uux cannot carry "
                            "this address: it holds '\"' and a blank,"),
            std::string::npos)
      << notices[0];
  // Bob was handed on, so the notice must not report him as failed.
  EXPECT_EQ(notices[0].find("Final-Recipient: rfc822; bob@example.org"), std::string::npos);
  EXPECT_NE(log_.find("handed on to bob@example.org (uux)"), std::string::npos) << log_;
}

TEST_F(SpoolPassTest, AJobWhoseSenderIsNoCallerAnyMoreIsSetAside) {
  std::string execute = TransportSite::ExecuteText(1, "carl@example.net");
  std::string command = TransportSite::CommandText(1);
  // The sender's name is changed in both files alike, so that the job still fits together and gets
  // past the reader. The inner loop ends because "ghost" does not contain the text it replaces.
  for (std::string* text : {&execute, &command}) {
    for (std::size_t at; (at = text->find("annlee")) != std::string::npos;) {
      text->replace(at, 6, "ghost");
    }
  }
  site_.WriteJob(1, "Subject: lost\n\nx\n", execute, command);
  const PassReport report = Pass();
  // The local way refuses Carl for good and the notice cannot be delivered for good either, which
  // leaves setting the job aside as the only way to end it.
  EXPECT_EQ(report.setAside, 1);
  const std::vector<std::string> aside = site_.Quarantined();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(testing::ReadText(aside[0] + "/reason")
                .find("carl@example.net: this site hands mail only to its own callers "
                      "(@mybbs.example); no failure notice: the sender ghost@mybbs.example is no "
                      "caller of this site"),
            std::string::npos)
      << testing::ReadText(aside[0] + "/reason");
}

TEST_F(SpoolPassTest, JobsAreHandedOnOldestFirstAcrossTheCountersWrap) {
  UseSendmail();
  site_.server().SetSetting("FileId", "29998");
  const std::vector<std::int32_t> jobs = {
      site_.Post(TransportSite::kAnn, "a@example.org", "first"),
      site_.Post(TransportSite::kAnn, "b@example.org", "second"),
      site_.Post(TransportSite::kAnn, "c@example.org", "third")};
  // After 29998 the counter goes to (29998 + 3) mod 30000 = 1, then to 4, and now stands at 7.
  // Oldest first from 7 round gives 29998, 1, 4; sorted by plain number the first job would go
  // last.
  EXPECT_EQ(jobs, (std::vector<std::int32_t>{29998, 1, 4}));
  EXPECT_EQ(Pass().handedOn, 3);
  const std::vector<RecordingStub::Call> calls = sendmail_.Calls();
  ASSERT_EQ(calls.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    // The calls must come for a, b and c in turn, the order of posting.
    EXPECT_EQ(calls[k].arguments.back(),
              std::string(1, static_cast<char>('a' + k)) + "@example.org");
  }
}

TEST_F(SpoolPassTest, SettingsThatAreNotMadeOrWrongStopThePassBeforeAnyJob) {
  UseSendmail();
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    int exitCode;
    const char* reason;
  };
  // A value still at NotSetYet gives EX_TEMPFAIL, while one that is set but unusable gives
  // EX_CONFIG.
  const Case cases[] = {
      {"ZEBOV!", "DomainName", "NotSetYet", EX_TEMPFAIL, "DomainName in "},
      {"ZEBOV!", "DomainName", "my bbs", EX_CONFIG, "DomainName=my bbs in "},
      {"ZEBOV!", "WinNetDir", "NotSetYet", EX_TEMPFAIL, "WinNetDir in "},
      {"Transport", "Method", "pigeon", EX_CONFIG, "[Transport] Method=pigeon is not local"},
      {"Transport", "Method", "uux", EX_CONFIG, "[Transport] Method=uux needs a Neighbour"},
      {"Transport", "Sendmail", "sendmail", EX_CONFIG,
       "[Transport] Sendmail=sendmail is not an absolute"},
  };
  site_.Post(TransportSite::kAnn, "carl@example.net");
  // The job is posted while the settings are still good, and its files are noted here to show that
  // no failing pass touches them.
  const std::set<std::string> spool = site_.SpoolFiles();
  const std::string settings = testing::ReadText(site_.server().SettingsPath());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Every row starts again from the good settings, so that only its own key is wrong.
    testing::WriteText(site_.server().SettingsPath(), settings);
    ProfileWriteText(c.section, c.key, c.value, site_.server().SettingsPath().c_str());
    const PassReport report = Pass();
    EXPECT_EQ(report.spool.exitCode, c.exitCode);
    EXPECT_EQ(report.spool.reason.rfind(c.reason, 0), 0u) << report.spool.reason;
    EXPECT_EQ(site_.SpoolFiles(), spool);
  }
  testing::WriteText(site_.server().SettingsPath(), settings);
  // The settings are good again here, so this failure comes from listing the command files.
  std::filesystem::rename(site_.Spool("c"), site_.Spool("c-moved"));
  EXPECT_EQ(Pass().spool.exitCode, EX_TEMPFAIL);
  EXPECT_TRUE(sendmail_.Calls().empty());
  EXPECT_TRUE(site_.Quarantined().empty());
}

TEST_F(SpoolPassTest, FilesNoCommandFileClaimsAreSetAsideOnceTheyAreAnHourOld) {
  namespace fs = std::filesystem;
  // Sets a file's age against kStart, the time the pass is given, and not against the real clock.
  // The conversion is needed because file times have a clock of their own.
  const auto age = [&](const std::string& file, std::chrono::minutes minutes) {
    const auto when = fs::file_time_type::clock::from_sys(kStart - minutes);
    fs::last_write_time(site_.Spool(file), when);
  };
  // The empty command file is created along with the others and then removed, leaving only the
  // data and execute files. The same is done for job 4, whose command file would be c/6.
  site_.WriteJob(1, "Subject: went\n\nx\n", TransportSite::ExecuteText(1, "carl@example.net"), "");
  fs::remove(site_.Spool("c/3"));  // as a transport killed while removing job 1 leaves it
  site_.WriteJob(4, "Subject: being posted\n\nx\n", "", "");
  fs::remove(site_.Spool("c/6"));
  // 61 minutes is just over kOrphanAge, 10 minutes well under it.
  for (const char* file : {"o/1", "o/2"}) age(file, std::chrono::minutes(61));
  for (const char* file : {"o/4", "o/5"}) age(file, std::chrono::minutes(10));

  const PassReport report = Pass();
  // The two old files belong to one job and count once.
  EXPECT_EQ(report.setAside, 1);
  EXPECT_EQ(site_.SpoolFiles(), (std::set<std::string>{"o/4", "o/5"})) << "young: still written";
  const std::vector<std::string> aside = site_.Quarantined();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::ReadText(aside[0] + "/data"), "Subject: went\n\nx\n");
  EXPECT_TRUE(testing::Exists(aside[0] + "/execute"));
  EXPECT_NE(log_.find("job 1: set aside in " + aside[0] + ": left without a command file"),
            std::string::npos)
      << log_;
}

TEST_F(SpoolPassTest, ARetryRecordWithoutItsJobIsRemoved) {
  testing::MakeDirs(site_.Spool("retry"));
  // The record of job 40 would need a command file c/42, and there is none. The second file has
  // the form of a record's temporary, left half written.
  testing::WriteText(site_.Spool("retry/40"), "first 1\ntries 1\nnext 2\nreason r\n");
  testing::WriteText(site_.Spool("retry/.41.tmp"), "half");
  EXPECT_TRUE(Pass().spool.ok());
  // Only the contents are cleared; the directory itself stays.
  EXPECT_TRUE(std::filesystem::is_empty(site_.Spool("retry")));
}

}  // namespace
}  // namespace zeb::site
