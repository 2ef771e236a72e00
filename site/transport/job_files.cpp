// The strict parsers of a job's execute and command files; see job_files.h.
#include "site/transport/job_files.h"

#include <algorithm>
#include <vector>

#include "platform/text/text.h"
#include "proto/mail_address.h"
#include "proto/rmail_command.h"

namespace zeb::site {
namespace {

constexpr std::size_t kExecuteLines = 5;
constexpr std::size_t kPrefixLength = 5;
constexpr std::size_t kMaxSiteLength = 79;

// The lines of a text whose every line ends in `end`; false when a line
// does not (or the text is empty).
bool SplitLines(std::string_view text, std::string_view end, std::vector<std::string_view>* lines) {
  if (text.empty()) return false;
  while (!text.empty()) {
    const std::size_t at = text.find(end);
    if (at == std::string_view::npos) return false;
    lines->push_back(text.substr(0, at));
    text.remove_prefix(at + end.size());
  }
  return true;
}

// The rest of the line after "<tag> ", or nothing when it does not start so.
bool TakeTag(std::string_view line, std::string_view tag, std::string_view* rest) {
  if (line.size() <= tag.size() || line.substr(0, tag.size()) != tag || line[tag.size()] != ' ') {
    return false;
  }
  *rest = line.substr(tag.size() + 1);
  return true;
}

bool IsSiteName(std::string_view site) {
  return !site.empty() && site.size() <= kMaxSiteLength &&
         std::all_of(site.begin(), site.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text.substr(0, 80)) {
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  }
  return out + (text.size() > 80 ? "...\"" : "\"");
}

std::string ParseUserLine(std::string_view line, ExecuteFile* out) {
  std::string_view rest;
  if (!TakeTag(line, "U", &rest)) return "line 2 is not \"U <netid> <site>\": " + Quoted(line);
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos || rest.substr(0, blank) != out->netId) {
    return "line 2 does not name the NetID of line 1: " + Quoted(line);
  }
  const std::string_view site = rest.substr(blank + 1);
  if (!IsSiteName(site)) return "line 2 does not name a UUCP site: " + Quoted(line);
  out->localSite = std::string(site);
  return {};
}

// The C line's arguments after "rmail ", one address each, as the server
// module wrote them (quoted after a Q line), every one passing the address
// rule again. Only the one form the server writes is taken: a character
// quoted only where it must be, a Q line only when an address needs it, so
// that no argument reads one way here and another at the neighbour.
std::string ParseRecipients(std::string_view arguments, bool quoted,
                            std::vector<std::string>* addresses) {
  const std::string notWritten =
      "the recipients " + Quoted(arguments) + " are not written as the server writes them";
  if (!proto::ParseRmailArguments(arguments, quoted, addresses)) return notWritten;
  for (const std::string& address : *addresses) {
    if (!proto::IsSafeAddress(address)) {
      return "the recipient " + Quoted(address) + " is not a plain mail address";
    }
  }
  const std::string written = (quoted ? "Q\nC rmail " : "C rmail ") + std::string(arguments) + "\n";
  if (proto::RmailLines(*addresses) != written) return notWritten;
  return {};
}

}  // namespace

std::string SitePrefix(std::string_view localSite) {
  return std::string(localSite.substr(0, kPrefixLength));
}

std::string ParseExecuteFile(std::string_view text, std::int32_t job, ExecuteFile* out) {
  if (text.size() > kMaxJobFileSize) return "the execute file is longer than any job's";
  std::vector<std::string_view> lines;
  if (!SplitLines(text, "\n", &lines) || lines.size() < kExecuteLines ||
      lines.size() > kExecuteLines + 1 || (lines.size() > kExecuteLines && lines[4] != "Q")) {
    return "the execute file is not five lines (or six, with Q) ending in LF";
  }
  std::string_view rest;
  if (!TakeTag(lines[0], "R", &rest) || !proto::IsPostingNetId(rest)) {
    return "line 1 is not \"R <netid>\": " + Quoted(lines[0]);
  }
  out->netId = std::string(rest);
  if (std::string problem = ParseUserLine(lines[1], out); !problem.empty()) return problem;
  const std::string dataName = "D." + SitePrefix(out->localSite) + std::to_string(job);
  if (lines[2] != "F " + dataName) {
    return "line 3 is not \"F " + dataName + "\": " + Quoted(lines[2]);
  }
  if (lines[3] != "I " + dataName) {
    return "line 4 is not \"I " + dataName + "\": " + Quoted(lines[3]);
  }
  const std::string_view command = lines.back();
  if (!TakeTag(command, "C", &rest) || rest.substr(0, 6) != "rmail ") {
    return "the last line is not \"C rmail <address>...\": " + Quoted(command);
  }
  return ParseRecipients(rest.substr(6), lines.size() > kExecuteLines, &out->addresses);
}

std::string CheckCommandFile(std::string_view text, std::int32_t job, const ExecuteFile& execute) {
  if (text.size() > kMaxJobFileSize) return "the command file is longer than any job's";
  const std::string prefix = SitePrefix(execute.localSite);
  const auto line = [&](char kind, std::int32_t n) {
    const std::string source = "D." + prefix + std::to_string(n);
    const std::string target = std::string(1, kind) + "." + prefix + std::to_string(n);
    return FormatString("S %s %s %s - %d 0666\r\n", source.c_str(), target.c_str(),
                        execute.netId.c_str(), n);
  };
  if (text != line('D', job) + line('X', job + 1)) {
    return "the command file does not list this job's data and execute files: " + Quoted(text);
  }
  return {};
}

}  // namespace zeb::site
