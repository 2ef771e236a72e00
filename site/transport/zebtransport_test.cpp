// The built zebtransport as a sysop or a service runs it, a separate
// process on a spool the real server module filled: postings that arrive
// in another caller's folder and are fetched through the module byte for
// byte, a stranger's that comes back as a notice Python reads without a
// defect, the command line and its exit status, two transports at the same
// moment, transports killed at every point of a hand-off, and --watch
// waking for new jobs and retry times.
#include <signal.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "site/transport/testing/transport_site.h"

namespace zeb::site {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundProcess;
using testing::CommandResult;
using testing::RecordingStub;
using testing::TransportSite;

// What the sendmail way hands over of a data file: the message after its
// UUCP envelope line.
std::string WithoutEnvelopeLine(const std::string& data) {
  return data.substr(data.find('\n') + 1);
}

// Runs the built program against a fresh site for each test. A test's BackgroundProcess is a local
// of the test body, so it is destroyed before the scratch directory that holds its output files.
class ZebTransportTest : public ::testing::Test {
 protected:
  // Switches the site to the recording stub, which then notes the input of each call. Nothing here
  // switches back to local, so a test that needs both methods must run local first.
  void UseSendmail(const std::string& behaviour = "exit 0") {
    site_.SetTransport("Method", "sendmail");
    site_.SetTransport("Sendmail", sendmail_.path());
    sendmail_.Behave(behaviour);
  }

  // The name picks the files for stdout and stderr, and Errors finds them by the same name.
  // Transports running side by side need different names.
  bool Start(BackgroundProcess& transport, const std::vector<std::string>& arguments,
             const std::string& name) {
    return transport.Start(ZEB_TEST_TRANSPORT_PROGRAM, arguments, scratch_ / (name + ".out"),
                           scratch_ / (name + ".err"));
  }
  std::string Errors(const std::string& name) const {
    return testing::ReadText(scratch_ / (name + ".err"));
  }

  TransportSite site_;
  RecordingStub sendmail_{"sendmail"};
  testing::TempDir scratch_;
};

TEST_F(ZebTransportTest, APostingReachesAnotherCallerWhoFetchesItByteForByte) {
  const std::string body = "Hello Bob,\r\n\r\nthe minutes:\r\n" + std::string(3000, '-') + "\r\n";
  // The recipient carries a display name, while the log line expected below shows the bare
  // address.
  const std::int32_t job =
      site_.Post(TransportSite::kAnn, "Bob <bob@mybbs.example>", "Minutes", body);
  // Read before the run, because a job handed on leaves nothing in the spool to compare with.
  const std::string posted = testing::ReadText(site_.Spool("o/" + std::to_string(job)));
  const CommandResult run = site_.RunTransport();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Compares the whole of stderr, so an additional line fails the test too. The job is number 1
  // because it is the first posting on a fresh site.
  EXPECT_EQ(run.err, "zebtransport: job 1: handed on to bob@mybbs.example (local)\n");
  EXPECT_TRUE(site_.SpoolFiles().empty());
  EXPECT_EQ(site_.FetchAll(TransportSite::kBob), std::vector<std::string>{posted});
}

TEST_F(ZebTransportTest, APostingToAStrangerComesBackAsANoticePythonReadsWithoutADefect) {
  // The address is outside the site's domain and the method is local, so the message goes back to
  // Ann. A returned job counts as done, hence exit 0.
  site_.Post(TransportSite::kAnn, "carl@example.net", "Greetings");
  const CommandResult run = site_.RunTransport();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> fetched = site_.FetchAll(TransportSite::kAnn);
  ASSERT_EQ(fetched.size(), 1u);
  testing::WriteText(scratch_ / "notice", fetched[0]);
  // Python's parser is a second, independent reader of the notice; the lines looked for below are
  // what the checking script prints about it.
  const CommandResult python =
      testing::RunCommand("/usr/bin/python3", {ZEB_TEST_CHECK_NOTICE, scratch_ / "notice"});
  ASSERT_EQ(python.exitCode, 0) << python.err;
  EXPECT_EQ(python.out.find("defect"), std::string::npos) << python.out;
  for (const char* line : {"type multipart/report\n", "subject Undelivered: Greetings\n",
                           "final-recipient rfc822; carl@example.net\n", "status 5.1.2\n",
                           "to annlee@mybbs.example\n"}) {
    EXPECT_NE(python.out.find(line), std::string::npos) << line << python.out;
  }
}

TEST_F(ZebTransportTest, TheExitStatusSaysWhetherTheSpoolWasWorkedOn) {
  // said is the expected start of stderr; an empty one matches whatever was printed.
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* said;
  };
  // No job is posted, so the plain runs have nothing to hand on and exit 0. The 64 rows end in the
  // command line parser, before the spool is touched; the 75 row gets as far as the pass.
  const Case cases[] = {
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"--once"}, 0, ""},
      {{}, 0, ""},
      {{"--tree", "/nonexistent/uucp"}, 75, "zebtransport: the spool cannot be handled now: "},
      {{"--bogus"}, 64, "zebtransport: unknown argument --bogus; usage: zebtransport"},
      {{"--once", "--watch"}, 64, "zebtransport: --once and --watch exclude each other"},
      {{"--tree"}, 64, "zebtransport: option --tree needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    const CommandResult run = site_.RunTransport(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // With position 0, rfind looks at the very start only, so this is a "starts with" test.
    EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
  }
  EXPECT_EQ(site_.RunTransport({"--version"}).out,
            "zebtransport (ZEB Mail) " ZEB_TEST_VERSION "\n");
  EXPECT_NE(site_.RunTransport({"--help"}).out.find("usage: zebtransport"), std::string::npos);
}

