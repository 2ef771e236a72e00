// Running a hand-off program; see child_program.h.
#include "site/transport/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/files.h"

namespace zeb::site {
namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd (old kernels) the end of the child is noticed this often.
constexpr auto kReapTick = std::chrono::milliseconds(20);

// Bundles the file actions and attributes of one posix_spawn call, so that both are destroyed on
// scope exit whether the spawn worked or not.
class SpawnSetup {
 public:
  SpawnSetup(int input, int output) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, output, STDERR_FILENO);
    // File actions run in the order they were added. This one must follow the three dup2 calls,
    // because it also closes the descriptors they copy from.
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // An ignored signal stays ignored across exec, so without this the program would inherit what
    // the transport ignores.
    posix_spawnattr_setsigdefault(&attributes_, &all);
    // Group 0 makes the child's pid its group id too, which KillAndReap relies on when it signals
    // -pid.
    posix_spawnattr_setpgroup(&attributes_, 0);
    // Each of the three settings above takes effect only when its flag is set here.
    posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The result points into `texts`, which must stay alive and unchanged until posix_spawn returns.
// The closing null ends the list, as argv and envp require.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// Data means call again, Nothing that the pipe is empty but still has a writer, End that no more
// will come.
enum class Read { Data, Nothing, End };

// Reads what the pipe holds now (its read end does not block): a program
// may leave the pipe to a child of its own that outlives it.
Read TakeOutput(int fd, std::string* kept) {
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got < 0) {
    if (errno == EINTR) return Read::Data;
    return errno == EAGAIN ? Read::Nothing : Read::End;
  }
  if (got == 0) return Read::End;
  // Output past the limit is still read, then dropped, so a talkative program never blocks on a
  // full pipe. With 2000 bytes kept and 100 read, 48 are appended; after that the difference is 0,
  // never negative.
  kept->append(buffer, std::min(static_cast<std::size_t>(got), kKeptOutput - kept->size()));
  return Read::Data;
}

// Does not wait: waitpid gives 0 while the child runs, which reads as false. After a true the pid
// is spent and must not be signalled or waited for again.
bool Reaped(pid_t pid, int* status) {
  pid_t got;
  do {
    got = ::waitpid(pid, status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  return got == pid;
}

// Call only while the child is unreaped, since until then its pid cannot pass to another process.
// The blocking wait is short because SIGKILL cannot be caught.
void KillAndReap(pid_t pid, int* status) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// Waits for the child's end, its output, the timeout or a stop.
ProgramEnd Supervise(pid_t pid, int output, std::chrono::seconds timeout, const StopFlag& stop) {
  // `how` starts as NotStarted, which in this function means "not decided yet" until the check
  // after the loop.
  ProgramEnd end;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const Clock::time_point deadline = Clock::now() + timeout;
  bool outputOpen = true;
  int status = 0;
  for (;;) {
    // Checked before the deadline, so a program that ended just in time counts as ended, not as
    // timed out.
    if (Reaped(pid, &status)) break;
    // The cast rounds down: with under a millisecond left this is 0 and the timeout applies, so
    // poll is never called with a zero wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || stop.requested()) {
      KillAndReap(pid, &status);
      end.how = stop.requested() ? ProgramEnd::How::Stopped : ProgramEnd::How::TimedOut;
      break;
    }
    // poll skips negative descriptors. A pipe at its end has to become -1, or its hang-up would
    // wake every poll at once and the loop would spin.
    pollfd fds[3] = {{.fd = stop.fd(), .events = POLLIN},
                     {.fd = outputOpen ? output : -1, .events = POLLIN},
                     {.fd = pidfd, .events = POLLIN}};
    const auto wait = pidfd >= 0 ? left : std::min<std::chrono::milliseconds>(left, kReapTick);
    // Only the pipe is handled here; a stop or the child's end merely wakes the loop, whose top
    // checks for both.
    if (::poll(fds, 3, static_cast<int>(wait.count())) > 0 && fds[1].revents != 0) {
      outputOpen = TakeOutput(output, &end.output) != Read::End;
    }
  }
  // Collects what was written just before the end. It stops at Nothing as well as End, so a
  // surviving grandchild that holds the pipe silently cannot hang the transport.
  while (outputOpen && TakeOutput(output, &end.output) == Read::Data) {
  }
  if (pidfd >= 0) ::close(pidfd);
  if (end.how == ProgramEnd::How::NotStarted) {
    end.how = WIFEXITED(status) ? ProgramEnd::How::Exited : ProgramEnd::How::Signalled;
    end.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
  }
  return end;
}

std::string FirstLine(const std::string& output) {
  std::string line = output.substr(0, output.find('\n'));
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return line;
}

}  // namespace

ProgramEnd RunChildProgram(const std::vector<std::string>& arguments, const std::string& input,
                           std::int64_t from, std::chrono::seconds timeout, const StopFlag& stop) {
  ProgramEnd end;
  FileHandle data = OpenFile(input.c_str(), FileAccess::Read);
  if (data == kNoFile) {
    end.code = errno;
    return end;
  }
  // The child's standard input shares this descriptor's offset.
  if (SeekFile(data, from, SeekFrom::Start) != from) {
    // errno is saved before CloseFile, which may change it. `how` is still NotStarted, so
    // DescribeEnd reads the code as an errno.
    end.code = errno;
    CloseFile(data);
    return end;
  }
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    end.code = errno;
    CloseFile(data);
    return end;
  }
  ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
  const std::vector<std::string> environment(std::begin(kProgramEnvironment),
                                             std::end(kProgramEnvironment));
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(environment);
  pid_t pid = -1;
  int spawned;
  {
    const SpawnSetup setup(data, pipe[1]);
    spawned = ::posix_spawn(&pid, arguments.at(0).c_str(), setup.actions(), setup.attributes(),
                            argv.data(), envp.data());
  }
  ::close(pipe[1]);
  // The transport's write end is closed by now; were it still open, the pipe would never report
  // its end.
  CloseFile(data);
  if (spawned != 0) {
    ::close(pipe[0]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    end.code = spawned;
    return end;
  }
  end = Supervise(pid, pipe[0], timeout, stop);
  ::close(pipe[0]);
  return end;
}

std::string DescribeEnd(const std::string& program, const ProgramEnd& end) {
  std::string text = program + " ";
  switch (end.how) {
    case ProgramEnd::How::Exited:
      text += "exited with " + std::to_string(end.code);
      break;
    case ProgramEnd::How::Signalled:
      text += "was killed by signal " + std::to_string(end.code) + " (" +
              std::string(::strsignal(end.code)) + ")";
      break;
    case ProgramEnd::How::TimedOut:
      text += "ran too long and was killed";
      break;
    case ProgramEnd::How::Stopped:
      text += "was stopped with the transport";
      break;
    // Returns at once, since a program that never ran has no output to add.
    case ProgramEnd::How::NotStarted:
      return "cannot start " + program + ": " + std::strerror(end.code);
  }
  const std::string line = FirstLine(end.output);
  return line.empty() ? text : text + ": " + line;
}

}  // namespace zeb::site
