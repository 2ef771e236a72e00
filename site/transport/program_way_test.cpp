// The ways out through other programs. sendmail is a recording stub that
// keeps its arguments, environment, descriptors and standard input, and
// ends as each row of the exit-status table says. uux is Debian's real
// Taylor UUCP in a private configuration: the job it queues is carried to
// a second private spool as the neighbour's uucico would receive it, and
// the real uuxqt there runs a recording rmail.
#include "site/transport/program_way.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "site/transport/testing/transport_site.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using testing::RecordingStub;
using namespace std::chrono_literals;

// A message with everything a byte-for-byte copy can get wrong.
std::string AwkwardMessage() {
  // The message opens with a From line and headers, as a mail file does, so the stub and rmail get
  // the shape of real mail.
  std::string message = "From annlee@mybbs.example Wed, 23 Dec 2026 22:00:00\nSubject: bytes\n\n";
  // All 256 byte values in order, NUL, CR and LF among them, so a copy that treats the text as a C
  // string or converts characters shows up.
  for (int i = 0; i < 256; ++i) message += static_cast<char>(i);
  // Lone dots ended by LF and by CRLF catch a reader that stops at a dot or changes line ends; a
  // line starting with "From " catches mailbox quoting, which would put a > before it.
  message += "\r\n\r\n.\n.\r\nFrom the start of a line\n";
  // One very long line, larger than the usual 64 KiB pipe buffer on Linux, so a copy that counts
  // on a single write or a bounded line buffer comes up short.
  message += std::string(200'000, 'x');
  return message;  // and no LF at the end
}

// Each test gets a fresh stub, directory and stop flag, with the message already written. HandOn
// reads settings_ and the stub's behaviour at the moment of the call, so a test may change either
// between two calls.
class SendmailWayTest : public ::testing::Test {
 protected:
  SendmailWayTest() {
    settings_.method = Method::Sendmail;
    settings_.sendmail = stub_.path();
    // Short, so that the test of a program running too long stays quick; the other stubs must
    // finish within it.
    settings_.timeout = 1s;
    testing::WriteText(data_, AwkwardMessage());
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

TEST_F(SendmailWayTest, SendmailGetsOneArgumentPerAddressAFixedEnvironmentAndTheMessageAsItIs) {
  // Set in the test's own environment, which a plainly inherited environment would pass on to the
  // child.
  const testing::ScopedEnv secret("ZEB_PASSWORD", "not for sendmail");
  const int leaked = ::open("/dev/null", O_RDONLY);  // a descriptor without close-on-exec
  // The trailing comma is there to show that HandToProgram passes an address on unchanged.
  const Outcome handed = HandOn({"bob@example.org,", "carl@example.net"});
  ::close(leaked);
  ASSERT_TRUE(handed.ok()) << handed.reason;
  const std::vector<RecordingStub::Call> calls = stub_.Calls();
  // Two addresses, one run. It is an ASSERT because the lines below index calls[0].
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::string>{stub_.path(), "-oi", "-f", "annlee@mybbs.example", "--",
                                      "bob@example.org,", "carl@example.net"}));
  // The whole list is compared, so one extra variable, such as ZEB_PASSWORD, fails the test.
  EXPECT_EQ(calls[0].environment,
            (std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"}));
  // Just the three standard streams: the descriptor opened above must be closed before the program
  // runs.
  EXPECT_EQ(calls[0].descriptors, (std::set<std::string>{"0", "1", "2"}));
  EXPECT_EQ(calls[0].input, AwkwardMessage()) << "byte for byte";
}

TEST_F(SendmailWayTest, TheExitStatusIsReadAsSendmailsOwn) {
  struct Case {
    const char* behaviour;
    int exitCode;
    const char* reason;
  };
  // The rows cover each branch of SendmailVerdict: success, try again, a sysexits failure kept as
  // it is (67, 69), a status outside that range turned into EX_UNAVAILABLE (1), and death by a
  // signal.
  const Case cases[] = {
      {"exit 0", EX_OK, ""},
      {"exit 75", EX_TEMPFAIL, "sendmail exited with 75"},
      {"exit 67", EX_NOUSER, "sendmail exited with 67"},
      {"exit 69", EX_UNAVAILABLE, "sendmail exited with 69"},
      {"exit 1", EX_UNAVAILABLE, "sendmail exited with 1"},
      {"signal 9", EX_TEMPFAIL, "sendmail was killed by signal 9"},
      {"signal 11", EX_TEMPFAIL, "sendmail was killed by signal 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    stub_.Behave(c.behaviour);
    const Outcome handed = HandOn();
    EXPECT_EQ(handed.exitCode, c.exitCode);
    // An empty text is found at position 0 of any string, so the "exit 0" row asks nothing of the
    // reason.
    EXPECT_NE(handed.reason.find(c.reason), std::string::npos) << handed.reason;
  }
  // Seven rows, seven recorded calls: HandToProgram runs the program once even when the outcome
  // says to try again, and leaves repeating to its caller.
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
    // On a line with fewer fields the later strings stay empty.
    fields >> kind >> from >> to >> user >> options >> temp >> mode >> notify >> size;
    std::string command;
    // The command is the rest of the line, spaces included; skipping the blanks first keeps the
    // separator out of it.
    std::getline(fields >> std::ws, command);
    // The name's first two characters are its directory: D.0017 lies in D. on both sides. The file
    // is called temp here and to there, so the copy also renames it.
    const std::string source = root_ / ("here/spool/hub/" + temp.substr(0, 2) + "/" + temp);
    const std::string arrivals = root_ / "there/spool/mybbs1/";
    testing::MakeDirs(arrivals + to.substr(0, 2));
    testing::CopyFile(source, arrivals + to.substr(0, 2) + "/" + to);
    // An S line only moves a file. If that is an execute file, its X. name already takes it to the
    // right directory.
    if (kind != "E") return;
    std::string execute = "U " + user + " mybbs1\nF " + to + "\nI " + to + "\nC " + command + "\n";
    // Options Z and R become lines of the same letter, R with the notify field as the address to
    // report to.
    if (options.find('Z') != std::string::npos) execute += "Z\n";
    if (options.find('R') != std::string::npos) execute += "R " + notify + "\n";
    testing::MakeDirs(arrivals + "X.");
    // It shares the data file's name after the first two characters: D.0017 is run by X./X.0017.
    testing::WriteText(arrivals + "X./X." + to.substr(2), execute);
  }

  testing::TempDir root_;
};

TEST(UuxWay, TheNeighboursRmailGetsTheAddressesAndExactlyTheMessage) {
  // Skipped and not failed, so the other tests stay useful on a machine without these programs.
  if (!testing::Exists(kUux) || !testing::Exists(kUuxqt)) {
    GTEST_SKIP() << "Debian's uucp package (uux, uuxqt) is not installed; scripts/setup.sh "
                    "installs it";
  }
  UucpPair uucp;
  testing::TempDir dir;
  const std::string data = dir / "17";
  testing::WriteText(data, AwkwardMessage());
  TransportSettings settings;
  settings.method = Method::Uux;
  settings.uux = uucp.Uux();
  settings.uuxConfig = uucp.Config("here");
  settings.neighbour = "hub";
  StopFlag stop;

  // One address with a domain and one without, to show that both reach rmail in the same form.
  const Outcome queued =
      HandToProgram(settings, "annlee@mybbs.example", {"carl@example.net", "dora"}, data, stop);
  ASSERT_TRUE(queued.ok()) << queued.reason;
  // The job is only queued so far, since -r starts no transfer. Carry must come before RunUuxqt,
  // which otherwise finds nothing to do.
  uucp.Carry();
  ASSERT_EQ(uucp.RunUuxqt(), 0);

  const std::vector<RecordingStub::Call> calls = uucp.rmail.Calls();
  ASSERT_EQ(calls.size(), 1u) << "uuxqt ran rmail once\n" << uucp.Logs();
  // The program's own name and the two addresses, whose parentheses uux has removed.
  ASSERT_EQ(calls[0].arguments.size(), 3u);
  EXPECT_EQ(calls[0].arguments[1], "carl@example.net");
  EXPECT_EQ(calls[0].arguments[2], "dora");
  EXPECT_EQ(calls[0].input, AwkwardMessage()) << "byte for byte";
}

// Nothing is started here: UuxArguments and UuxVerdict work from their parameters alone, so this
// runs without uucp installed.
TEST(UuxWay, UuxIsGivenTheAddressInParenthesesAndAFailureIsTriedAgain) {
  TransportSettings settings;
  settings.method = Method::Uux;
  settings.uux = "/usr/bin/uux";
  settings.neighbour = "hub";
  // With no configuration set, -I is left out along with its value.
  EXPECT_EQ(UuxArguments(settings, "annlee@mybbs.example", {"carl@example.net"}),
            (std::vector<std::string>{"/usr/bin/uux", "-r", "-z", "-a", "annlee@mybbs.example", "-",
                                      "hub!rmail", "(carl@example.net)"}));
  settings.uuxConfig = "/etc/zeb/uucp.conf";
  EXPECT_EQ(UuxArguments(settings, "a@b", {"c@d", "e@f"}),
            (std::vector<std::string>{"/usr/bin/uux", "-I", "/etc/zeb/uucp.conf", "-r", "-z", "-a",
                                      "a@b", "-", "hub!rmail", "(c@d)", "(e@f)"}));
  // Status 67 would be final from sendmail; from uux it is a retry like the others.
  for (const ProgramEnd& end : {ProgramEnd{.how = ProgramEnd::How::Exited, .code = 1},
                                ProgramEnd{.how = ProgramEnd::How::Exited, .code = 67},
                                ProgramEnd{.how = ProgramEnd::How::Signalled, .code = 9}}) {
    EXPECT_EQ(UuxVerdict("uux", end).exitCode, EX_TEMPFAIL) << end.code;
  }
  EXPECT_TRUE(UuxVerdict("uux", ProgramEnd{.how = ProgramEnd::How::Exited, .code = 0}).ok());
}

}  // namespace
}  // namespace zeb::site
