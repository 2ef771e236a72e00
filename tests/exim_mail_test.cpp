// The site connected to a real mail server: Debian's Exim, run privately
// (no daemon; its configuration, spool, logs and a maildir standing for
// the Internet in a temporary directory) from tests/data/exim.conf, the
// file the README's recipe is copied from. Mail comes in through Exim's
// pipe transport into zebdeliver and a caller's folder; mail a caller posts
// leaves through zebtransport's sendmail way into Exim and on; mail from
// the UUCP neighbour comes through Taylor's real uuxqt, Exim's rmail and
// the same pipe; what Exim refuses, and what zebdeliver cannot deliver for
// the time being, lands where a sysop expects: one failure notice, or a
// retry. Each message is read by Python's email package.
//
// Run by root, Exim keeps its privilege and delivers as the user "nobody"
// (for rmail, as "uucp", whom uuxqt runs it as), who then owns the test's
// site; run by anybody else, Exim gives its privilege up for the private
// configuration and delivers as that user.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "site/transport/testing/transport_site.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb {
namespace {

using namespace std::chrono_literals;
using testing::CommandResult;
using testing::TransportSite;

constexpr char kExim[] = "/usr/sbin/exim4";
constexpr char kPython[] = "/usr/bin/python3";

// Who Exim delivers as, and who owns the site it delivers into.
struct MailUser {
  std::string name;
  std::string group;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Root's choice is `rootChoice`, anybody else is himself.
MailUser DeliveringUser(const char* rootChoice = "nobody") {
  const passwd* user = ::geteuid() == 0 ? ::getpwnam(rootChoice) : ::getpwuid(::geteuid());
  if (user == nullptr) return {};
  const group* group = ::getgrgid(user->pw_gid);
  return {user->pw_name, group != nullptr ? group->gr_name : "", user->pw_uid, user->pw_gid};
}

// Gives a directory tree to the user (root only) and lets everybody
// through its top, so that Exim's delivery processes reach it.
void HandOver(const std::string& top, const MailUser& user) {
  namespace fs = std::filesystem;
  fs::permissions(top, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  if (::geteuid() != 0) return;
  ::lchown(top.c_str(), user.uid, user.gid);
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    ::lchown(entry.path().c_str(), user.uid, user.gid);
  }
}

// "field value" lines of tests/exim_check_message.py for a message.
std::map<std::string, std::string> ReadByPython(const std::string& message) {
  testing::TempDir dir;
  testing::WriteText(dir / "message", message);
  const CommandResult read =
      testing::RunCommand(kPython, {ZEB_TEST_CHECK_MESSAGE, dir / "message"});
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < read.out.size()) {
    const std::size_t end = read.out.find('\n', at);
    const std::string line = read.out.substr(at, end - at);
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    fields[name] += fields.contains(name) && name == "defect" ? " " + value : value;
    at = end == std::string::npos ? read.out.size() : end + 1;
  }
  fields["python-error"] = read.err;
  return fields;
}

// A private Exim for a TransportSite: tests/data/exim.conf with the site's
// values, the test's directories and any further macros.
class PrivateExim {
 public:
  PrivateExim(TransportSite& site, const MailUser& user,
              const std::map<std::string, std::string>& macros = {})
      : user_(user) {
    for (const char* sub : {"spool", "log", "maildir", "bin"}) testing::MakeDirs(root_ / sub);
    // There before Exim's first line, so that they are the delivering
    // user's as well as root's to write.
    for (const char* log : {"log/mainlog", "log/rejectlog", "log/paniclog"}) {
      testing::WriteText(root_ / log, "");
    }
    testing::CopyFile(ZEB_TEST_EXIM_CONF, Config());
    std::filesystem::permissions(Config(), std::filesystem::perms(0644));
    testing::CopyFile(ZEB_TEST_DELIVER_PROGRAM, root_ / "bin/zebdeliver");
    std::filesystem::permissions(root_ / "bin/zebdeliver", std::filesystem::perms(0755));
    macros_ = {{"ZEB_DOMAIN", TransportSite::kDomain},
               {"ZEB_SITE", site.server().ProfileDir()},
               {"ZEB_USER", user.name},
               {"ZEB_DELIVER", root_ / "bin/zebdeliver"},
               {"ZEB_TEST_ROOT", root_.path()},
               {"ZEB_TEST_GROUP", user.group}};
    for (const auto& [name, value] : macros) macros_[name] = value;
    HandOver(root_.path(), user);
    ::lchown(Config().c_str(), 0, 0);  // Exim takes a configuration only from root or itself
    HandOver(std::filesystem::path(site.server().root()).parent_path().string(), user);
    HandOver(site.server().ProfileDir(), user);
  }

