// The ways out through other programs. sendmail is a recording stub that
// keeps its arguments, environment, descriptors and standard input, and
// ends as each row of the exit-status table says. uux is Debian's real
// Taylor UUCP in a private configuration: the job it queues is carried to
// a second private spool as the neighbour's uucico would receive it, and
// the real uuxqt there runs a recording rmail; every printable character
// of an address goes through both, to show which addresses uux carries.
#include "site/transport/program_way.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "site/transport/testing/transport_site.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using testing::CommandResult;
using testing::RecordingStub;
using namespace std::chrono_literals;

constexpr char kEnvelopeLine[] = "From annlee@mybbs.example Wed, 23 Dec 2026 22:00:00\n";

// A message with everything a byte-for-byte copy can get wrong, without
// the envelope line the spool's data file starts with.
std::string AwkwardMessage() {
  std::string message = "Subject: bytes\n\n";
  for (int i = 0; i < 256; ++i) message += static_cast<char>(i);
  message += "\r\n\r\n.\n.\r\nFrom the start of a line\n";
  message += std::string(200'000, 'x');
  return message;  // and no LF at the end
}

// The data file as the server module writes it: the UUCP envelope line,
// then the RFC 822 message.
std::string AwkwardJob() {
  return kEnvelopeLine + AwkwardMessage();
}

class SendmailWayTest : public ::testing::Test {
 protected:
  SendmailWayTest() {
    settings_.method = Method::Sendmail;
    settings_.sendmail = stub_.path();
    settings_.timeout = 1s;
    testing::WriteText(data_, AwkwardJob());
  }

  Outcome HandOn(const std::vector<std::string>& addresses = {"bob@example.org"}) {
    return HandToProgram(settings_, "annlee@mybbs.example", addresses, data_, stop_);
  }

  RecordingStub stub_{"sendmail"};
  testing::TempDir dir_;
  // Declared after dir_ because members are initialised in order of declaration and this path is
  // built from it.
  std::string data_ = dir_ / "17";
  TransportSettings settings_;
  StopFlag stop_;
};

// The message goes without its envelope line, whose sender is in -f; the
// mail server is told to report what it refuses itself (-oee).
TEST_F(SendmailWayTest, SendmailGetsOneArgumentPerAddressAFixedEnvironmentAndTheRfc822Message) {
  const testing::ScopedEnv secret("ZEB_PASSWORD", "not for sendmail");
  const int leaked = ::open("/dev/null", O_RDONLY);  // a descriptor without close-on-exec
  const Outcome handed = HandOn({"bob@example.org,", "carl@example.net"});
  ::close(leaked);
  ASSERT_TRUE(handed.ok()) << handed.reason;
  const std::vector<RecordingStub::Call> calls = stub_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::string>{stub_.path(), "-oi", "-oee", "-f", "annlee@mybbs.example",
                                      "--", "bob@example.org,", "carl@example.net"}));
  EXPECT_EQ(calls[0].environment,
            (std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"}));
  EXPECT_EQ(calls[0].descriptors, (std::set<std::string>{"0", "1", "2"}));
  EXPECT_EQ(calls[0].input, AwkwardMessage()) << "byte for byte, from the second line";
}

TEST_F(SendmailWayTest, TheSendmailSettingsOwnOptionsComeBeforeTheTransports) {
  settings_.sendmailOptions = {"-C", "/etc/exim4/zeb.conf", "-odi"};
  ASSERT_TRUE(HandOn().ok());
  const std::vector<RecordingStub::Call> calls = stub_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(
      calls[0].arguments,
      (std::vector<std::string>{stub_.path(), "-C", "/etc/exim4/zeb.conf", "-odi", "-oi", "-oee",
                                "-f", "annlee@mybbs.example", "--", "bob@example.org"}));
}

// Only a first line that is a whole envelope line is left out.
TEST_F(SendmailWayTest, AMessageWithoutAnEnvelopeLineGoesWhole) {
  const std::string longFirstLine = "From " + std::string(2000, 'f') + "\nSubject: x\n\nx\n";
  for (const std::string& message : {std::string("Subject: no envelope\n\nFrom me\n"),
                                     std::string("From "), longFirstLine, std::string()}) {
    SCOPED_TRACE(message.substr(0, 30));
    testing::WriteText(data_, message);
    ASSERT_TRUE(HandOn().ok());
    EXPECT_EQ(stub_.Calls().back().input, message);
  }
  testing::WriteText(data_, "From a@b x\n");
  ASSERT_TRUE(HandOn().ok());
  EXPECT_EQ(stub_.Calls().back().input, "") << "an envelope line and nothing else";
}

// <sysexits.h>: usage, data, user, host, permission and configuration are
// final; every other failure, and 1 (Exim's for a full spool), is tried
// again.
TEST_F(SendmailWayTest, TheExitStatusIsReadAsSysexitsMeanIt) {
  struct Case {
    const char* behaviour;
    int exitCode;
    const char* reason;
  };
  const Case cases[] = {
      {"exit 0", EX_OK, ""},
      {"exit 64", EX_USAGE, "sendmail exited with 64"},
      {"exit 65", EX_DATAERR, "sendmail exited with 65"},
      {"exit 67", EX_NOUSER, "sendmail exited with 67"},
      {"exit 68", EX_NOHOST, "sendmail exited with 68"},
      {"exit 77", EX_NOPERM, "sendmail exited with 77"},
      {"exit 78", EX_CONFIG, "sendmail exited with 78"},
      {"exit 75", EX_TEMPFAIL, "sendmail exited with 75"},
      {"exit 66", EX_TEMPFAIL, "sendmail exited with 66"},
      {"exit 69", EX_TEMPFAIL, "sendmail exited with 69"},
      {"exit 70", EX_TEMPFAIL, "sendmail exited with 70"},
      {"exit 71", EX_TEMPFAIL, "sendmail exited with 71"},
      {"exit 72", EX_TEMPFAIL, "sendmail exited with 72"},
      {"exit 73", EX_TEMPFAIL, "sendmail exited with 73"},
      {"exit 74", EX_TEMPFAIL, "sendmail exited with 74"},
      {"exit 76", EX_TEMPFAIL, "sendmail exited with 76"},
      {"exit 1", EX_TEMPFAIL, "sendmail exited with 1"},
      {"exit 2", EX_TEMPFAIL, "sendmail exited with 2"},
      {"exit 100", EX_TEMPFAIL, "sendmail exited with 100"},
      {"signal 9", EX_TEMPFAIL, "sendmail was killed by signal 9"},
      {"signal 11", EX_TEMPFAIL, "sendmail was killed by signal 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    stub_.Behave(c.behaviour);
    const Outcome handed = HandOn();
    EXPECT_EQ(handed.exitCode, c.exitCode);
    EXPECT_NE(handed.reason.find(c.reason), std::string::npos) << handed.reason;
  }
  EXPECT_EQ(stub_.Calls().size(), std::size(cases));
}

TEST_F(SendmailWayTest, AProgramThatCannotStartOrRunsTooLongIsTriedAgainLater) {
  // A name inside the test's own directory, where nothing has created it.
  settings_.sendmail = dir_ / "no-such-sendmail";
  const Outcome missing = HandOn();
  EXPECT_EQ(missing.exitCode, EX_TEMPFAIL);
  EXPECT_NE(missing.reason.find("cannot start"), std::string::npos) << missing.reason;

  settings_.sendmail = stub_.path();
  // Far longer than the one second timeout, so the program can only end by being cut off.
  stub_.Behave("sleep 10000");
  const auto start = std::chrono::steady_clock::now();
  const Outcome slow = HandOn();
  EXPECT_EQ(slow.exitCode, EX_TEMPFAIL);
  EXPECT_NE(slow.reason.find("ran too long"), std::string::npos) << slow.reason;
  // The bound leaves room for a slow machine above the one second timeout, yet fails if the stub
  // is left to sleep to its end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(SendmailWayTest, AProgramIsDoneWhenItExitsEvenIfItsChildKeepsItsOutputOpen) {
  // The stub exits with 0 while a child of its own still holds the output open. Waiting for end of
  // file on that output, instead of for the exit, would delay the result or turn it into a
  // timeout.
  stub_.Behave("linger 10000\nexit 0");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(HandOn().ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(SendmailWayTest, AStopEndsARunningProgramAtOnce) {
  // Raised well above the five second bound below, so that an early end can come from the stop
  // alone and not from the timeout.
  settings_.timeout = 60s;
  stub_.Behave("sleep 10000");
  // HandOn blocks this thread, so the request has to come from another. The 200 ms give the
  // program time to be started first.
  std::thread stopper([this] {
    std::this_thread::sleep_for(200ms);
    stop_.Request();
  });
  const auto start = std::chrono::steady_clock::now();
  const Outcome stopped = HandOn();
  // Joined before anything else: destroying a thread that is still joinable would end the whole
  // test program.
  stopper.join();
  EXPECT_EQ(stopped.exitCode, EX_TEMPFAIL);
  // A timeout gives EX_TEMPFAIL too; the reason is what tells a stop from it.
  EXPECT_NE(stopped.reason.find("stopped"), std::string::npos) << stopped.reason;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// ---- uux and uuxqt -------------------------------------------------------------------

constexpr char kUux[] = "/usr/bin/uux";
constexpr char kUuxqt[] = "/usr/sbin/uuxqt";

// Two Taylor UUCP systems in private configurations, each with its own
// spool: this site, mybbs1, and its neighbour hub, whose rmail is a
// recording stub. Both programs run as copies without their set-user-id
// bit, so everything stays the test's own.
class UucpPair {
 public:
  // Opening the permissions comes last, so that it reaches the copied programs and the
  // configuration files made before it.
  UucpPair() {
    testing::MakeDirs(root_ / "bin");
    for (const char* program : {kUux, kUuxqt}) {
      std::filesystem::copy_file(
          program, root_ / ("bin/" + std::filesystem::path(program).filename().string()));
    }
    MakeSystem("here", "mybbs1", "system hub\n");
    // The hub lets mybbs1 run rmail alone, and looks for it in the stub's directory alone, so an
    // rmail installed on the machine is not run instead.
    MakeSystem("there", "hub", "system mybbs1\ncommands rmail\ncommand-path " + rmail.dir() + "\n");
    // Run by root, uux and uuxqt become the uucp user: every directory and
    // file is open to them.
    OpenToAll(root_.path());
    OpenToAll(rmail.dir());
  }

  std::string Uux() const { return root_ / "bin/uux"; }
  std::string Config(const char* system) const { return root_ / (std::string(system) + "/config"); }

  // What the neighbour's uucico does with the job queued here: each file
  // comes into hub's spool under its name there; an E command (Taylor's
  // one-step execution) gets the execute file the receiving side writes.
  void Carry() {
    // Where Taylor UUCP keeps the command files of jobs queued for hub. One file may hold several
    // lines, each moving one file.
    const std::string queue = root_ / "here/spool/hub/C.";
    for (const auto& entry : std::filesystem::directory_iterator(queue)) {
      std::istringstream lines(testing::ReadText(entry.path().string()));
      for (std::string line; std::getline(lines, line);) CarryLine(line);
    }
    // The constructor's pass came before these files existed, so they need one of their own before
    // uuxqt can read them.
    OpenToAll(root_ / "there/spool");
  }

  // The lines of the queue's command files, each file's once.
  std::set<std::string> QueuedLines() const {
    std::set<std::string> lines;
    const std::string queue = root_ / "here/spool/hub/C.";
    if (!testing::Exists(queue)) return lines;
    for (const auto& entry : std::filesystem::directory_iterator(queue)) {
      std::istringstream text(testing::ReadText(entry.path().string()));
      for (std::string line; std::getline(text, line);) lines.insert(line);
    }
    return lines;
  }

  // Both systems' UUCP logs, for a failure message.
  std::string Logs() const {
    return testing::ReadText(root_ / "here/logfile") + testing::ReadText(root_ / "there/logfile");
  }

  // With hub's configuration uuxqt works through the second spool and leaves the one of mybbs1
  // alone.
  int RunUuxqt() const {
    return testing::RunCommand(root_ / "bin/uuxqt", {"-I", Config("there")}).exitCode;
  }

  RecordingStub rmail{"rmail"};

 private:
  // Every path the configuration names lies under root_/name, so neither system uses the spool,
  // locks or logs of the machine.
  void MakeSystem(const std::string& name, const std::string& node, const std::string& sys) {
    const std::string dir = root_ / name;
    for (const char* sub : {"spool", "pub", "lock"}) testing::MakeDirs(dir + "/" + sub);
    std::string config = "nodename " + node + "\n";
    for (const auto& [key, sub] :
         {std::pair{"spool", "spool"}, {"pubdir", "pub"}, {"lockdir", "lock"}}) {
      config += std::string(key) + " " + dir + "/" + sub + "\n";
    }
    for (const char* file : {"logfile", "statfile", "debugfile", "sysfile", "portfile", "dialfile",
                             "callfile", "passwdfile"}) {
      config += std::string(file) + " " + dir + "/" + file + "\n";
    }
    // These four are read as input and exist empty. The sysfile gets its text below, and the log,
    // statistics and debug files are left to the programs.
    for (const char* file : {"portfile", "dialfile", "callfile", "passwdfile"}) {
      testing::WriteText(dir + "/" + file, "");
    }
    testing::WriteText(dir + "/config", config);
    testing::WriteText(dir + "/sysfile", sys);
  }

  static void OpenToAll(const std::string& top) {
    namespace fs = std::filesystem;
    // The recursive walk below does not visit the top directory itself.
    fs::permissions(top, fs::perms::all);
    constexpr fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::group_write |
                                     fs::perms::others_read | fs::perms::others_write;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      // Directories get full access outright. Files only gain read and write, which keeps the
      // execute bit on the copied uux and uuxqt.
      fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : kReadWrite,
                      entry.is_directory() ? fs::perm_options::replace : fs::perm_options::add);
    }
  }

  // "S|E FROM TO USER -OPTIONS TEMP MODE NOTIFY [SIZE COMMAND]"
  void CarryLine(const std::string& line) {
    std::istringstream fields(line);
    std::string kind, from, to, user, options, temp, mode, notify, size;
    fields >> kind >> from >> to >> user >> options >> temp >> mode >> notify >> size;
    std::string command;
    std::getline(fields >> std::ws, command);
    const std::string source = root_ / ("here/spool/hub/" + temp.substr(0, 2) + "/" + temp);
    const std::string arrivals = root_ / "there/spool/mybbs1/";
    testing::MakeDirs(arrivals + to.substr(0, 2));
    testing::CopyFile(source, arrivals + to.substr(0, 2) + "/" + to);
    if (kind != "E") return;
    std::string execute = "U " + user + " mybbs1\nF " + to + "\nI " + to + "\nC " + command + "\n";
    if (options.find('Z') != std::string::npos) execute += "Z\n";
    if (options.find('R') != std::string::npos) execute += "R " + notify + "\n";
    if (options.find('e') != std::string::npos) execute += "e\n";
    testing::MakeDirs(arrivals + "X.");
    testing::WriteText(arrivals + "X./X." + to.substr(2), execute);
  }

  testing::TempDir root_;
};

TEST(UuxWay, TheNeighboursRmailGetsTheAddressesAndExactlyTheMessage) {
  if (!testing::Exists(kUux) || !testing::Exists(kUuxqt)) {
    GTEST_SKIP() << "Debian's uucp package (uux, uuxqt) is not installed; scripts/setup.sh "
                    "installs it";
  }
  UucpPair uucp;
  testing::TempDir dir;
  const std::string data = dir / "17";
  testing::WriteText(data, AwkwardJob());
  TransportSettings settings;
  settings.method = Method::Uux;
  settings.uux = uucp.Uux();
  settings.uuxConfig = uucp.Config("here");
  settings.neighbour = "hub";
  StopFlag stop;

  const Outcome queued =
      HandToProgram(settings, "annlee@mybbs.example", {"carl@example.net", "dora"}, data, stop);
  ASSERT_TRUE(queued.ok()) << queued.reason;
  uucp.Carry();
  ASSERT_EQ(uucp.RunUuxqt(), 0);

  const std::vector<RecordingStub::Call> calls = uucp.rmail.Calls();
  ASSERT_EQ(calls.size(), 1u) << "uuxqt ran rmail once\n" << uucp.Logs();
  ASSERT_EQ(calls[0].arguments.size(), 3u);
  EXPECT_EQ(calls[0].arguments[1], "carl@example.net");
  EXPECT_EQ(calls[0].arguments[2], "dora");
  EXPECT_EQ(calls[0].input, AwkwardJob()) << "byte for byte, the envelope line for rmail too";
}

// Every printable character in an address, each queued by the real uux on
// its own and the queue carried to the neighbour, whose real uuxqt runs
// rmail: the way carries an address exactly when uux queues it as it
// stands (no command for the neighbour's shell, no argument split or cut)
// and rmail gets it whole.
TEST(UuxWay, AnAddressGoesByUuxExactlyWhenUuxQueuesItAsItStands) {
  if (!testing::Exists(kUux) || !testing::Exists(kUuxqt)) {
    GTEST_SKIP() << "Debian's uucp package (uux, uuxqt) is not installed; scripts/setup.sh "
                    "installs it";
  }
  UucpPair uucp;
  testing::TempDir dir;
  const std::string data = dir / "17";
  testing::WriteText(data, "From annlee@mybbs.example x\nSubject: c\n\nc\n");
  TransportSettings settings;
  settings.method = Method::Uux;
  settings.uux = uucp.Uux();
  settings.uuxConfig = uucp.Config("here");
  settings.neighbour = "hub";
  StopFlag stop;
  std::map<std::string, std::string> queued;  // address -> its line in the queue
  for (char c = ' '; c < 0x7F; ++c) {
    const std::string address = std::string("a") + c + "b@example.org";
    const std::set<std::string> before = uucp.QueuedLines();
    HandToProgram(settings, "annlee@mybbs.example", {address}, data, stop);
    for (const std::string& line : uucp.QueuedLines()) {
      if (!before.contains(line)) queued[address] = line;
    }
  }
  uucp.Carry();
  uucp.RunUuxqt();
  std::set<std::string> received;
  for (const RecordingStub::Call& call : uucp.rmail.Calls()) {
    if (call.arguments.size() == 2) received.insert(call.arguments[1]);
  }
  for (char c = ' '; c < 0x7F; ++c) {
    const std::string address = std::string("a") + c + "b@example.org";
    SCOPED_TRACE(address);
    ASSERT_TRUE(queued.contains(address)) << "uux queued nothing\n" << uucp.Logs();
    std::istringstream fields(queued[address]);
    std::string kind, from, to, user, options;
    fields >> kind >> from >> to >> user >> options;
    const bool asItStands = options.find('e') == std::string::npos &&
                            queued[address].ends_with(" rmail " + address) &&
                            received.contains(address);
    const Outcome carried = CheckCarried(settings, address);
    EXPECT_EQ(carried.ok(), asItStands) << queued[address] << "\n" << carried.reason;
    if (!carried.ok()) {
      EXPECT_EQ(carried.exitCode, EX_USAGE);
      const std::string named = c == ' ' ? "holds a blank," : "holds '" + std::string(1, c) + "',";
      EXPECT_NE(carried.reason.find(named), std::string::npos) << carried.reason;
    }
  }
  settings.method = Method::Sendmail;
  EXPECT_TRUE(CheckCarried(settings, "\"john smith\"@example.org").ok()) << "sendmail takes any";
}

// What uux would make of a quoted local part with a blank, which is why the
// way refuses it: the neighbour's rmail would get two wrong addresses.
TEST(UuxWay, UuxWouldSplitAnAddressAtItsBlank) {
  if (!testing::Exists(kUux) || !testing::Exists(kUuxqt)) {
    GTEST_SKIP() << "Debian's uucp package (uux, uuxqt) is not installed; scripts/setup.sh "
                    "installs it";
  }
  UucpPair uucp;
  testing::TempDir dir;
  const std::string data = dir / "17";
  testing::WriteText(data, "From annlee@mybbs.example x\nSubject: c\n\nc\n");
  const CommandResult queued =
      testing::RunCommand(uucp.Uux(),
                          {"-I", uucp.Config("here"), "-r", "-z", "-a", "annlee@mybbs.example", "-",
                           "hub!rmail", "(\"john smith\"@example.org)"},
                          testing::ReadText(data));
  EXPECT_EQ(queued.exitCode, 0) << "uux says it queued the job: " << queued.err;
  uucp.Carry();
  uucp.RunUuxqt();
  const std::vector<RecordingStub::Call> calls = uucp.rmail.Calls();
  ASSERT_EQ(calls.size(), 1u) << uucp.Logs();
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::string>{calls[0].arguments[0], "\"john", "smith\"@example.org)"}));
  TransportSettings settings;
  settings.method = Method::Uux;
  const Outcome carried = CheckCarried(settings, "\"john smith\"@example.org");
  EXPECT_EQ(carried.exitCode, EX_USAGE);
  EXPECT_NE(carried.reason.find("uux cannot carry this address: it holds '\"' and a blank,"),
            std::string::npos)
      << carried.reason;
}

TEST(UuxWay, UuxIsGivenTheAddressInParenthesesAndAFailureIsTriedAgain) {
  TransportSettings settings;
  settings.method = Method::Uux;
  settings.uux = "/usr/bin/uux";
  settings.neighbour = "hub";
  EXPECT_EQ(UuxArguments(settings, "annlee@mybbs.example", {"carl@example.net"}),
            (std::vector<std::string>{"/usr/bin/uux", "-r", "-z", "-a", "annlee@mybbs.example", "-",
                                      "hub!rmail", "(carl@example.net)"}));
  settings.uuxConfig = "/etc/zeb/uucp.conf";
  EXPECT_EQ(UuxArguments(settings, "a@b", {"c@d", "e@f"}),
            (std::vector<std::string>{"/usr/bin/uux", "-I", "/etc/zeb/uucp.conf", "-r", "-z", "-a",
                                      "a@b", "-", "hub!rmail", "(c@d)", "(e@f)"}));
  // uux's own failures (69: no such system, 75: its spool) are tried again,
  // read by the same table as sendmail's.
  for (const ProgramEnd& end : {ProgramEnd{.how = ProgramEnd::How::Exited, .code = 1},
                                ProgramEnd{.how = ProgramEnd::How::Exited, .code = 69},
                                ProgramEnd{.how = ProgramEnd::How::Exited, .code = 75},
                                ProgramEnd{.how = ProgramEnd::How::Signalled, .code = 9}}) {
    EXPECT_EQ(HandOffVerdict("uux", end).exitCode, EX_TEMPFAIL) << end.code;
  }
  EXPECT_EQ(HandOffVerdict("uux", ProgramEnd{.how = ProgramEnd::How::Exited, .code = 64}).exitCode,
            EX_USAGE);
  EXPECT_TRUE(HandOffVerdict("uux", ProgramEnd{.how = ProgramEnd::How::Exited, .code = 0}).ok());
}

}  // namespace
}  // namespace zeb::site
