// Handing a job to sendmail or uux; see program_way.h.
#include "site/transport/program_way.h"

namespace zeb::site {
namespace {

// Both ends of the range count. On Linux it runs from 64 to 78, so 67 is a sysexits failure while
// 1 and 127 are not.
bool IsSysexitsFailure(int code) {
  return code >= EX__BASE && code <= EX__MAX;
}

}  // namespace

std::vector<std::string> SendmailArguments(const TransportSettings& settings,
                                           const std::string& sender,
                                           const std::vector<std::string>& addresses) {
  // Without -oi sendmail takes a line holding a single dot as the end of the message, and the text
  // after it would be lost.
  std::vector<std::string> arguments = {settings.sendmail, "-oi", "-f", sender, "--"};
  arguments.insert(arguments.end(), addresses.begin(), addresses.end());
  return arguments;
}

std::vector<std::string> UuxArguments(const TransportSettings& settings, const std::string& sender,
                                      const std::vector<std::string>& addresses) {
  std::vector<std::string> arguments = {settings.uux};
  if (!settings.uuxConfig.empty()) arguments.insert(arguments.end(), {"-I", settings.uuxConfig});
  // -r queues the job without starting uucico, -z asks for a report if the command fails, -a says
  // who gets it, and the lone - hands uux's standard input to rmail.
  arguments.insert(arguments.end(), {"-r", "-z", "-a", sender, "-", settings.neighbour + "!rmail"});
  for (const std::string& address : addresses) arguments.push_back("(" + address + ")");
  return arguments;
}

Outcome SendmailVerdict(const std::string& program, const ProgramEnd& end) {
  if (end.how == ProgramEnd::How::Exited && end.code == EX_OK) return Success();
  const std::string reason = DescribeEnd(program, end);
  // How the program ended is tested before its code: for a killed program the code is a signal
  // number, and 9 must not be read as exit status 9.
  if (end.how != ProgramEnd::How::Exited || end.code == EX_TEMPFAIL) {
    return Failure(EX_TEMPFAIL, reason);
  }
  // 67 passes through as EX_NOUSER.
  return Failure(IsSysexitsFailure(end.code) ? end.code : EX_UNAVAILABLE, reason);
}

Outcome UuxVerdict(const std::string& program, const ProgramEnd& end) {
  if (end.how == ProgramEnd::How::Exited && end.code == EX_OK) return Success();
  return Failure(EX_TEMPFAIL, DescribeEnd(program, end));
}

Outcome HandToProgram(const TransportSettings& settings, const std::string& sender,
                      const std::vector<std::string>& addresses, const std::string& dataFile,
                      const StopFlag& stop) {
  // One test picks both the arguments and the verdict, so a status of uux is not read by
  // sendmail's rules. A Method other than Uux takes the sendmail side.
  const bool viaUux = settings.method == Method::Uux;
  const std::vector<std::string> arguments = viaUux
                                                 ? UuxArguments(settings, sender, addresses)
                                                 : SendmailArguments(settings, sender, addresses);
  const ProgramEnd end = RunChildProgram(arguments, dataFile, settings.timeout, stop);
  // Named by its file name: the reason may go back to the caller.
  const std::string program = arguments.front().substr(arguments.front().rfind('/') + 1);
  return viaUux ? UuxVerdict(program, end) : SendmailVerdict(program, end);
}

}  // namespace zeb::site