  std::string Config() const { return root_ / "exim.conf"; }

  // exim4 -C FILE -DNAME=VALUE...: the Sendmail setting's words too.
  std::vector<std::string> Command() const {
    std::vector<std::string> command = {kExim, "-C", Config()};
    for (const auto& [name, value] : macros_) command.push_back("-D" + name + "=" + value);
    return command;
  }
  std::string SendmailSetting() const {
    std::string setting;
    for (const std::string& word : Command()) setting += word + " ";
    return setting + "-odi";
  }

  CommandResult Run(const std::vector<std::string>& arguments,
                    const std::string& input = {}) const {
    std::vector<std::string> all = Command();
    all.erase(all.begin());
    all.insert(all.end(), arguments.begin(), arguments.end());
    return testing::RunCommand(kExim, all, input);
  }
  // A message taken in as a local program hands it over, delivered at once.
  CommandResult Receive(const std::string& sender, const std::string& recipient,
                        const std::string& message) const {
    return Run({"-odi", "-oi", "-f", sender, "--", recipient}, message);
  }
  int Queued() const { return std::stoi("0" + Run({"-bpc"}).out); }
  void RunQueue() const { Run({"-odi", "-qff"}); }

  // The messages delivered to the test's Internet, oldest first.
  std::vector<std::string> Internet() const {
    std::vector<std::string> messages;
    for (const std::string& name : testing::FilesIn(root_ / "maildir/new")) {
      messages.push_back(testing::ReadText(root_ / ("maildir/new/" + name)));
    }
    return messages;
  }
  // Exim's log; a delivery process of a private configuration says its
  // lines on stderr instead, which callers add from the run.
  std::string Log() const {
    return testing::ReadText(root_ / "log/mainlog") + testing::ReadText(root_ / "log/paniclog");
  }

 private:
  MailUser user_;
  testing::TempDir root_;
  std::map<std::string, std::string> macros_;
};

class EximMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::Exists(kExim)) {
      GTEST_SKIP() << "Debian's Exim (exim4-daemon-light) is not installed; scripts/setup.sh "
                      "installs it";
    }
    ASSERT_FALSE(user_.name.empty()) << "no user to deliver as";
  }

  void UseSendmail(const PrivateExim& exim) {
    site_.SetTransport("Method", "sendmail");
    site_.SetTransport("Sendmail", exim.SendmailSetting());
  }

  MailUser user_ = DeliveringUser();
  TransportSite site_;
};

constexpr char kFromCarl[] =
    "From: Carl Ortiz <carl@example.org>\n"
    "To: Ann Lee <annlee@mybbs.example>\n"
    "Subject: Minutes of the meeting\n"
    "Message-ID: <minutes-1@example.org>\n"
    "Date: Mon, 04 Jan 2027 10:00:00 +0000\n"
    "\n"
    "Ann,\n"
    "\n"
    "the minutes are attached to nothing at all.\n";