TEST_F(ZebTransportTest, TwoTransportsAtTheSameMomentHandEachJobOnOnce) {
  UseSendmail("sleep 20");
  std::map<std::string, int> expected;
  for (int k = 0; k < 12; ++k) {
    const std::int32_t job =
        site_.Post(TransportSite::kAnn, "carl@example.net", "job " + std::to_string(k));
    ++expected[WithoutEnvelopeLine(testing::ReadText(site_.Spool("o/" + std::to_string(job))))];
  }
  BackgroundProcess first;
  BackgroundProcess second;
  ASSERT_TRUE(Start(first, {"--once"}, "first") && Start(second, {"--once"}, "second"));
  EXPECT_EQ(first.Wait(30s), 0) << Errors("first");
  EXPECT_EQ(second.Wait(30s), 0) << Errors("second");
  std::map<std::string, int> handed;
  for (const RecordingStub::Call& call : sendmail_.Calls()) ++handed[call.input];
  EXPECT_EQ(handed, expected) << "every message exactly once";
  EXPECT_TRUE(site_.SpoolFiles().empty());
}

// Kills a transport at a spread of moments during its hand-off, then lets
// one run to its end: the message arrives at least once, and never half.
TEST_F(ZebTransportTest, ATransportKilledAnywhereInAHandOffLosesNothingAndHandsNothingOnHalf) {
  for (const char* method : {"local", "sendmail"}) {
    SCOPED_TRACE(method);
    if (std::string(method) == "sendmail") UseSendmail("sleep 5");
    const int kKills = 24;
    std::vector<std::string> posted;
    for (int k = 0; k < kKills; ++k) {
      const std::int32_t job = site_.Post(TransportSite::kAnn, "bob@mybbs.example",
                                          "kill " + std::to_string(k), std::string(20000 + k, 'k'));
      posted.push_back(testing::ReadText(site_.Spool("o/" + std::to_string(job))));
      BackgroundProcess transport;
      ASSERT_TRUE(Start(transport, {"--once"}, "killed"));
      std::this_thread::sleep_for(std::chrono::microseconds(500 * k));
      transport.Signal(SIGKILL);
      transport.Wait(10s);
      const CommandResult rest = site_.RunTransport();
      ASSERT_EQ(rest.exitCode, 0) << rest.err;
      // No job is left; a kill between removing a job's command file and
      // its other files may leave those two.
      for (const std::string& file : site_.SpoolFiles()) {
        ASSERT_EQ(file.substr(0, 2), "o/") << "after kill " << k << ": " << rest.err;
      }
    }
    std::vector<std::string> arrived;
    if (std::string(method) == "local") {
      arrived = site_.FetchAll(TransportSite::kBob);
    } else {
      std::this_thread::sleep_for(100ms);  // a killed transport's sendmail finishes on its own
      for (const RecordingStub::Call& call : sendmail_.Calls()) arrived.push_back(call.input);
      for (std::string& message : posted) message = WithoutEnvelopeLine(message);
    }
    std::map<std::string, int> times;
    for (const std::string& message : arrived) ++times[message];
    for (const std::string& message : posted) EXPECT_GE(times[message], 1) << "lost";
    EXPECT_LE(arrived.size(), 2 * posted.size());
    RecordProperty(std::string(method) + "HandedOnTwice",
                   static_cast<int>(arrived.size() - posted.size()));
    for (const auto& [message, n] : times) {
      EXPECT_NE(std::find(posted.begin(), posted.end(), message), posted.end())
          << "half a message (" << message.size() << " bytes) was handed on";
    }
  }
}

TEST_F(ZebTransportTest, WatchHandsOnNewJobsAtOnceRetriesOnTimeAndEndsOnSigterm) {
  // Exit status 75 is EX_TEMPFAIL, so the first try fails for the time being and the job is kept
  // for a retry.
  UseSendmail("exit 75");
  site_.SetTransport("RetryDelay", "2");
  BackgroundProcess watch;
  ASSERT_TRUE(Start(watch, {"--watch"}, "watch"));
  std::this_thread::sleep_for(200ms);  // started and watching: the spool is empty
  site_.Post(TransportSite::kAnn, "carl@example.net");
  ASSERT_TRUE(testing::WaitFor([&] { return sendmail_.Calls().size() == 1; }, 5s))
      << "the new job was not taken at once: " << Errors("watch");
  // Changed only after the first call has been seen, so that the first try fails and the second
  // succeeds.
  sendmail_.Behave("exit 0");
  const auto failed = std::chrono::steady_clock::now();
  ASSERT_TRUE(testing::WaitFor([&] { return site_.SpoolFiles().empty(); }, 6s)) << Errors("watch");
  // The bound is well below the 2 second delay because WallTime counts whole seconds: a failure at
  // 10.9 counts as 10, is due at 12 and so is retried after 1.1 seconds. The rest allows for the
  // polling above.
  EXPECT_GE(std::chrono::steady_clock::now() - failed, 900ms) << "tried again before its time";
  EXPECT_EQ(sendmail_.Calls().size(), 2u);

  watch.Signal(SIGTERM);
  // A signal is the normal end of --watch, hence 0, whereas a stopped --once exits with 75.
  EXPECT_EQ(watch.Wait(5s), 0);
  const std::string errors = Errors("watch");
  EXPECT_NE(errors.find("job 1: try 1 failed, next at "), std::string::npos) << errors;
  EXPECT_NE(errors.find("job 1: handed on to carl@example.net (sendmail)"), std::string::npos);
}

}  // namespace
}  // namespace zeb::site
