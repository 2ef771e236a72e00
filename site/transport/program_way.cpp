// Handing a job to sendmail or uux; see program_way.h.
#include "site/transport/program_way.h"

#include <algorithm>
#include <string_view>

#include "platform/files/files.h"

namespace zeb::site {
namespace {

// The server module's envelope line is well under this; a first line that
// does not end within it is left to the message.
constexpr std::size_t kMaxEnvelopeLine = 1024;

// This is an allow-list, so blanks, control characters and whatever else is not named are refused.
// Bytes from 0x80 up fail every range whether char is signed or not, so an address with UTF-8
// letters does not go by uux.
bool IsCarriedByUux(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("@.!%_+=,-/#^{}~:]").find(c) != std::string_view::npos;
}

// "it holds '"' and a blank, ...": each character once, in order.
std::string UuxRefusal(const std::string& address) {
  std::string seen;
  std::string named;
  for (const char c : address) {
    // `seen` keeps the raw characters so that a repeat is named once: for "john smith"@example.org
    // the second quote is skipped and the text becomes '"' and a blank.
    if (IsCarriedByUux(c) || seen.find(c) != std::string::npos) continue;
    seen += c;
    if (!named.empty()) named += " and ";
    named += c == ' ' ? std::string("a blank") : "'" + std::string(1, c) + "'";
  }
  // Reads properly only when at least one character was refused, which CheckCarried makes sure of
  // before it calls.
  return "uux cannot carry this address: it holds " + named +
         ", which uux would split it at or hand to the neighbour's shell";
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare "uux" comes back whole.
std::string FileName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::vector<std::string> SendmailArguments(const TransportSettings& settings,
                                           const std::string& sender,
                                           const std::vector<std::string>& addresses) {
  std::vector<std::string> arguments = {settings.sendmail};
  arguments.insert(arguments.end(), settings.sendmailOptions.begin(),
                   settings.sendmailOptions.end());
  // These must follow the configured options and end with "--", since everything after that is
  // read as a recipient. "-oi" keeps a line holding a single dot from ending the message early.
  arguments.insert(arguments.end(), {"-oi", "-oee", "-f", sender, "--"});
  arguments.insert(arguments.end(), addresses.begin(), addresses.end());
  return arguments;
}

std::vector<std::string> UuxArguments(const TransportSettings& settings, const std::string& sender,
                                      const std::vector<std::string>& addresses) {
  std::vector<std::string> arguments = {settings.uux};
  if (!settings.uuxConfig.empty()) arguments.insert(arguments.end(), {"-I", settings.uuxConfig});
  // "-r" only queues the job without starting uucico, so exit 0 means queued here, not received by
  // the neighbour. The lone "-" makes uux pass its standard input on to rmail.
  arguments.insert(arguments.end(), {"-r", "-z", "-a", sender, "-", settings.neighbour + "!rmail"});
  for (const std::string& address : addresses) arguments.push_back("(" + address + ")");
  return arguments;
}

// EX_OK is not final here either, so success has to be tested first, as HandOffVerdict does.
bool IsFinalStatus(int code) {
  switch (code) {
    case EX_USAGE:
    case EX_DATAERR:
    case EX_NOUSER:
    case EX_NOHOST:
    case EX_NOPERM:
    case EX_CONFIG:
      return true;
    default:
      return false;
  }
}

Outcome HandOffVerdict(const std::string& program, const ProgramEnd& end) {
  const bool exited = end.how == ProgramEnd::How::Exited;
  if (exited && end.code == EX_OK) return Success();
  const std::string reason = DescribeEnd(program, end);
  // The code counts as a status only after a normal exit; after a signal it is the signal's
  // number. Exited with 67 stays EX_NOUSER, while exited with 69 or killed by signal 9 becomes
  // EX_TEMPFAIL.
  return Failure(exited && IsFinalStatus(end.code) ? end.code : EX_TEMPFAIL, reason);
}

Outcome CheckCarried(const TransportSettings& settings, const std::string& address) {
  if (settings.method != Method::Uux) return Success();
  if (std::all_of(address.begin(), address.end(), IsCarriedByUux)) return Success();
  return Failure(EX_USAGE, UuxRefusal(address));
}

std::int64_t MessageStart(const std::string& dataFile) {
  std::string head(kMaxEnvelopeLine, '\0');
  FileHandle file = OpenFile(dataFile.c_str(), FileAccess::Read);
  const std::int32_t got =
      file == kNoFile ? 0 : ReadFile(file, head.data(), static_cast<std::uint32_t>(head.size()));
  CloseFile(file);
  // Cuts off the unread NUL filler; a failed open or read leaves an empty head and so the answer
  // 0.
  head.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  const std::size_t end = head.find('\n');
  if (!head.starts_with("From ") || end == std::string::npos) return 0;
  // For "From a@b x\n" the LF is at index 10, so the message starts at 11.
  return static_cast<std::int64_t>(end + 1);
}

Outcome HandToProgram(const TransportSettings& settings, const std::string& sender,
                      const std::vector<std::string>& addresses, const std::string& dataFile,
                      const StopFlag& stop) {
  const bool viaUux = settings.method == Method::Uux;
  // Both builders put the program's path first, which the verdict below relies on for the name.
  const std::vector<std::string> arguments = viaUux
                                                 ? UuxArguments(settings, sender, addresses)
                                                 : SendmailArguments(settings, sender, addresses);
  const std::int64_t from = viaUux ? 0 : MessageStart(dataFile);
  // One run serves all the addresses, so its single verdict holds for every one of them.
  const ProgramEnd end = RunChildProgram(arguments, dataFile, from, settings.timeout, stop);
  // Named by its file name: the reason may go back to the caller.
  return HandOffVerdict(FileName(arguments.front()), end);
}

}  // namespace zeb::site