TEST_F(EximMailTest, MailForACallerGoesThroughEximsPipeIntoTheCallersFolder) {
  const PrivateExim exim(site_, user_);
  const CommandResult taken = exim.Receive("carl@example.org", "annlee@mybbs.example", kFromCarl);
  ASSERT_EQ(taken.exitCode, 0) << taken.err << exim.Log();
  const std::vector<std::string> folder = site_.FolderMessages(TransportSite::kAnn);
  ASSERT_EQ(folder.size(), 1u) << exim.Log();
  std::map<std::string, std::string> read = ReadByPython(folder[0]);
  EXPECT_EQ(read["defect"], "") << read["python-error"];
  EXPECT_EQ(read["return-path"], "<carl@example.org>");
  EXPECT_EQ(read["from"], "Carl Ortiz <carl@example.org>");
  EXPECT_EQ(read["subject"], "Minutes of the meeting");
  EXPECT_EQ(read["text"], "Ann,||the minutes are attached to nothing at all.|");
  EXPECT_NE(read["envelope"], "") << "the pipe's UUCP From line, as rmail's mail has";
}

// zebdeliver's 67 is final for Exim: the sender gets Exim's notice with
// zebdeliver's reason, and the message does not stay in the queue.
TEST_F(EximMailTest, MailForNobodyOfTheSiteBouncesWithZebdeliversReason) {
  const PrivateExim exim(site_, user_);
  const CommandResult taken = exim.Receive("carl@example.org", "nobody@mybbs.example", kFromCarl);
  ASSERT_EQ(taken.exitCode, 0) << taken.err;
  const std::vector<std::string> bounced = exim.Internet();
  ASSERT_EQ(bounced.size(), 1u) << exim.Log();
  EXPECT_NE(bounced[0].find("zebdeliver: "), std::string::npos) << bounced[0];
  const std::string said = exim.Log() + taken.err;
  EXPECT_NE(said.find("** nobody@mybbs.example"), std::string::npos) << said;
  EXPECT_NE(said.find("zebdeliver transport output: zebdeliver: "), std::string::npos) << said;
  EXPECT_EQ(exim.Queued(), 0);
}

// A folder the delivery cannot write makes zebdeliver exit 75, which Exim
// keeps in its queue; once the folder can be written, a queue run
// delivers it.
TEST_F(EximMailTest, ADeliveryThatFailsForTheTimeBeingStaysInEximsQueueAndGoesLater) {
  const PrivateExim exim(site_, user_);
  const std::string mail = site_.server().MailDir();
  std::filesystem::permissions(mail, std::filesystem::perms(0500));
  const CommandResult taken = exim.Receive("carl@example.org", "annlee@mybbs.example", kFromCarl);
  ASSERT_EQ(taken.exitCode, 0) << taken.err;
  EXPECT_TRUE(site_.FolderMessages(TransportSite::kAnn).empty());
  const std::string said = exim.Log() + taken.err;
  EXPECT_NE(said.find("== annlee@mybbs.example R=zebmail T=zebdeliver defer"), std::string::npos)
      << said;
  EXPECT_NE(said.find("returned 75"), std::string::npos) << said;
  EXPECT_EQ(exim.Queued(), 1) << exim.Log();
  EXPECT_TRUE(exim.Internet().empty()) << "no bounce";

  std::filesystem::permissions(mail, std::filesystem::perms(0700));
  exim.RunQueue();
  EXPECT_EQ(site_.FolderMessages(TransportSite::kAnn).size(), 1u) << exim.Log();
  EXPECT_EQ(exim.Queued(), 0);
}

