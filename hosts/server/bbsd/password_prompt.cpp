// New passwords from the terminal or standard input; see password_prompt.h.
#include "hosts/server/bbsd/password_prompt.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace zeb::bbsd {
namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
// A handler may interrupt the program at any point; volatile sig_atomic_t is the type it may
// portably write.
volatile std::sig_atomic_t caughtSignal = 0;

// Only notes the signal. ReadLine sees it after EINTR, and BreakGuard's destructor raises it
// again.
extern "C" void CatchBreak(int signal) {
  caughtSignal = signal;
}

// While it lives, the break signals interrupt a read instead of ending the
// program; when it goes, the old handlers are back and a signal that came
// is raised again.
class BreakGuard {
 public:
  BreakGuard() {
    // Cleared before the handlers go in, or a signal arriving in between would be lost.
    caughtSignal = 0;
    struct sigaction action {};
    action.sa_handler = CatchBreak;  // no SA_RESTART: read() returns EINTR
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) {
      sigaction(kBreakSignals[i], &action, &old_[i]);
    }
  }
  // The old handlers must be back before raise(), or CatchBreak would just note the signal again.
  // If several came, the last one noted is raised.
  ~BreakGuard() {
    for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) {
      sigaction(kBreakSignals[i], &old_[i], nullptr);
    }
    if (caughtSignal != 0) raise(caughtSignal);
  }
  BreakGuard(const BreakGuard&) = delete;
  BreakGuard& operator=(const BreakGuard&) = delete;

 private:
  struct sigaction old_[std::size(kBreakSignals)]{};
};

enum class LineRead { kLine, kEnd, kTooLong, kFailed };

// One line from fd, byte by byte so that nothing after it is taken.
LineRead ReadLine(int fd, Password* password) {
  bool any = false;
  while (true) {
    char c = 0;
    const ssize_t got = read(fd, &c, 1);
    // An interruption by some other signal is no reason to give up, so the read is repeated. After
    // a break signal it falls through to kFailed.
    if (got < 0 && errno == EINTR && caughtSignal == 0) continue;
    if (got < 0) return LineRead::kFailed;
    // Input that ends without a line feed still counts as a line when at least one byte came; with
    // none there is no password.
    if (got == 0) return any ? LineRead::kLine : LineRead::kEnd;
    if (c == '\n') break;
    // The line feed is not stored, so 1023 characters and their line feed fit, and a further
    // character gives kTooLong.
    if (!password->Append(c)) return LineRead::kTooLong;
    any = true;
  }
  password->DropLineEnd();
  return LineRead::kLine;
}

// Returns no text for a line that was read; AskQuietly and FromStandardInput take an empty error
// as success.
std::string LineProblem(LineRead read, const char* from) {
  switch (read) {
    case LineRead::kLine:
      return {};
    case LineRead::kEnd:
      return std::string("no password on ") + from;
    case LineRead::kTooLong:
      return "the password is longer than " + std::to_string(kMaxPassword) + " characters";
    case LineRead::kFailed:
      break;
  }
  return caughtSignal != 0
             ? "interrupted"
             : std::string("reading the password from ") + from + ": " + std::strerror(errno);
}

// A prompt that cannot be written is dropped without an error; the read that follows decides the
// outcome.
void WriteText(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Asks on the terminal with echo off; the terminal's settings are restored
// before it returns.
bool AskQuietly(int tty, const std::string& prompt, Password* password, std::string* error) {
  termios saved{};
  if (tcgetattr(tty, &saved) != 0) {
    *error = std::string("/dev/tty: ") + std::strerror(errno);
    return false;
  }
  // Only echo changes. The terminal still hands over whole lines, so backspace works, and Ctrl-C
  // still sends its signal.
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Echo goes off before the prompt shows, so nothing typed after it shows.
  LineRead read = LineRead::kFailed;
  // TCSAFLUSH also discards what was typed before the prompt, so it cannot become part of the
  // password. If echo cannot be turned off, nothing is asked and `read` stays kFailed.
  if (tcsetattr(tty, TCSAFLUSH, &quiet) == 0) {
    WriteText(tty, prompt);
    read = ReadLine(tty, password);
  }
  // Runs after success, failure and a break signal. The flush throws away the rest of a line that
  // was too long, so the shell does not get it.
  tcsetattr(tty, TCSAFLUSH, &saved);
  // The sysop's Enter was not echoed, so the cursor still stands behind the prompt.
  WriteText(tty, "\n");
  *error = LineProblem(read, "the terminal");
  return error->empty();
}

std::optional<Password> FromTerminal(std::string_view handle, std::string* error) {
  // /dev/tty is the controlling terminal even when standard input or output is redirected.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    *error = "no terminal to ask for the password on; give it with --password-stdin";
    return std::nullopt;
  }
  std::optional<Password> password;
  {
    // Declared before the passwords and so destroyed after them: by the time a caught signal is
    // raised and perhaps ends the program, both buffers are wiped and AskQuietly has restored the
    // terminal.
    const BreakGuard guard;
    Password first;
    Password again;
    // A failed first prompt skips the second and keeps its own error.
    if (AskQuietly(tty, "New password for " + std::string(handle) + ": ", &first, error) &&
        AskQuietly(tty, "The same again: ", &again, error)) {
      if (first.text() == again.text()) {
        password.emplace(std::move(first));
      } else {
        *error = "the two passwords differ; nothing changed";
      }
    }
  }
  close(tty);
  return password;
}

// One line; typed on a terminal, it is not echoed either.
std::optional<Password> FromStandardInput(std::string_view handle, std::string* error) {
  // Starts with an empty password to read into; it is dropped below when an error was set, which
  // is why AskQuietly's result is not looked at here.
  std::optional<Password> password(std::in_place);
  if (isatty(STDIN_FILENO)) {
    const BreakGuard guard;
    AskQuietly(STDIN_FILENO, "Password for " + std::string(handle) + ": ", &*password, error);
  } else {
    *error = LineProblem(ReadLine(STDIN_FILENO, &*password), "standard input");
  }
  if (!error->empty()) password.reset();
  return password;
}

}  // namespace

Password::~Password() {
  sodium_memzero(bytes_.data(), bytes_.size());
}

// A move copies the array, so the source is wiped at once and reads as empty afterwards; one copy
// of the password remains.
Password::Password(Password&& other) noexcept : bytes_(other.bytes_), length_(other.length_) {
  sodium_memzero(other.bytes_.data(), other.bytes_.size());
  other.length_ = 0;
}

bool Password::Append(char c) {
  if (length_ == bytes_.size()) return false;
  bytes_[length_++] = c;
  return true;
}

void Password::DropLineEnd() {
  if (length_ > 0 && bytes_[length_ - 1] == '\r') --length_;
}

std::optional<Password> ReadNewPassword(PasswordSource source, std::string_view handle,
                                        std::string* error) {
  std::optional<Password> password = source == PasswordSource::kTerminal
                                         ? FromTerminal(handle, error)
                                         : FromStandardInput(handle, error);
  // A bare Enter is a valid line of length 0, and typed twice it even matches, so both sources are
  // checked here.
  if (password && password->text().empty()) {
    *error = "an empty password is refused";
    password.reset();
  }
  return password;
}

}  // namespace zeb::bbsd
