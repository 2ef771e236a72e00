// The built bbsd program as a sysop runs it, each command a separate
// process: init with the built modules, sign, the user commands, help and
// the exit codes. The site's files are checked as they lie on the disk,
// with the openssl program and the link's signature check as outside
// judges.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "hosts/link/module_signature.h"
#include "hosts/server/bbsd/user_db.h"
#include "platform/profile/profile.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::bbsd {
namespace {

namespace fs = std::filesystem;
using zeb::testing::CommandResult;
using zeb::testing::ReadBytes;
using zeb::testing::ReadText;
using zeb::testing::TempDir;

// Each test runs the program as a child process and then judges what it left behind: the exit
// code, the two output texts and the files on the disk. The fixture names a site directory inside
// a temporary one, and a site must be made there by init before the user, sign or info commands
// have anything to work on. State passes from one run to the next only through that directory,
// which the tests also read and change directly, through the profile calls and the user database.
// Password prompts need a terminal, so those runs go through a pseudo-terminal that types the
// replies.
CommandResult Bbsd(const std::vector<std::string>& arguments, const std::string& input = {}) {
  return zeb::testing::RunCommand(ZEB_TEST_BBSD_PROGRAM, arguments, input);
}

// A program on PATH, for posix_spawn, which does not search it.
std::string OnPath(const std::string& name) {
  // The null test comes first because building a string from a null pointer is undefined.
  std::string path = std::getenv("PATH") == nullptr ? "/usr/bin:/bin" : std::getenv("PATH");
  // Running up to and including path.size() also visits an empty last element. For "/a:/b" (5
  // characters) start is 0, then 3, then 6, which ends the loop. An empty element gives the bare
  // name, looked up in the current directory.
  for (std::size_t start = 0; start <= path.size();) {
    // The last element has no colon after it, so find gives npos, and min turns that into the end
    // of the text.
    const std::size_t colon = std::min(path.find(':', start), path.size());
    const fs::path candidate = fs::path(path.substr(start, colon - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = colon + 1;
  }
  // Nothing on PATH fitted, so this file may not exist; callers get a path in every case and need
  // no test for an empty one.
  return "/usr/bin/" + name;
}

// A file that cannot be examined has mode 0, which is neither a regular file nor a directory, so
// the type checks of the callers fail for a missing file without a separate test.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// Every file below dir: its bytes (none for a directory) and mode, by
// relative path.
std::map<std::string, std::pair<std::string, mode_t>> Snapshot(const std::string& dir) {
  // The map orders the entries by path, so two snapshots compare equal whatever order the
  // directory was walked in. Times are not recorded: only names, bytes and modes count as a
  // change.
  std::map<std::string, std::pair<std::string, mode_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    files[fs::relative(entry.path(), dir).string()] = {
        entry.is_directory() ? std::string() : ReadText(path), ModeOf(path)};
  }
  return files;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted to compare them with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ProfileText(const std::string& file, const char* section, const char* key) {
  // The default "(missing)" tells an absent key from one that is there with an empty value, such
  // as Neighbour in [Transport], which reads as "".
  char value[256];
  ProfileReadText(section, key, "(missing)", value, sizeof value, file.c_str());
  return value;
}

// One line on stderr that starts "bbsd: ".
void ExpectOneErrorLine(const CommandResult& run) {
  // rfind from position 0 can match only at the very start, so this asks whether the text begins
  // with the prefix.
  EXPECT_EQ(run.err.rfind("bbsd: ", 0), 0u) << run.err;
  // The first line end must also be the last character. An empty text would pass here, as both
  // sides are then the largest size_t, so the check above is the one that catches it.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

class BbsdProgramTest : public ::testing::Test {
 protected:
  // Only the path is chosen here; the directory is not created, because init has to be seen making
  // it.
  BbsdProgramTest() : site_(root_ / "site") {}

  // The caller's options follow the fixed arguments. Standard input is empty and no terminal is
  // given, so a site made this way has a sysop without a password unless the options say
  // otherwise.
  CommandResult Init(std::vector<std::string> options = {}) {
    std::vector<std::string> arguments = {"init", site_, "--modules", ZEB_TEST_MODULE_DIR};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return Bbsd(arguments);
  }
  // A failed ASSERT leaves only this function, not the test that called it. When it is called from
  // SetUp, GoogleTest skips the test body.
  void MakeSite() {
    const CommandResult init = Init({"--name", "The Analytical Engine"});
    ASSERT_EQ(init.exitCode, 0) << init.err;
  }
  std::string Path(const std::string& relative) const { return site_ + "/" + relative; }
  // bbsd user ACTION SITE arguments...
  CommandResult User(const std::string& action, std::vector<std::string> arguments = {},
                     const std::string& input = {}) {
    // The words go in front of the caller's own: User("balance", {"ada", "+50"}) runs "bbsd user
    // balance SITE ada +50".
    arguments.insert(arguments.begin(), {"user", action, site_});
    return Bbsd(arguments, input);
  }

  // Declared before site_, since members are built in this order and the constructor derives site_
  // from it.
  TempDir root_;
  std::string site_;
};

TEST_F(BbsdProgramTest, InitMakesEveryFileOfTheSiteWithItsMode) {
  const CommandResult init = Init();
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_EQ(init.err, "");
  EXPECT_EQ(NamesIn(root_.path()), std::vector<std::string>{"site"});  // no temporary is left

  const std::vector<std::string> directories = {
      "tls",          "keys",         "modules",  "uucp/usr/bbsmail/mail",
      "uucp/spool/o", "uucp/spool/c", "uucp/temp"};
  for (const std::string& dir : directories) EXPECT_TRUE(S_ISDIR(ModeOf(Path(dir)))) << dir;
  const std::vector<std::pair<std::string, mode_t>> files = {{"zeb.ini", 0644},
                                                             {"users.db", 0600},
                                                             {"tls/cert.pem", 0644},
                                                             {"tls/key.pem", 0600},
                                                             {"keys/module.key", 0600},
                                                             {"keys/module.pub", 0644},
                                                             {"modules/zebserv.dll", 0644},
                                                             {"modules/zebterm.dll", 0644},
                                                             {"modules/zebterm.dll.sig", 0644}};
  for (const auto& [file, mode] : files) {
    const mode_t found = ModeOf(Path(file));
    EXPECT_TRUE(S_ISREG(found)) << file;
    // The umask may take more from a public file, never from a secret one.
    if (mode == 0600) {
      // Compared exactly, with the set-id and sticky bits included: a secret file may have neither
      // more nor fewer permissions than 0600.
      EXPECT_EQ(found & 07777, 0600u) << file;
    } else {
      // No bit outside the wanted mode may be set. For 0644, a umask of 077 leaves 0600, which
      // passes; a file with 0664 leaves 0020 and fails.
      EXPECT_EQ(found & 07777 & ~mode, 0u) << file;
      EXPECT_NE(found & 0400, 0u) << file;
    }
  }
  EXPECT_EQ(ReadBytes(Path("modules/zebterm.dll")),
            ReadBytes(std::string(ZEB_TEST_MODULE_DIR) + "/zebterm.dll"));
  // The key files hold raw bytes: hexadecimal text or a line end after the key would change these
  // sizes.
  EXPECT_EQ(ReadBytes(Path("keys/module.key")).size(), 64u);
  EXPECT_EQ(ReadBytes(Path("keys/module.pub")).size(), 32u);
}

TEST_F(BbsdProgramTest, InitFillsEverySettingTheModuleAndTheHostRead) {
  MakeSite();
  const std::string ini = Path("zeb.ini");
  // Searching the whole text for the placeholder also covers keys that the table below does not
  // name.
  EXPECT_EQ(ReadText(ini).find("NotSetYet"), std::string::npos);
  const std::map<std::string, std::string> expected = {{"UserName", "bbsmail"},
                                                       {"LocalSite", "zebbbs"},
                                                       {"DomainName", "localhost"},
                                                       {"BBSName", "The Analytical Engine"},
                                                       {"Attachment", "Yes"},
                                                       {"ZEBTag", "Yes"},
                                                       {"ZEBTagString", "ZEB Mail"},
                                                       {"WinNetDir", Path("uucp")},
                                                       {"MailCost", "0"},
                                                       {"NewsCost", "0"}};
  for (const auto& [key, value] : expected) {
    // WinNetDir is the one value that depends on the temporary directory; it must be the full path
    // of the site's own uucp directory.
    EXPECT_EQ(ProfileText(ini, "ZEBOV!", key.c_str()), value) << key;
  }
  EXPECT_EQ(ProfileText(ini, "ZEBOV!", "FileId"), "(missing)");  // the spool counts from 1
  // Settings are written under a lock file beside the profile, and none may be left once init has
  // ended.
  EXPECT_FALSE(zeb::testing::Exists(ini + ".lock"));
  // The code differs from site to site, so only its form is checked. regex_match must match the
  // whole text, which makes it exactly 11 characters.
  EXPECT_TRUE(std::regex_match(ProfileText(ini, "Bbsd", "SiteCode"), std::regex("[A-Z0-9]{11}")));
  EXPECT_EQ(ProfileText(ini, "Bbsd", "Listen"), "127.0.0.1:2323");
  EXPECT_EQ(ProfileText(ini, "Bbsd", "LoginDelay"), "1000");
  EXPECT_EQ(ProfileText(ini, "Bbsd", "HandshakeTimeout"), "30");
  // The site's one user is its sysop.
  const CommandResult list = User("list");
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // The table is compared to the character: each column is as wide as its widest entry, a missing
  // last name is left blank and missing flags show as "-".
  EXPECT_EQ(list.out,
            "ID  HANDLE  FIRST  LAST  NETID  BALANCE  FLAGS\n"
            " 1  sysop   Sysop        sysop        0  -\n");
}

TEST_F(BbsdProgramTest, InitTakesTheSysopsSettings) {
  // The options come in both spellings, the value as the next word and the value after "=".
  // BBSName is not given, so the check below sees its default.
  const CommandResult init =
      Init({"--domain", "engine.example.org", "--site", "babbage-2", "--listen=[::1]:2424"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  const std::string ini = Path("zeb.ini");
  EXPECT_EQ(ProfileText(ini, "ZEBOV!", "DomainName"), "engine.example.org");
  EXPECT_EQ(ProfileText(ini, "ZEBOV!", "LocalSite"), "babbage-2");
  EXPECT_EQ(ProfileText(ini, "ZEBOV!", "BBSName"), "ZEB BBS");
  EXPECT_EQ(ProfileText(ini, "Bbsd", "Listen"), "[::1]:2424");
  EXPECT_NE(init.out.find("bbsd user add " + site_ + " HANDLE"), std::string::npos) << init.out;
  EXPECT_NE(init.out.find("bbsd serve " + site_), std::string::npos) << init.out;
}

TEST_F(BbsdProgramTest, InitIntoAnEmptyDirectoryReplacesIt) {
  fs::create_directory(site_);
  ASSERT_EQ(Init().exitCode, 0);
  EXPECT_TRUE(zeb::testing::Exists(Path("zeb.ini")));
  // A working directory left beside the site would show up here as a second name.
  EXPECT_EQ(NamesIn(root_.path()), std::vector<std::string>{"site"});
}

TEST_F(BbsdProgramTest, SecondInitChangesNothing) {
  MakeSite();
  const auto before = Snapshot(site_);
  // "not_uucp" has an underscore and would be refused for a new site, as "my_bbs" is in the test
  // of refusals. Here the run still succeeds, because an existing site is recognised before its
  // options matter.
  const CommandResult again = Init({"--name", "Another Name", "--site", "not_uucp"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, "bbsd: " + site_ + " is already a site; nothing changed\n");
  // Compared inside EXPECT_TRUE so that a failure does not print both maps, which hold the binary
  // contents of every file.
  EXPECT_TRUE(Snapshot(site_) == before);
  EXPECT_EQ(NamesIn(root_.path()), std::vector<std::string>{"site"});
}

TEST_F(BbsdProgramTest, InitRefusesWhatCannotBecomeASiteAndLeavesNothing) {
  // One directory of each unusable kind: one with a file in it, a plain file in place of a
  // directory, and a module directory without modules.
  zeb::testing::MakeDirs(root_ / "full");
  zeb::testing::WriteText(root_ / "full/notes.txt", "the sysop's notes");
  zeb::testing::WriteText(root_ / "plain-file", "x");
  zeb::testing::MakeDirs(root_ / "no-modules");
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;  // a part of the message
  };
  const std::string modules = ZEB_TEST_MODULE_DIR;
  // Each case breaks one rule and has the rest in order, so the message shows which check spoke.
  // The 80 letters in the long name exceed the limit of 79 characters by themselves, however short
  // the temporary path is.
  const std::vector<Case> cases = {
      {{root_ / "full", "--modules", modules}, "not empty and not a site"},
      {{root_ / "plain-file", "--modules", modules}, "not a directory"},
      {{root_ / "back\\slash", "--modules", modules}, "backslash"},
      {{root_ / "missing/site", "--modules", modules}, "no such directory"},
      {{root_ / "new", "--modules", root_ / "no-modules"}, root_ / "no-modules"},
      {{root_ / "new", "--modules", modules, "--site", "my_bbs"}, "UUCP"},
      {{root_ / "new", "--modules", modules, "--site", std::string(32, 'a')}, "UUCP"},
      {{root_ / "new", "--modules", modules, "--domain", "bbs..org"}, "domain"},
      {{root_ / "new", "--modules", modules, "--name", std::string(65, 'N')}, "BBS name"},
      {{root_ / "new", "--modules", modules, "--listen", "localhost"}, "--listen"},
      {{root_ / std::string(80, 'd'), "--modules", modules}, "79 characters"},
      {{root_ / "new", "--modules", modules, "--sysop", " sysop"}, "--sysop"},
      {{root_ / "new", "--modules", modules, "--transport", "smtp"}, "local, sendmail or uux"},
      {{root_ / "new", "--modules", modules, "--transport", "uux"}, "--neighbour"},
      {{root_ / "new", "--modules", modules, "--transport", "uux", "--neighbour", "-hub"},
       "--neighbour"},
      {{root_ / "new", "--modules", modules, "--transport", "sendmail", "--sendmail", "sendmail"},
       "absolute path"},
      {{root_ / "new", "--modules", modules, "--sendmail", "/usr/sbin/sendmail"},
       "--transport sendmail"},
      {{root_ / "new", "--modules", modules, "--transport", "sendmail", "--neighbour", "hub"},
       "--transport uux"},
  };
  // Taken after the three entries above were made, so the comparison at the end finds whatever a
  // refused init left behind, under the site's name or another.
  const std::vector<std::string> before = NamesIn(root_.path());
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"init"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandResult run = Bbsd(arguments);
    // A value that init refuses counts as a failed operation, status 1, and not as a usage error,
    // status 2.
    EXPECT_EQ(run.exitCode, 1) << c.arguments[0];
    ExpectOneErrorLine(run);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
  EXPECT_EQ(NamesIn(root_.path()), before);
  EXPECT_EQ(ReadText(root_ / "full/notes.txt"), "the sysop's notes");
}

TEST_F(BbsdProgramTest, TerminalModuleSignatureVerifiesWithTheSitesKeyAfterSign) {
  MakeSite();
  // VerifyModule runs in the test's own process, which has to start libsodium for itself.
  ASSERT_TRUE(link::StartSodium());
  const auto key = ReadBytes(Path("keys/module.pub"));
  // The size is settled before the copy, which would otherwise write past the end of the fixed
  // array.
  ASSERT_EQ(key.size(), link::kSigningKeyLength);
  link::SigningKey publicKey{};
  std::copy(key.begin(), key.end(), publicKey.begin());
  // Both files are read again on each call, so the same check judges the site after init, after
  // the module is replaced and after signing. A signature of the wrong length counts as not
  // verifying and is never copied.
  const auto verifies = [&] {
    const auto signature = ReadBytes(Path("modules/zebterm.dll.sig"));
    link::Signature s{};
    if (signature.size() != s.size()) return false;
    std::copy(signature.begin(), signature.end(), s.begin());
    return link::VerifyModule(ReadBytes(Path("modules/zebterm.dll")), s, publicKey);
  };
  EXPECT_TRUE(verifies());

  // The sysop replaces the module: the old signature no longer fits, sign makes one that does.
  zeb::testing::WriteText(Path("modules/zebterm.dll"), "a rebuilt terminal module");
  EXPECT_FALSE(verifies());
  const CommandResult sign = Bbsd({"sign", site_});
  ASSERT_EQ(sign.exitCode, 0) << sign.err;
  EXPECT_TRUE(verifies());
  // The replacement text "a rebuilt terminal module" is 25 characters long, so the size printed
  // shows that the new file was signed and not the old one.
  EXPECT_NE(sign.out.find("(25 bytes)"), std::string::npos) << sign.out;
  EXPECT_NE(sign.out.find(link::KeyFingerprint(publicKey)), std::string::npos) << sign.out;

  // A public key that is not the secret key's half is found before anything is written.
  const std::string signature = ReadText(Path("modules/zebterm.dll.sig"));
  // The false key has the right length, so it can be found only by comparing it with the secret
  // key, not by its size.
  zeb::testing::WriteBytes(Path("keys/module.pub"),
                           std::vector<std::uint8_t>(link::kSigningKeyLength, 7));
  const CommandResult mismatched = Bbsd({"sign", site_});
  EXPECT_EQ(mismatched.exitCode, 1);
  ExpectOneErrorLine(mismatched);
  EXPECT_EQ(ReadText(Path("modules/zebterm.dll.sig")), signature);
}

TEST_F(BbsdProgramTest, PrintedFingerprintIsTheOneOpensslComputes) {
  const CommandResult init = Init({"--name", "The Analytical Engine"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  // The match points into init.out, so that text has to outlive every use of it.
  std::smatch printed;
  // A SHA-256 hash is 32 bytes: 31 pairs of digits with a colon after them and a last pair without
  // one.
  ASSERT_TRUE(std::regex_search(init.out, printed, std::regex("(?:[0-9A-F]{2}:){31}[0-9A-F]{2}")))
      << init.out;

  const std::string openssl = OnPath("openssl");
  const CommandResult fingerprint = zeb::testing::RunCommand(
      openssl, {"x509", "-in", Path("tls/cert.pem"), "-noout", "-fingerprint", "-sha256"});
  ASSERT_EQ(fingerprint.exitCode, 0) << fingerprint.err;
  // openssl puts a label before "=" whose spelling depends on its version, so only what follows
  // the sign is compared.
  const std::size_t equals = fingerprint.out.find('=');
  ASSERT_NE(equals, std::string::npos) << fingerprint.out;
  EXPECT_EQ(fingerprint.out.substr(equals + 1), printed.str() + "\n");

  const CommandResult text =
      zeb::testing::RunCommand(openssl, {"x509", "-in", Path("tls/cert.pem"), "-noout", "-text"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The same name as subject and issuer is what a self-signed certificate shows. Localhost stands
  // among the alternative names because it is the default domain.
  for (const char* part :
       {"Version: 3", "Subject: CN = The Analytical Engine", "Issuer: CN = The Analytical Engine",
        "ecdsa-with-SHA256", "P-256", "DNS:localhost, IP Address:127.0.0.1", "CA:FALSE"}) {
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
  }
  // checkend succeeds when the certificate is still valid after that many seconds. Ten years of
  // 365 days are 315360000 seconds, so 315000000 leaves a margin of 100 hours.
  const CommandResult valid = zeb::testing::RunCommand(
      openssl, {"x509", "-in", Path("tls/cert.pem"), "-noout", "-checkend", "315000000"});
  EXPECT_EQ(valid.exitCode, 0) << "valid for ten years: " << valid.out;
}

struct TerminalRun {
  // Stays -1 when no process could be started, and is set to -1 again when the program ended by a
  // signal, so neither can pass for a real exit status.
  int exitCode = -1;
  std::string shown;  // all the terminal showed
};

// Runs bbsd on a new pseudo-terminal of its own and types each reply once
// its prompt has shown.
TerminalRun OnTerminal(const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& replies) {
  // argv points into these strings, so the vector must be complete before the pointers are taken
  // and must live until execv.
  std::vector<std::string> words = {ZEB_TEST_BBSD_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int terminal = -1;
  // The child gets the new terminal as its standard input, output and error and as its controlling
  // terminal; the parent keeps the other end. What the program prints and what the terminal echoes
  // therefore arrive mixed in one stream.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and stream buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  TerminalRun run;
  if (pid < 0) return run;
  std::size_t next = 0;
  std::size_t seen = 0;  // the shown text up to here answered a prompt
  pollfd ready{.fd = terminal, .events = POLLIN};
  while (poll(&ready, 1, 20000) > 0) {  // a guard against a hang, not a deadline
    char buffer[256];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once bbsd has gone
    run.shown.append(buffer, static_cast<std::size_t>(got));
    if (next < replies.size()) {
      // The search covers all the text collected so far, since a prompt may arrive split over
      // several reads. Starting at seen keeps a prompt that was already answered from being
      // answered again.
      const std::size_t prompt = run.shown.find(replies[next].first, seen);
      if (prompt != std::string::npos) {
        seen = prompt + replies[next].first.size();
        const std::string& reply = replies[next++].second;
        // Typed only now because a terminal may still echo input that arrives before the program
        // has turned the echo off, and the tests look for echoed passwords.
        EXPECT_EQ(write(terminal, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      }
    }
  }
  int status = 0;
  // The child is collected here, both to leave no zombie process and because its status is needed
  // for the exit code.
  waitpid(pid, &status, 0);
  close(terminal);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The sysop is a caller of the site from the start, and the addresses every
// site must answer (RFC 5321's postmaster, RFC 2142's abuse) reach him.
TEST_F(BbsdProgramTest, InitMakesTheSysopTheFirstUserAndNamesHimForPostmaster) {
  const CommandResult init = Init({"--sysop", "Grace"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  const std::string ini = Path("zeb.ini");
  for (const char* alias : {"postmaster", "sysop", "root", "abuse", "mailer-daemon"}) {
    EXPECT_EQ(ProfileText(ini, "Aliases", alias), "Grace") << alias;
  }
  std::string error;
  const auto db = UserDb::Open(Path("users.db"), &error);
  ASSERT_NE(db, nullptr) << error;
  // User 1 is the first number given out, so finding the sysop there shows that init added him
  // before anyone else.
  const std::optional<UserRecord> sysop = db->FindById(1);
  ASSERT_TRUE(sysop.has_value());
  EXPECT_EQ(sysop->handle, "Grace");
  EXPECT_EQ(sysop->netId, "Grace") << "his mail goes out from the address that reaches him";
  // Without a terminal and without --password-stdin there is no password yet.
  EXPECT_EQ(db->PasswordHashOf(1), std::string(kNoPassword));
  // The mark for "no password" must not match an empty one, or a sysop who has not set a password
  // could be logged in as by leaving the field blank.
  EXPECT_FALSE(VerifyPassword(kNoPassword, ""));
  EXPECT_NE(init.out.find("The sysop Grace (user 1) receives the mail for postmaster, sysop, root, "
                          "abuse and mailer-daemon"),
            std::string::npos)
      << init.out;
  EXPECT_NE(init.out.find("bbsd user passwd " + site_ + " Grace"), std::string::npos) << init.out;
}

TEST_F(BbsdProgramTest, InitTakesTheSysopsPasswordFromStandardInputOrTheTerminal) {
  // The database is opened anew on each call because the site is deleted and made again within the
  // test. A failed opening and a missing user both give an empty string, which is not a password
  // hash.
  const auto passwordOf = [&] {
    std::string error;
    const auto db = UserDb::Open(Path("users.db"), &error);
    return db == nullptr ? std::string() : db->PasswordHashOf(1).value_or("");
  };
  std::vector<std::string> arguments = {"init", site_, "--modules", ZEB_TEST_MODULE_DIR,
                                        "--password-stdin"};
  // The line end closes the password and is no part of it: the check below uses the words alone.
  const CommandResult init = Bbsd(arguments, "lamp in the window\n");
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_TRUE(VerifyPassword(passwordOf(), "lamp in the window"));
  EXPECT_EQ(init.out.find("no password yet"), std::string::npos) << init.out;
  EXPECT_EQ(init.out.find("lamp"), std::string::npos) << init.out;

  // Init leaves an existing site as it is, so the first one has to go before the second way of
  // giving a password can be tried.
  fs::remove_all(site_);
  arguments.pop_back();
  const TerminalRun typed = OnTerminal(arguments, {{"New password for sysop: ", "harbour light\n"},
                                                   {"The same again: ", "harbour light\n"}});
  EXPECT_EQ(typed.exitCode, 0) << typed.shown;
  // The terminal would show the typed words if its echo were on, so their absence shows that the
  // program turned it off.
  EXPECT_EQ(typed.shown.find("harbour"), std::string::npos) << typed.shown;
  EXPECT_TRUE(VerifyPassword(passwordOf(), "harbour light"));

  // An empty password is refused before anything is made.
  fs::remove_all(site_);
  arguments.push_back("--password-stdin");
  const CommandResult empty = Bbsd(arguments, "\n");
  EXPECT_EQ(empty.exitCode, 1);
  ExpectOneErrorLine(empty);
  EXPECT_FALSE(zeb::testing::Exists(site_));
}

// [Transport] is written whole, every key the transport reads, so the
// sysop sees what there is to set; init says what mail for other domains
// will do.
TEST_F(BbsdProgramTest, InitWritesTheTransportWholeAndSaysWhatOutsideMailDoes) {
  struct Case {
    std::vector<std::string> options;
    std::map<std::string, std::string> keys;  // besides the defaults below
    std::string said;
  };
  // A sendmail path that is not an executable program is accepted with a note, and init still
  // succeeds. The first case has no options and shows the whole section with its defaults.
  const std::vector<Case> cases = {
      {{},
       {{"Method", "local"},
        {"Sendmail", "/usr/sbin/sendmail"},
        {"Uux", "/usr/bin/uux"},
        {"Neighbour", ""}},
       "comes back to its sender as a failure notice"},
      {{"--transport", "sendmail"},
       {{"Method", "sendmail"}, {"Sendmail", "/usr/sbin/sendmail"}},
       "goes to the system's mail server through /usr/sbin/sendmail"},
      {{"--transport", "sendmail", "--sendmail", "/opt/mta/bin/sendmail"},
       {{"Method", "sendmail"}, {"Sendmail", "/opt/mta/bin/sendmail"}},
       "Note: /opt/mta/bin/sendmail is not an executable program"},
      {{"--transport", "uux", "--neighbour", "hub.example", "--uux", "/usr/local/bin/uux"},
       {{"Method", "uux"}, {"Uux", "/usr/local/bin/uux"}, {"Neighbour", "hub.example"}},
       "goes to the UUCP neighbour hub.example through /usr/local/bin/uux"},
  };
  const std::map<std::string, std::string> defaults = {{"UuxConfig", ""},
                                                       {"RetryDelay", "300"},
                                                       {"RetryDelayLimit", "3600"},
                                                       {"GiveUpAfter", "432000"},
                                                       {"Timeout", "600"}};
  for (const Case& c : cases) {
    // The first option is "--transport" itself, so the second one names the method and labels the
    // failures of that round.
    SCOPED_TRACE(c.options.empty() ? "no --transport" : c.options[1]);
    // Every round needs a new site, as init would change nothing in the one before. In the first
    // round there is nothing to remove, which is no error.
    fs::remove_all(site_);
    const CommandResult init = Init(c.options);
    ASSERT_EQ(init.exitCode, 0) << init.err;
    EXPECT_NE(init.out.find(c.said), std::string::npos) << init.out;
    // Both sides are truth values and must agree: the hint has to appear without options and must
    // not appear once a transport was chosen.
    EXPECT_EQ(
        init.out.find("  set Method in [Transport] of " + Path("zeb.ini")) != std::string::npos,
        c.options.empty())
        << "a next step while mail for other domains comes back\n"
        << init.out;
    // The keys of the case and the shared defaults are checked alike, so a key that init left out
    // would read "(missing)" and fail.
    for (const auto& keys : {c.keys, defaults}) {
      for (const auto& [key, value] : keys) {
        EXPECT_EQ(ProfileText(Path("zeb.ini"), "Transport", key.c_str()), value) << key;
      }
    }
  }
}

// info tells again what init told once: the fingerprints as init printed
// them, and what the site is now.
TEST_F(BbsdProgramTest, InfoPrintsTheSitesFactsAsTheyStand) {
  const CommandResult init =
      Init({"--domain", "engine.example.org", "--name", "The Analytical Engine", "--listen",
            "127.0.0.1:2424", "--transport", "uux", "--neighbour", "hub"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  std::smatch certificate, key;
  ASSERT_TRUE(
      std::regex_search(init.out, certificate, std::regex("(?:[0-9A-F]{2}:){31}[0-9A-F]{2}")));
  ASSERT_TRUE(
      std::regex_search(init.out, key, std::regex("module key's fingerprint ([0-9a-f]{16})")));
  // With ada added to the sysop, the count of callers below has to be 2.
  ASSERT_EQ(User("add", {"ada", "--password-stdin"}, "x\n").exitCode, 0);

  const CommandResult info = Bbsd({"info", site_});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.err, "");
  EXPECT_EQ(info.out, "Site         " + site_ +
                          "\n"
                          "Name         The Analytical Engine\n"
                          "Domain       engine.example.org\n"
                          "Listen       127.0.0.1:2424\n"
                          "Transport    uux /usr/bin/uux to hub\n"
                          "Certificate  " +
                          certificate.str() +
                          "\n"
                          "Module-key   " +
                          key[1].str() +
                          "\n"
                          "Callers      2\n"
                          "Sysop        sysop\n");

  // What the sysop changes shows at once.
  ProfileWriteText("Transport", "Method", "sendmail", Path("zeb.ini").c_str());
  // The alias now names a handle that no user has; info must report that and not fail on it.
  ProfileWriteText("Aliases", "postmaster", "nobody", Path("zeb.ini").c_str());
  const CommandResult changed = Bbsd({"info", site_});
  EXPECT_NE(changed.out.find("Transport    sendmail /usr/sbin/sendmail\n"), std::string::npos)
      << changed.out;
  EXPECT_NE(changed.out.find("Sysop        nobody (no such user: postmaster mail bounces)\n"),
            std::string::npos)
      << changed.out;

  // A directory that is no site is a failed operation, status 1; too few or too many arguments are
  // a usage error, status 2. In both cases nothing goes to standard output, where a script would
  // read the facts.
  for (const auto& [arguments, code] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"info", root_ / "elsewhere"}, 1}, {{"info"}, 2}, {{"info", site_, site_}, 2}}) {
    const CommandResult run = Bbsd(arguments);
    EXPECT_EQ(run.exitCode, code) << arguments.size();
    EXPECT_EQ(run.out, "");
  }
}

class BbsdUserTest : public BbsdProgramTest {
 protected:
  // Every test below starts from a new site with the sysop as its only user.
  void SetUp() override { MakeSite(); }

  // Gives back the new user's number, which the command prints first on standard output, or 0 when
  // no number was printed. The password is made from the handle, "pass of ada" for ada, so that a
  // test can check it later.
  std::int32_t Add(const std::string& handle, std::vector<std::string> options = {}) {
    options.insert(options.begin(), {handle, "--password-stdin"});
    const CommandResult added = User("add", options, "pass of " + handle + "\n");
    EXPECT_EQ(added.exitCode, 0) << added.err;
    return std::atoi(added.out.c_str());
  }
  // For commands that must succeed: it records a failure for any other exit status and returns
  // what was printed.
  std::string Out(const std::string& action, const std::vector<std::string>& arguments) {
    const CommandResult run = User(action, arguments);
    EXPECT_EQ(run.exitCode, 0) << action << ": " << run.err;
    return run.out;
  }
  // Opens the database file afresh, so it shows what the last bbsd process stored. Where the
  // result is used within one statement, it is destroyed before the next process runs.
  std::unique_ptr<UserDb> Database() {
    std::string error;
    auto db = UserDb::Open(Path("users.db"), &error);
    EXPECT_NE(db, nullptr) << error;
    return db;
  }
};

// Callers come after the sysop, whom init made user 1.
TEST_F(BbsdUserTest, AddedUsersAreListedInAnAlignedTable) {
  // The flag option may be repeated, and ZebHandle comes back in lower case in the list.
  EXPECT_EQ(Add("Ada", {"--first", "Ada", "--last", "Lovelace", "--netid", "ada_l", "--balance",
                        "250", "--flag", "cosysop", "--flag", "ZebHandle"}),
            2);
  // The negative amount is joined to its option with "=", so it does not stand as a word of its
  // own beginning with a dash.
  EXPECT_EQ(Add("bob", {"--balance=-5"}), 3);
  EXPECT_EQ(Out("list", {}),
            "ID  HANDLE  FIRST  LAST      NETID  BALANCE  FLAGS\n"
            " 1  sysop   Sysop            sysop        0  -\n"
            " 2  Ada     Ada    Lovelace  ada_l      250  cosysop,zebhandle\n"
            " 3  bob                      -           -5  -\n");
}

// Names in any script are stored as the sysop typed them (the module reads
// them so) and line up in the list by their characters.
TEST_F(BbsdUserTest, NamesInAnyScriptAreStoredAsTypedAndListedAligned) {
  EXPECT_EQ(Add("giorgos", {"--first", "Γιώργος", "--last", "Παπαδόπουλος"}), 2);
  EXPECT_EQ(Add("joerg", {"--first", "Jörg", "--last", "Müller"}), 3);
  const std::optional<UserRecord> giorgos = Database()->FindById(2);
  ASSERT_TRUE(giorgos.has_value());
  // Written as bytes to pin the stored form to UTF-8: seven letters in fourteen bytes. Its column
  // in the list is seven wide, which holds only if characters are counted and not bytes.
  EXPECT_EQ(giorgos->firstName, "\xCE\x93\xCE\xB9\xCF\x8E\xCF\x81\xCE\xB3\xCE\xBF\xCF\x82");
  EXPECT_EQ(giorgos->lastName, "Παπαδόπουλος");
  EXPECT_EQ(Out("list", {}),
            "ID  HANDLE   FIRST    LAST          NETID  BALANCE  FLAGS\n"
            " 1  sysop    Sysop                  sysop        0  -\n"
            " 2  giorgos  Γιώργος  Παπαδόπουλος  -            0  -\n"
            " 3  joerg    Jörg     Müller        -            0  -\n");
}

TEST_F(BbsdUserTest, BalanceIsShownSetAndChanged) {
  Add("ada", {"--balance", "250"});
  // The handle was added as "ada", so this also shows that handles are matched without regard to
  // case.
  EXPECT_EQ(Out("balance", {"ADA"}), "250\n");
  // A sign in front makes the amount a change and a bare number sets the balance: 250 + 50 is 300,
  // and 300 - 400 is -100.
  EXPECT_EQ(Out("balance", {"ada", "+50"}), "300\n");
  EXPECT_EQ(Out("balance", {"ada", "-400"}), "-100\n");
  EXPECT_EQ(Out("balance", {"ada", "2147483647"}), "2147483647\n");
  // The balance stands at the largest 32-bit value, so adding 1 would overflow. The change is
  // refused and the old balance stays, instead of wrapping round to a negative one.
  const CommandResult over = User("balance", {"ada", "+1"});
  EXPECT_EQ(over.exitCode, 1);
  ExpectOneErrorLine(over);
  EXPECT_EQ(Out("balance", {"ada"}), "2147483647\n");
}

TEST_F(BbsdUserTest, NetIdIsShownSetAndClearedAndHeldByOneUser) {
  Add("ada", {"--netid", "ada_l"});
  Add("bob");
  EXPECT_EQ(Out("netid", {"ada"}), "ada_l\n");
  EXPECT_EQ(Out("netid", {"bob"}), "(none)\n");
  // NetIDs that differ only in case count as the same, so ADA_L is taken as long as ada holds
  // ada_l. Once hers is cleared, bob gets it in the spelling he gave.
  const CommandResult taken = User("netid", {"bob", "ADA_L"});
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_NE(taken.err.find("held by ada"), std::string::npos) << taken.err;
  EXPECT_EQ(Out("netid", {"ada", "--clear"}), "(none)\n");
  EXPECT_EQ(Out("netid", {"bob", "ADA_L"}), "ADA_L\n");
}

TEST_F(BbsdUserTest, FlagsAreShownSetAndCleared) {
  Add("ada", {"--flag", "cosysop"});
  EXPECT_EQ(Out("flag", {"ada"}), "cosysop\n");
  // Several changes may come in one call. Flag names are stored in lower case, and spaces part
  // them here where the user list uses commas.
  EXPECT_EQ(Out("flag", {"ada", "+ZebAnon", "-cosysop", "+zebhandle"}), "zebanon zebhandle\n");
  EXPECT_EQ(Out("flag", {"ada", "-zebanon", "-zebhandle"}), "(none)\n");
  // The first change is valid and the second is not, as a flag's name may hold no hyphen. The
  // first must not be stored on its own.
  const CommandResult bad = User("flag", {"ada", "+zebanon", "+co-sysop"});
  EXPECT_EQ(bad.exitCode, 1);
  ExpectOneErrorLine(bad);
  EXPECT_EQ(Out("flag", {"ada"}), "(none)\n");  // nothing of a refused change is done
}

TEST_F(BbsdUserTest, RemovedUsersIdIsNotGivenOutAgain) {
  Add("ada");
  // Bob holds the highest number, 3, when he is removed. Numbering from the highest one left would
  // give 3 again, so carol getting 4 shows that used numbers are remembered.
  const std::int32_t bob = Add("bob");
  EXPECT_NE(Out("remove", {"bob"}).find("bob"), std::string::npos);
  EXPECT_EQ(Add("carol"), bob + 1);
  EXPECT_EQ(User("balance", {"bob"}).exitCode, 1);
}

TEST_F(BbsdUserTest, PasswordIsStoredAsItsHashAndNeverShown) {
  const std::int32_t id = Add("ada");
  // The line ends with a carriage return and a line feed, and neither may become part of the
  // password.
  const CommandResult changed = User("passwd", {"ada", "--password-stdin"}, "new secret\r\n");
  ASSERT_EQ(changed.exitCode, 0) << changed.err;
  EXPECT_EQ(changed.out.find("secret"), std::string::npos);
  const auto hash = Database()->PasswordHashOf(id);
  ASSERT_TRUE(hash.has_value());
  EXPECT_TRUE(VerifyPassword(*hash, "new secret"));
  EXPECT_FALSE(VerifyPassword(*hash, "pass of ada"));
  // The raw bytes of the file are searched, so a plain copy of the password anywhere in the
  // database would be found.
  EXPECT_EQ(ReadText(Path("users.db")).find("new secret"), std::string::npos);
}

TEST_F(BbsdUserTest, PasswordAskedOnTheTerminalIsTypedTwiceAndNeverEchoed) {
  const TerminalRun added = OnTerminal(
      {"user", "add", site_, "ada"},
      {{"New password for ada: ", "tea at four\n"}, {"The same again: ", "tea at four\n"}});
  EXPECT_EQ(added.exitCode, 0) << added.shown;
  EXPECT_EQ(added.shown.find("tea"), std::string::npos) << added.shown;
  // The new user's number; the terminal turns the line feed after it into a carriage return and a
  // line feed.
  EXPECT_NE(added.shown.find("2\r\n"), std::string::npos) << added.shown;
  const auto hash = Database()->PasswordHashOf(2);
  ASSERT_TRUE(hash.has_value());
  EXPECT_TRUE(VerifyPassword(*hash, "tea at four"));

  const TerminalRun differing =
      OnTerminal({"user", "passwd", site_, "ada"},
                 {{"New password for ada: ", "coffee\n"}, {"The same again: ", "cofee\n"}});
  EXPECT_EQ(differing.exitCode, 1) << differing.shown;
  EXPECT_NE(differing.shown.find("differ"), std::string::npos) << differing.shown;
  // "cof" begins both the right and the mistyped word, so one search shows that neither was
  // echoed.
  EXPECT_EQ(differing.shown.find("cof"), std::string::npos) << differing.shown;
  // A repeat that differs must leave the earlier password in force.
  EXPECT_TRUE(VerifyPassword(*Database()->PasswordHashOf(2), "tea at four"));
}

TEST_F(BbsdUserTest, FailuresSayWhyWithTheirExitCodes) {
  Add("ada");
  struct Case {
    std::vector<std::string> arguments;  // after "user"
    std::string input;
    int exitCode;
    std::string reason;
  };
  // Status 1 means the command was understood but could not be done, status 2 that it was put
  // wrongly. The values sit at the edges: 2147483648 is one more than a balance can hold, a lone
  // line end is an empty password, and no input at all is no password.
  const std::vector<Case> cases = {
      {{"balance", site_, "nobody"}, "", 1, "no user nobody in " + site_},
      {{"remove", site_, "nobody"}, "", 1, "no user nobody"},
      {{"passwd", site_, "nobody", "--password-stdin"}, "x\n", 1, "no user nobody"},
      {{"add", site_, "bob", "--netid", "bob@home", "--password-stdin"}, "x\n", 1, "NetID"},
      {{"add", site_, "ADA", "--password-stdin"}, "x\n", 1, "taken"},
      {{"add", site_, "bob", "--password-stdin"}, "\n", 1, "empty password"},
      {{"add", site_, "bob", "--password-stdin"}, "", 1, "no password"},
      {{"add", site_, "bob", "--balance", "12x", "--password-stdin"}, "x\n", 1, "--balance"},
      {{"balance", site_, "ada", "lots"}, "", 1, "not a balance"},
      {{"balance", site_, "ada", "+-5"}, "", 1, "not a balance"},
      {{"balance", site_, "ada", "2147483648"}, "", 1, "not a balance"},
      {{"netid", site_, "ada", "ada@home"}, "", 1, "NetID"},
      {{"list", root_ / "elsewhere"}, "", 1, root_ / "elsewhere"},
      {{"list", root_.path()}, "", 1, "not a site"},
      {{"balance", site_}, "", 2, "usage: bbsd user balance DIR HANDLE"},
      {{"list", site_, "extra"}, "", 2, "usage: bbsd user list DIR"},
      {{"add", site_, "bob", "--colour", "red"}, "", 2, "unknown option --colour"},
      {{"add", site_, "bob", "--first"}, "", 2, "needs a value"},
      {{"netid", site_, "ada", "x", "--clear"}, "", 2, "usage: bbsd user netid"},
      {{"flag", site_, "ada", "cosysop"}, "", 2, "+FLAG or -FLAG"},
      {{"rename", site_, "ada"}, "", 2, "no action rename"},
      {{}, "", 2, "usage: bbsd user"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"user"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandResult run = Bbsd(arguments, c.input);
    const std::string name = arguments.size() > 1 ? arguments[1] : "user";
    EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err;
    // Only the start is checked, not a single line, because a usage error also prints its usage
    // line.
    EXPECT_EQ(run.err.rfind("bbsd: ", 0), 0u) << name << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << name << ": " << run.err;
    EXPECT_EQ(run.out, "") << name;
  }
  // None of the refused additions of bob may have left a user behind: only the sysop and ada
  // remain.
  EXPECT_EQ(Database()->UserIds(), (std::vector<std::int32_t>{1, 2}));
}

// Mail to a NetID must reach its holder: one the delivery reads as a user
// id or another caller's folder, or one the site's aliases give to another,
// is refused.
TEST_F(BbsdUserTest, NetIdsThatWouldReachAnotherCallerAreRefused) {
  const std::int32_t ada = Add("ada");
  Add("bob");
  // Ada is user 2 and bob user 3. So "42" reads as a user id, zeb00003 is bob's folder and
  // ZEB00001 the sysop's in other letters, and the last two are aliases that lead to the sysop.
  for (const std::string& netId : {"42", "zeb00003", "ZEB00001", "postmaster", "Abuse"}) {
    const CommandResult set = User("netid", {"ada", netId});
    EXPECT_EQ(set.exitCode, 1) << netId;
    ExpectOneErrorLine(set);
    // The same names must be refused when a user is added, not only when a NetID is changed.
    const CommandResult added = User("add", {"carl", "--netid", netId, "--password-stdin"}, "x\n");
    EXPECT_EQ(added.exitCode, 1) << netId;
  }
  EXPECT_EQ(Out("netid", {"ada"}), "(none)\n");
  char own[16];
  // For user 2 this gives "zeb00002". The buffer holds the prefix, the longest 32-bit number with
  // its sign and the terminator: 3 + 11 + 1 = 15 characters.
  std::snprintf(own, sizeof own, "zeb%05d", ada);
  EXPECT_EQ(Out("netid", {"ada", own}), std::string(own) + "\n") << "the caller's own folder name";
  EXPECT_EQ(Out("netid", {"ada", "zeb42"}), "zeb42\n") << "too few digits for a folder name";
  EXPECT_EQ(Out("netid", {"sysop", "postmaster"}), "postmaster\n") << "the alias's own caller";
  EXPECT_EQ(Database()->UserIds(), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(BbsdUserTest, TheSysopStaysWhilePostmasterNamesHim) {
  // Given in capitals: the check has to recognise the sysop by his record and not by the spelling
  // of the handle.
  const CommandResult removed = User("remove", {"SYSOP"});
  EXPECT_EQ(removed.exitCode, 1);
  ExpectOneErrorLine(removed);
  EXPECT_NE(removed.err.find("postmaster, sysop, root, abuse, mailer-daemon"), std::string::npos)
      << removed.err;
  EXPECT_TRUE(Database()->FindById(1).has_value());
  Add("ada");
  // All five aliases have to move to another user, since the refusal above names each of them as a
  // reason to keep the sysop.
  for (const char* alias : {"postmaster", "sysop", "root", "abuse", "mailer-daemon"}) {
    ProfileWriteText("Aliases", alias, "ada", Path("zeb.ini").c_str());
  }
  EXPECT_NE(Out("remove", {"sysop"}).find("Removed sysop (user 1)"), std::string::npos);
}

// These runs need no site, so this test does without the fixture.
TEST(BbsdProgram, TellsItsVersionAndHowEachCommandIsUsed) {
  const CommandResult version = Bbsd({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("bbsd (ZEB Mail) ") + ZEB_TEST_VERSION + "\n");

  const CommandResult help = Bbsd({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* command :
       {"init DIR", "user ACTION", "sign DIR", "info DIR", "serve DIR", "help"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
  const std::vector<std::vector<std::string>> commands = {
      {"init"},          {"sign"},           {"serve"},
      {"info"},          {"user"},           {"user", "add"},
      {"user", "list"},  {"user", "passwd"}, {"user", "balance"},
      {"user", "netid"}, {"user", "flag"},   {"user", "remove"}};
  // Both ways must print the same text: "help user add" is turned inside the program into the
  // words user, add, --help and handed to the same function that "user add --help" reaches.
  for (const auto& words : commands) {
    std::vector<std::string> asHelp = {"help"};
    asHelp.insert(asHelp.end(), words.begin(), words.end());
    std::vector<std::string> withOption = words;
    withOption.push_back("--help");
    const CommandResult first = Bbsd(asHelp);
    const CommandResult second = Bbsd(withOption);
    std::string usage = "usage: bbsd";
    for (const std::string& word : words) usage += " " + word;
    EXPECT_EQ(first.exitCode, 0) << usage;
    EXPECT_EQ(first.out.rfind(usage, 0), 0u) << first.out;
    EXPECT_EQ(second.out, first.out) << usage;
  }
  // No command, an unknown one, help for an unknown one, and a command without its directory. The
  // first element names its type so that the list is deduced as one of string vectors.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{}, {"frobnicate"}, {"help", "frobnicate"}, {"init"}}) {
    const CommandResult run = Bbsd(wrong);
    // back() on an empty vector is undefined, and the first case has no words, hence the test.
    EXPECT_EQ(run.exitCode, 2) << (wrong.empty() ? "" : wrong.back());
    EXPECT_NE(run.err.find("usage: bbsd"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace zeb::bbsd