// The disk failing under the delivery (EIO, as reading /proc/self/mem where
// nothing is mapped gives) is a temporary failure as Exim and Postfix read
// it: exit 75, not 74, with the I/O error on stderr.
TEST_F(EximMailTest, ZebdeliverExitsTemporarilyWithTheIOErrorNamedWhenTheDiskFails) {
  testing::TempDir dir;
  const int memory = ::open("/proc/self/mem", O_RDONLY);
  ASSERT_GE(memory, 0);
  const int errors = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, memory, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  const std::string profile = "ZEB_PROFILE_DIR=" + site_.server().ProfileDir();
  char* argv[] = {const_cast<char*>(ZEB_TEST_DELIVER_PROGRAM), const_cast<char*>("annlee"),
                  nullptr};
  char* envp[] = {const_cast<char*>(profile.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, ZEB_TEST_DELIVER_PROGRAM, &actions, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(memory);
  ::close(errors);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 75);
  EXPECT_EQ(testing::ReadText(dir / "err"),
            "zebdeliver: read the message input: Input/output error\n");
  EXPECT_TRUE(site_.FolderMessages(TransportSite::kAnn).empty());
}

// The sendmail way into Exim: the RFC 822 message without the UUCP
// envelope line, the caller's address as the envelope sender; one posting
// to the Internet, one back into the site through Exim and zebdeliver.
TEST_F(EximMailTest, APostingLeavesThroughEximAsTheRfc822MessageWithItsSender) {
  const PrivateExim exim(site_, user_);
  UseSendmail(exim);
  ASSERT_GE(site_.Post(TransportSite::kAnn, "Carl Ortiz <carl@example.org>", "Minutes",
                       "Hello Carl,\r\nthe minutes.\r\n"),
            0);
  ASSERT_GE(site_.Post(TransportSite::kAnn, "bob@mybbs.example", "Lunch", "At one?\r\n"), 0);
  const CommandResult run = site_.RunTransport();
  ASSERT_EQ(run.exitCode, 0) << run.err << exim.Log();
  EXPECT_NE(run.err.find("handed on to carl@example.org (sendmail)"), std::string::npos) << run.err;
  EXPECT_TRUE(site_.SpoolFiles().empty());

  const std::vector<std::string> internet = exim.Internet();
  ASSERT_EQ(internet.size(), 1u) << exim.Log();
  std::map<std::string, std::string> read = ReadByPython(internet[0]);
  EXPECT_EQ(read["defect"], "") << read["python-error"];
  EXPECT_EQ(read["envelope"], "") << internet[0];
  EXPECT_EQ(read["return-path"], "<annlee@mybbs.example>");
  EXPECT_NE(read["from"].find("annlee@mybbs.example"), std::string::npos) << read["from"];
  EXPECT_EQ(read["to"], "Carl Ortiz <carl@example.org>");
  EXPECT_EQ(read["subject"], "Minutes");
  EXPECT_NE(read["text"].find("Hello Carl,"), std::string::npos) << read["text"];
  EXPECT_EQ(internet[0].find("\nFrom annlee"), std::string::npos) << "no envelope line inside";

  const std::vector<std::string> bob = site_.FolderMessages(TransportSite::kBob);
  ASSERT_EQ(bob.size(), 1u) << exim.Log();
  read = ReadByPython(bob[0]);
  EXPECT_EQ(read["defect"], "") << read["python-error"];
  EXPECT_EQ(read["return-path"], "<annlee@mybbs.example>");
  EXPECT_EQ(read["subject"], "Lunch");
}

// What Exim refuses while it reads (its size limit) it reports itself
// (-oee) and exits 0: the caller gets exactly one notice, Exim's.
TEST_F(EximMailTest, AMessageOverEximsSizeLimitGetsOneFailureNoticeEximsOwn) {
  const PrivateExim exim(site_, user_, {{"ZEB_SIZE_LIMIT", "64K"}});
  UseSendmail(exim);
  const std::string big =
      "From annlee@mybbs.example Mon Jan  4 10:00:00 2027\n"
      "From: Ann Lee <annlee@mybbs.example>\n"
      "To: carl@example.org\n"
      "Subject: The whole archive\n"
      "\n" +
      std::string(100'000, 'a') + "\n";
  site_.WriteJob(1, big, TransportSite::ExecuteText(1, "carl@example.org"),
                 TransportSite::CommandText(1));
  const CommandResult run = site_.RunTransport();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(site_.SpoolFiles().empty());
  EXPECT_TRUE(site_.Quarantined().empty());
  EXPECT_TRUE(exim.Internet().empty());
  const std::vector<std::string> notices = site_.FolderMessages(TransportSite::kAnn);
  ASSERT_EQ(notices.size(), 1u) << "one notice\n" << run.err << exim.Log();
  std::map<std::string, std::string> read = ReadByPython(notices[0]);
  EXPECT_EQ(read["defect"], "") << read["python-error"];
  EXPECT_EQ(read["subject"], "Mail failure - message too big");
  EXPECT_NE(read["from"].find("Mail Delivery System"), std::string::npos) << read["from"];
}

// Exim with a full spool exits 1: every job waits for its retry, none is
// returned, and all go once Exim takes mail again.
TEST_F(EximMailTest, JobsEximRefusesForAFullSpoolAreTriedAgainNotReturned) {
  const PrivateExim full(site_, user_, {{"ZEB_TEST_SPOOL_FULL", "1"}});
  UseSendmail(full);
  site_.SetTransport("RetryDelay", "1");
  for (int k = 0; k < 5; ++k) {
    ASSERT_GE(site_.Post(TransportSite::kAnn, "carl@example.org", "job " + std::to_string(k)), 0);
  }
  const CommandResult refused = site_.RunTransport();
  ASSERT_EQ(refused.exitCode, 0) << refused.err;
  for (int job : {1, 4, 7, 10, 13}) {
    EXPECT_NE(refused.err.find("job " + std::to_string(job) + ": try 1 failed"), std::string::npos)
        << refused.err;
  }
  EXPECT_NE(refused.err.find("exim4 exited with 1"), std::string::npos) << refused.err;
  EXPECT_EQ(site_.SpoolFiles().size(), 15u);
  EXPECT_TRUE(site_.FolderMessages(TransportSite::kAnn).empty()) << "no notice";
  EXPECT_TRUE(full.Internet().empty());

  const PrivateExim room(site_, user_);
  UseSendmail(room);
  std::this_thread::sleep_for(1100ms);  // RetryDelay
  const CommandResult retried = site_.RunTransport();
  ASSERT_EQ(retried.exitCode, 0) << retried.err;
  EXPECT_TRUE(site_.SpoolFiles().empty()) << retried.err;
  EXPECT_EQ(room.Internet().size(), 5u) << room.Log();
}

// The README gives every setting of the recipe parts of tests/data/exim.conf,
// the file these tests run, line for line (indented as a Markdown code block).
TEST(EximRecipe, TheReadmeCopiesTheRecipeOfTheFileTheTestsRun) {
  const std::string readme = testing::ReadText(ZEB_TEST_README);
  const std::string config = testing::ReadText(ZEB_TEST_EXIM_CONF);
  bool inRecipe = false;
  int lines = 0;
  std::size_t at = 0;
  while (at < config.size()) {
    const std::size_t end = config.find('\n', at);
    const std::string line = config.substr(at, end - at);
    at = end == std::string::npos ? config.size() : end + 1;
    if (line.starts_with("# ---- ")) {
      inRecipe = line.starts_with("# ---- recipe");
      continue;
    }
    if (!inRecipe || line.empty() || line.starts_with("#")) continue;  // comments may differ
    ++lines;
    EXPECT_NE(readme.find("\n    " + line + "\n"), std::string::npos) << line;
  }
  EXPECT_GT(lines, 15);
}

constexpr char kUuxqt[] = "/usr/sbin/uuxqt";

// This site's Taylor UUCP in a private configuration, with a job its
// neighbour hub sent for rmail, as hub's uucico leaves it in the spool.
// rmail is Exim's ("exim -i -oee") on the private configuration; uuxqt
// runs as a copy without its set-user-id bit (run by root, it runs rmail
// as the uucp user).
class UucpSite {
 public:
  explicit UucpSite(const PrivateExim& exim) {
    for (const char* sub : {"bin", "rmail", "spool/hub/D.", "spool/hub/X.", "pub", "lock"}) {
      testing::MakeDirs(root_ / sub);
    }
    std::filesystem::copy_file(kUuxqt, root_ / "bin/uuxqt");
    std::string rmail = "#!/bin/sh\nexec";
    for (const std::string& word : exim.Command()) rmail += " '" + word + "'";
    // What Exim says goes to a file, since uuxqt keeps only the exit status.
    testing::WriteText(root_ / "rmail/rmail",
                       rmail + " -i -oee -odi \"$@\" 2>>'" + (root_ / "rmail.err") + "'\n");
    std::string config = "nodename mybbs1\n";
    for (const auto& [key, sub] :
         {std::pair{"spool", "spool"}, {"pubdir", "pub"}, {"lockdir", "lock"}}) {
      config += std::string(key) + " " + (root_ / sub) + "\n";
    }
    for (const char* file : {"logfile", "statfile", "debugfile", "sysfile", "portfile", "dialfile",
                             "callfile", "passwdfile"}) {
      config += std::string(file) + " " + (root_ / file) + "\n";
      testing::WriteText(root_ / file, "");
    }
    testing::WriteText(root_ / "config", config);
    testing::WriteText(root_ / "sysfile",
                       "system hub\ncommands rmail\ncommand-path " + (root_ / "rmail") + "\n");
  }

  void Arrive(const std::string& recipient, const std::string& message) {
    testing::WriteText(root_ / "spool/hub/D./D.hubN0001", message);
    testing::WriteText(root_ / "spool/hub/X./X.hubX0001",
                       "U carl hub\nF D.hubN0001\nI D.hubN0001\nC rmail " + recipient + "\n");
  }

  CommandResult RunUuxqt(const MailUser& user) const {
    HandOver(root_.path(), user);
    std::filesystem::permissions(root_ / "rmail/rmail", std::filesystem::perms(0755));
    return testing::RunCommand(root_ / "bin/uuxqt", {"-I", root_ / "config"});
  }
  // uuxqt's log and what Exim said.
  std::string Log() const {
    return testing::ReadText(root_ / "logfile") + testing::ReadText(root_ / "rmail.err");
  }

 private:
  testing::TempDir root_;
};

// Mail from the UUCP neighbour: uuxqt runs rmail, Exim's, which takes the
// sender from the job's "From " line and routes the mail as any other,
// through the pipe into zebdeliver.
TEST_F(EximMailTest, MailFromTheUucpNeighbourGoesThroughRmailAndEximIntoTheCallersFolder) {
  if (!testing::Exists(kUuxqt)) {
    GTEST_SKIP() << "Debian's uucp package (uuxqt) is not installed; scripts/setup.sh installs it";
  }
  MailUser uucp = DeliveringUser("uucp");
  ASSERT_FALSE(uucp.name.empty()) << "no uucp user";
  if (::geteuid() == 0) {  // uuxqt, run by root, runs rmail as uucp in root's group
    uucp.group = "root";
    uucp.gid = 0;
  }
  const PrivateExim exim(site_, uucp);
  UucpSite here(exim);
  here.Arrive(
      "annlee@mybbs.example",
      "From carl@example.org Mon Jan  4 10:00:00 2027 remote from hub\n" + std::string(kFromCarl));
  const CommandResult run = here.RunUuxqt(uucp);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(here.Log().find("ERROR"), std::string::npos) << here.Log();
  const std::vector<std::string> folder = site_.FolderMessages(TransportSite::kAnn);
  ASSERT_EQ(folder.size(), 1u) << here.Log() << exim.Log();
  std::map<std::string, std::string> read = ReadByPython(folder[0]);
  EXPECT_EQ(read["defect"], "") << read["python-error"];
  EXPECT_EQ(read["return-path"], "<carl@example.org>") << "the sender of the From line";
  EXPECT_EQ(read["subject"], "Minutes of the meeting");
  EXPECT_EQ(read["text"], "Ann,||the minutes are attached to nothing at all.|");
}

}  // namespace
}  // namespace zeb
