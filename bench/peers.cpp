// The peers beside our figures; see peers.h.
#include "bench/peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/pop3_client.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::TempDir;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A free loopback port, as the kernel hands one out.
std::uint16_t FreePort() {
  // Port 0, left by the zero-initialised address, asks bind for any unused port, and getsockname
  // then reads which one it was. The && chain stops at the first failing call, and the answer is
  // then 0.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = fd >= 0 &&
                     ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  // Closed here so that the server can bind the same number itself; from now on nothing holds the
  // port.
  if (fd >= 0) ::close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

// A private Dovecot's configuration: everything below `dir`, POP3 only, on
// 127.0.0.1 and `port`, one user "bench" with the password "pw".
std::string Configuration(const std::string& dir, std::uint16_t port) {
  const std::string lines[] = {
      "base_dir = " + dir + "/run",
      "state_dir = " + dir + "/state",
      "log_path = " + dir + "/dovecot.log",
      "protocols = pop3",
      "listen = 127.0.0.1",
      "ssl = no",
      "disable_plaintext_auth = no",
      "default_internal_user = dovecot",
      "default_login_user = dovenull",
      "first_valid_uid = 1",
      "mail_location = maildir:" + dir + "/mail/%u",
      "passdb {",
      "  driver = passwd-file",
      "  args = " + dir + "/passwd",
      "}",
      "userdb {",
      "  driver = static",
      "  args = uid=dovecot gid=dovecot home=" + dir + "/home/%u",
      "}",
      "service pop3-login {",
      "  inet_listener pop3 {",
      "    address = 127.0.0.1",
      "    port = " + std::to_string(port),
      "  }",
      "}",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Dovecot's POP3 server, private: configuration, maildir, log and sockets
// in one temporary directory, listening on 127.0.0.1 only.
class PrivateDovecot {
 public:
  // Answers an empty string when nothing is missing. Call it before constructing: the constructor
  // starts the server without these checks, and Fill uses the user's passwd entry without testing
  // it.
  static std::string Missing() {
    if (FindProgram("/usr/sbin/dovecot").empty() || FindProgram("/usr/lib/dovecot/pop3").empty()) {
      return "Dovecot's POP3 server is not installed (Debian package dovecot-pop3d)";
    }
    if (::getpwnam("dovecot") == nullptr || ::getpwnam("dovenull") == nullptr) {
      return "the users dovecot and dovenull are missing";
    }
    return {};
  }

  // The port must be known before the configuration is written, and both files must exist before
  // the server starts. Failure is not thrown from here but kept in started_, which the caller has
  // to look at before Fill or FetchAll.
  PrivateDovecot() : port_(FreePort()) {
    fs::permissions(dir_.path(), fs::perms::all);  // the mail processes run as dovecot
    const std::string d = dir_.path();
    testing::WriteText(d + "/passwd", "bench:{PLAIN}pw::::::\n");
    testing::WriteText(d + "/dovecot.conf", Configuration(d, port_));
    // -F keeps Dovecot in the foreground, so the process started here stays the master itself and
    // the destructor's SIGTERM reaches it.
    started_ = server_.Start("/usr/sbin/dovecot", {"-F", "-c", d + "/dovecot.conf"}, d + "/out.log",
                             d + "/err.log");
    // Start returns before the port is open, hence the wait of up to ten seconds; it is skipped
    // altogether when Start has failed.
    started_ =
        started_ && testing::WaitFor([this] { return Listening(); }, std::chrono::seconds(10));
  }
  // SIGTERM lets the master stop its own child processes. The wait of up to five seconds comes
  // before the members are destroyed, while the directory the server works in still exists.
  ~PrivateDovecot() {
    server_.Signal(SIGTERM);
    server_.Wait(std::chrono::seconds(5));
  }

  bool started() const { return started_; }
  std::string Log() const { return testing::ReadText(dir_ / "dovecot.log"); }

  // A fresh maildir of `messages` messages, owned by the mail user.
  void Fill(int messages, std::size_t size) {
    // This is mail_location with %u replaced by the login name "bench", so the two must change
    // together. Removing the whole box clears whatever an earlier run left, and the messages are
    // again numbered from 1 in the next session.
    const std::string box = dir_ / "mail/bench";
    fs::remove_all(box);
    for (const char* sub : {"cur", "new", "tmp"}) testing::MakeDirs(box + "/" + sub);
    const std::string text = MessageOfSize(size);
    // The counter stands twice in each name and keeps it unique: message 7 becomes
    // 1000007.M7P1.bench. All the messages share one text.
    for (int n = 0; n < messages; ++n) {
      testing::WriteText(
          box + "/new/" + std::to_string(1000000 + n) + ".M" + std::to_string(n) + "P1.bench",
          text);
    }
    const passwd* user = ::getpwnam("dovecot");
    // The files were made by the user running the benchmark, but the static userdb has the mail
    // processes work as dovecot, which must be able to move and delete them.
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "mail")) {
      if (::chown(entry.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
      }
    }
    // The iterator yields what lies below mail, not mail itself, so the directory needs its own
    // call.
    if (::chown((dir_ / "mail").c_str(), user->pw_uid, user->pw_gid) != 0) {
    }
  }

  // One pipelined fetch of everything: seconds, or -1.
  double FetchAll(int messages) {
    double seconds = -1;
    // The client answers bytes, or -1 on failure. Zero bytes count as a failure too, so a fetch
    // that brought no mail never passes for a very fast one.
    return Pop3FetchDelete(port_, "bench", "pw", messages, &seconds) > 0 ? seconds : -1;
  }

 private:
  // Looks the port up in the kernel's socket table, where ports are four upper-case hexadecimal
  // digits: 8080 is searched for as ":1F90 ". The colon and the space keep it from matching part
  // of an address. No connection is made, so the server sees no stray session.
  bool Listening() const {
    char name[32];
    std::snprintf(name, sizeof name, ":%04X ", port_);
    return testing::ReadText("/proc/net/tcp").find(name) != std::string::npos;
  }

  // Declared before server_ and so destroyed after it, since members go in reverse order and the
  // server's files lie in this directory.
  TempDir dir_;
  std::uint16_t port_;
  testing::BackgroundProcess server_;
  bool started_ = false;
};

// Taylor UUCP's uux in a private configuration: this site "bench" and its
// neighbour "hub", whose jobs wait in the private spool. The copy of uux
// runs without its set-user-id bit.
class PrivateUux {
 public:
  // Builds the tree uux expects, then opens it up last, once every file is there. copy_file throws
  // when /usr/bin/uux is absent, so the caller checks for the program first.
  PrivateUux() {
    const std::string d = dir_.path();
    testing::MakeDirs(d + "/bin");
    fs::copy_file("/usr/bin/uux", d + "/bin/uux");
    for (const char* sub : {"spool", "pub", "lock"}) testing::MakeDirs(d + "/" + sub);
    std::string config =
        "nodename bench\nspool " + d + "/spool\npubdir " + d + "/pub\nlockdir " + d + "/lock\n";
    // Each keyword doubles as its file's name, giving lines such as "logfile", a space and the
    // path of logfile in the directory, so none of these falls back to the system's own.
    for (const char* file : {"logfile", "statfile", "debugfile", "sysfile", "portfile", "dialfile",
                             "callfile", "passwdfile"}) {
      config += std::string(file) + " " + d + "/" + file + "\n";
    }
    for (const char* file : {"portfile", "dialfile", "callfile", "passwdfile"}) {
      testing::WriteText(d + "/" + file, "");
    }
    testing::WriteText(d + "/sysfile", "system hub\n");
    testing::WriteText(d + "/config", config);
    OpenToAll();
  }

  // Queues one job; true when uux took it.
  bool Queue(const std::string& message) const {
    // With -r the job is queued without starting uucico, so no attempt to call hub enters the
    // figure. The lone "-" has uux read the message from standard input, and the parentheses keep
    // the address a plain argument.
    return testing::RunCommand(dir_ / "bin/uux",
                               {"-I", dir_ / "config", "-r", "-z", "-a", "annlee", "-", "hub!rmail",
                                "(bob@example.org)"},
                               message)
               .exitCode == 0;
  }
  // Called before each timed run, so that no run starts with the jobs of the one before. On the
  // first run there may be no hub directory yet, which remove_all accepts.
  void EmptySpool() const {
    fs::remove_all(dir_ / "spool/hub");
    OpenToAll();
  }

 private:
  // Replaces each mode with 0777 rather than adding to it, which also clears a set-user-id bit
  // that came along with the copied uux. The top directory is set separately because the iterator
  // leaves it out.
  void OpenToAll() const {
    fs::permissions(dir_.path(), fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      fs::permissions(entry.path(), fs::perms::all);
    }
  }

  TempDir dir_;
};

}  // namespace

Figure DovecotFetchDelete(int messages, std::size_t size) {
  const std::string peer = "Dovecot POP3 RETR+DELE pipelined";
  if (const std::string missing = PrivateDovecot::Missing(); !missing.empty()) {
    PrintSkipped(peer, missing);
    return {};
  }
  PrivateDovecot dovecot;
  if (!dovecot.started()) {
    PrintSkipped(peer, "the private instance did not start: " + dovecot.Log());
    return {};
  }
  std::size_t bytes = 0;
  // Fill runs before every fetch because the fetch deletes what it reads. It costs no measured
  // time: the seconds come from the client, which starts its own clock after login.
  const std::optional<double> seconds = MedianSeconds([&] {
    dovecot.Fill(messages, size);
    // Counts the messages as stored, with LF line ends; the client's own count has CR LF and would
    // be slightly higher.
    bytes = static_cast<std::size_t>(messages) * size;
    return dovecot.FetchAll(messages);
  });
  if (!seconds) PrintSkipped(peer, "the fetch failed: " + dovecot.Log());
  return {seconds, seconds ? Rate(bytes, *seconds) : ""};
}

Figure UuxQueue(int jobs, std::size_t size) {
  const std::string peer = "Taylor uux -r";
  if (FindProgram("/usr/bin/uux").empty()) {
    PrintSkipped(peer, "/usr/bin/uux is not installed (Debian package uucp)");
    return {};
  }
  PrivateUux uux;
  const std::string message = MessageOfSize(size);
  // One refused job fails the run, and with it the median. Dividing by jobs makes each run's
  // figure the time of one job, so jobs must be above zero.
  const std::optional<double> seconds = MedianSeconds([&] {
    uux.EmptySpool();
    const auto start = Clock::now();
    for (int n = 0; n < jobs; ++n) {
      if (!uux.Queue(message)) return -1.0;
    }
    return SecondsSince(start) / jobs;
  });
  if (!seconds) PrintSkipped(peer, "uux refused the job");
  char note[32];
  // The note is the inverse of the median: 0.004 seconds per job reads "250/s".
  std::snprintf(note, sizeof note, "%.0f/s", seconds ? 1 / *seconds : 0.0);
  return {seconds, note};
}

Figure SqliteRows(int rows) {
  const std::string peer = "sqlite3";
  const std::string program = FindProgram("sqlite3");
  if (program.empty()) {
    PrintSkipped(peer, "the sqlite3 program is not installed (Debian package sqlite3)");
    return {};
  }
  TempDir dir;
  // The rows made by SQLite itself, the fastest way its program has.
  const std::string sql =
      "BEGIN;\nCREATE TABLE netid(id INTEGER NOT NULL, netid TEXT NOT NULL);\n"
      "WITH RECURSIVE n(id) AS (SELECT 0 UNION ALL SELECT id + 1 FROM n WHERE id < " +
      std::to_string(rows - 1) +
      ")\nINSERT INTO netid SELECT id, CASE WHEN id % 3 = 0 THEN 'user' || id ELSE '' END "
      "FROM n;\nCREATE INDEX netid_name ON netid(netid);\nCOMMIT;\n";
  // Numbers the database files, netid0.db, netid1.db and so on: CREATE TABLE would fail in a file
  // that already holds the table.
  int run = 0;
  const std::optional<double> seconds = MedianSeconds([&] {
    const std::string database = dir / ("netid" + std::to_string(run++) + ".db");
    const auto start = Clock::now();
    const bool ok = testing::RunCommand(program, {database}, sql).exitCode == 0;
    return ok ? SecondsSince(start) : -1.0;
  });
  if (!seconds) PrintSkipped(peer, "sqlite3 failed");
  return {seconds, std::to_string(rows) + " rows"};
}

std::string MessageOfSize(std::size_t size) {
  std::string text = "From: bench@example.org\nSubject: fetch\n\n";
  while (text.size() < size) text += std::string(71, 'f') + "\n";
  // One byte is kept for the closing LF, so the last line is ended wherever the cut falls. size
  // must be at least 1, as size - 1 would wrap round at 0.
  text.resize(size - 1);
  return text + "\n";
}

}  // namespace zeb::bench
