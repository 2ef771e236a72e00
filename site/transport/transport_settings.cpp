// The transport's settings; see transport_settings.h.
#include "site/transport/transport_settings.h"

#include <algorithm>
#include <optional>

#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "proto/mail_address.h"

namespace zeb::site {
namespace {

// Turns the ini file into one TransportSettings, or into the first reason why it cannot be used.
// The site paths come first, then the mail domain, the method, the programs that may carry it out,
// and last the numbers. The first failure ends the read, so after one the output is only partly
// filled. A text value that breaks a rule is a failure, while a number that is too small falls
// back quietly.
constexpr std::size_t kValueSize = 1024;

// A caller may pass the very string it is about to replace as the fallback: the value is complete
// in the local buffer before the assignment touches that string.
std::string ReadValue(const char* section, const char* key, const char* fallback) {
  char value[kValueSize];
  ProfileReadText(section, key, fallback, value, sizeof value, kSettingsFile);
  return value;
}

// A value below the minimum gives the whole fallback and is not raised to the minimum:
// RetryDelay=0 gives 300, not 1.
std::chrono::seconds ReadSeconds(const char* key, std::chrono::seconds fallback,
                                 std::int32_t minimum) {
  const std::int32_t value = ProfileReadInt(
      kTransportSection, key, static_cast<std::int32_t>(fallback.count()), kSettingsFile);
  return value < minimum ? fallback : std::chrono::seconds(value);
}

// Compares with MethodName, so the names accepted are the names printed, in either case. A new
// Method must join this list as well as the switch there.
std::optional<Method> MethodNamed(const std::string& name) {
  for (const Method method : {Method::Local, Method::Sendmail, Method::Uux}) {
    if (EqualsNoCase(name, MethodName(method))) return method;
  }
  return std::nullopt;
}

// A UUCP system name: letters, digits, '-', '_' and '.', not starting with
// '-'; it becomes part of the argument "NAME!rmail".
bool IsUucpName(const std::string& name) {
  // The empty test must come first, since front() needs a character.
  return !name.empty() && name.size() <= kMaxSettingLength && name.front() != '-' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.';
         });
}

Outcome ConfigProblem(const std::string& what) {
  return Failure(EX_CONFIG, "[" + std::string(kTransportSection) + "] " + what + " in " +
                                ProfilePath(kSettingsFile));
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
    const std::size_t end = text.find_first_of(" \t", at);
    // For the last word end is npos; the count is then larger than what is left, so substr takes
    // the rest, and the next search from npos ends the loop.
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Needs out->method set already, for the Neighbour check, and the program defaults still in place,
// as they serve as fallbacks.
Outcome ReadPrograms(TransportSettings* out) {
  const std::string sendmail = ReadValue(kTransportSection, "Sendmail", out->sendmail.c_str());
  std::vector<std::string> words = Words(sendmail);
  // Words yields no empty word, so a first word has a first character to test.
  if (words.empty() || words.front().front() != '/') {
    return ConfigProblem("Sendmail=" + sendmail + " is not an absolute path");
  }
  out->sendmail = words.front();
  out->sendmailOptions.assign(words.begin() + 1, words.end());
  // Unlike Sendmail, this value is not split, so a path with a blank stays whole.
  out->uux = ReadValue(kTransportSection, "Uux", out->uux.c_str());
  out->uuxConfig = ReadValue(kTransportSection, "UuxConfig", "");
  out->neighbour = ReadValue(kTransportSection, "Neighbour", "");
  if (out->uux.empty() || out->uux.front() != '/') {
    return ConfigProblem("Uux=" + out->uux + " is not an absolute path");
  }
  if (!out->uuxConfig.empty() && out->uuxConfig.front() != '/') {
    return ConfigProblem("UuxConfig=" + out->uuxConfig + " is not an absolute path");
  }
  // Only this check depends on the method; a relative Uux path is refused even when Method is
  // local.
  if (out->method == Method::Uux && !IsUucpName(out->neighbour)) {
    return ConfigProblem(out->neighbour.empty()
                             ? std::string("Method=uux needs a Neighbour")
                             : "Neighbour=" + out->neighbour + " is not a UUCP name");
  }
  return Success();
}

}  // namespace

const char* MethodName(Method method) {
  switch (method) {
    case Method::Local:
      return "local";
    case Method::Sendmail:
      return "sendmail";
    case Method::Uux:
      return "uux";
  }
  return "local";
}

Outcome ReadTransportSettings(const SiteOverrides& overrides, TransportSettings* out) {
  *out = TransportSettings{};
  if (Outcome paths = ReadSitePaths(overrides, &out->site); !paths.ok()) return paths;
  out->domainName = ReadValue(kSettingsSection, "DomainName", "");
  if (out->domainName.empty() || EqualsNoCase(out->domainName, "NotSetYet")) {
    return Failure(EX_TEMPFAIL, "DomainName in " + ProfilePath(kSettingsFile) + " is not set yet");
  }
  if (!proto::IsSafeAddress(out->domainName) || out->domainName.find('@') != std::string::npos) {
    return Failure(EX_CONFIG, "DomainName=" + out->domainName + " in " +
                                  ProfilePath(kSettingsFile) + " is not a mail domain");
  }
  const std::string method = ReadValue(kTransportSection, "Method", "local");
  const std::optional<Method> named = MethodNamed(method);
  if (!named) return ConfigProblem("Method=" + method + " is not local, sendmail or uux");
  out->method = *named;
  if (Outcome programs = ReadPrograms(out); !programs.ok()) return programs;
  out->retryDelay = ReadSeconds("RetryDelay", out->retryDelay, 1);
  // The limit is never below the first delay: RetryDelay=7200 with no limit given makes both 7200,
  // not 3600. RetryDelay must therefore be read first.
  out->retryDelayLimit =
      std::max(out->retryDelay, ReadSeconds("RetryDelayLimit", out->retryDelayLimit, 1));
  // Zero is allowed here, unlike for the other three.
  out->giveUpAfter = ReadSeconds("GiveUpAfter", out->giveUpAfter, 0);
  out->timeout = ReadSeconds("Timeout", out->timeout, 1);
  return Success();
}

}  // namespace zeb::site
