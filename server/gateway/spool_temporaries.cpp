// Postings' temporaries; see spool_temporaries.h.
#include "server/gateway/spool_temporaries.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/files/stale_temporary.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "server/session/settings.h"

namespace zeb::server {
namespace {

constexpr std::int32_t kLargestJob = 30001;  // job_numbers.h: up to 30000 + 1 without wrapping

// Calls `take` with each name in the directory.
void EachName(const std::string& directory, const std::function<void(std::string_view)>& take) {
  DIR* listing = ::opendir(NativePath(directory).c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) take(entry->d_name);
  ::closedir(listing);
}

// Eight lowercase hex digits, as "%08x" in FormPostingTemporaries writes the session: "0000002a"
// passes, "2A" does not.
bool IsSessionText(std::string_view text) {
  return text.size() == 8 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "post-<pid>-<session><ending>": the pid.
std::optional<std::int64_t> PostingOwner(std::string_view name, std::string_view ending) {
  if (!name.starts_with("post-") || !name.ends_with(ending)) return std::nullopt;
  // "post-412-0000002a.tmp" is cut to "412-0000002a"; the pid's length plus its dash says where
  // the session starts (at 4), and nothing but the session may follow.
  name.remove_prefix(5);
  name.remove_suffix(ending.size());
  const std::optional<std::int64_t> pid = LeadingNumber(name, "-");
  if (!pid || !IsSessionText(name.substr(std::to_string(*pid).size() + 1))) return std::nullopt;
  return pid;
}

// "<N>.tmp", as earlier versions named a job file being written.
bool IsOldJobTemporary(std::string_view name) {
  const std::optional<std::int64_t> n = LeadingNumber(name, ".tmp");
  // The length check makes the match cover the whole name: "17.tmp" has 2 + 4 characters, while
  // "17.tmp.old" is longer and is left alone.
  return n && name.size() == std::to_string(*n).size() + 4;
}

// The job whose whole command file `text` is, or nothing.
std::optional<std::int32_t> JobOfCommandText(std::string_view text) {
  char data[96] = {};
  char netId[32] = {};
  int n = 0;
  // The field widths leave room for the terminators of data and netId. The second D. name is
  // skipped without being counted, so 3 means name, NetID and job. n may be at most 30000, as the
  // command file also names n + 1.
  if (std::sscanf(std::string(text).c_str(), "S D.%95s D.%*s %31s - %d 0666", data, netId, &n) !=
          3 ||
      n < 0 || n > kLargestJob - 1) {
    return std::nullopt;
  }
  const std::string number = std::to_string(n);
  const std::string_view name(data);
  if (!name.ends_with(number)) return std::nullopt;
  const std::string prefix(name.substr(0, name.size() - number.size()));
  // The scan covers just the first line, so the text is formed again from what was read and
  // compared whole. "mybbs17" with job 17 gives the prefix "mybbs"; a file torn in its second line
  // differs and is no job.
  if (CommandFileText(prefix.c_str(), netId, n) != text) return std::nullopt;
  return n;
}

std::string ReadSmallFile(const std::string& path) {
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  char text[512];
  // 512 bytes hold the longest command file the scan can accept, so a longer file is cut here and
  // cannot match. One that is missing or empty reads as empty text, which names no job.
  const std::int32_t got = file == kNoFile ? -1 : ReadFile(file, text, sizeof text);
  CloseFile(file);
  return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
}

// The state of one tidying. Each directory pass first collects the stale paths and acts on them
// once the listing is closed, since POSIX leaves open whether readdir shows entries changed
// meanwhile; `removed` adds up over the passes.
struct Sweep {
  std::uint32_t session;
  std::string tree;  // winNetDir
  int removed = 0;

  void Remove(const std::string& path) {
    if (RemoveFile(path.c_str())) ++removed;
  }

  // A command file that did not move into spool\c: its job was whole.
  void Finish(const std::string& path) {
    const std::optional<std::int32_t> job = JobOfCommandText(ReadSmallFile(path));
    const auto at = [&](const char* directory, std::int32_t number) {
      return FormatString("%s\\spool\\%s\\%d", tree.c_str(), directory, number);
    };
    // Job 1 needs o\1 and o\2 and goes to c\3. The move is tried last, once both files are known
    // to stand, and only onto a free name, so a job waiting under that number keeps its command
    // file.
    if (job && FileExists(at("o", *job).c_str()) && FileExists(at("o", *job + 1).c_str()) &&
        RenameFileNoReplace(path.c_str(), at("c", *job + 2).c_str())) {
      AlLog(session, FormatString("ZEB Mail: job %d, written whole by a posting cut short before "
                                  "its command file was in place, is now in the spool",
                                  *job)
                         .c_str());
      return;
    }
    Remove(path);
  }

  void Outgoing() {
    const std::string directory = tree + "\\spool\\o";
    std::vector<std::string> stale;
    EachName(directory, [&](std::string_view name) {
      std::optional<std::int64_t> owner = PostingOwner(name, ".tmp");
      if (!owner) owner = PostingOwner(name, ".cmd");
      // Such a name holds no pid, so owner 0 is passed on and the file's age has to decide.
      if (!owner && IsOldJobTemporary(name)) owner = 0;
      const std::string path = directory + "\\" + std::string(name);
      // A posting's files live within one call: one of this host is left over.
      if (owner && (*owner == ::getpid() || IsStaleTemporary(path.c_str(), *owner))) {
        stale.push_back(path);
      }
    });
    for (const std::string& path : stale) {
      if (path.ends_with(".cmd")) {
        Finish(path);
      } else {
        Remove(path);
      }
    }
  }

  void Commands() {
    const std::string directory = tree + "\\spool\\c";
    std::vector<std::string> stale;
    EachName(directory, [&](std::string_view name) {
      const std::string path = directory + "\\" + std::string(name);
      if (IsOldJobTemporary(name) && IsStaleTemporary(path.c_str(), 0)) stale.push_back(path);
    });
    for (const std::string& path : stale) Remove(path);
  }

  // "<pid>-<8 hex digits>-<name>"
  void Attachments() {
    const std::string directory = tree + "\\temp";
    std::vector<std::string> stale;
    EachName(directory, [&](std::string_view name) {
      const std::optional<std::int64_t> owner = LeadingNumber(name, "-");
      const std::size_t at = owner ? std::to_string(*owner).size() + 1 : 0;
      // In "412-0000002a-notes.txt" `at` is 4, the session fills 4 to 11 and a dash stands at 12.
      // The size check must come before substr and the index; its 10 are session, dash and at
      // least one character of name.
      if (!owner || name.size() < at + 10 || !IsSessionText(name.substr(at, 8)) ||
          name[at + 8] != '-') {
        return;
      }
      const std::string path = directory + "\\" + std::string(name);
      if (IsStaleTemporary(path.c_str(), *owner)) stale.push_back(path);
    });
    for (const std::string& path : stale) Remove(path);
  }
};

}  // namespace

bool FormPostingTemporaries(const SessionBlock& block, std::uint32_t session,
                            PostingTemporaries* temporaries) {
  // Pid and session together keep two hosts, and two sessions of one host, off the same file.
  // PostingOwner reads this pattern back, so the two change together.
  const long pid = static_cast<long>(::getpid());
  const auto id = static_cast<unsigned>(session);
  return FormatText(temporaries->data, sizeof temporaries->data, "%s\\spool\\o\\post-%ld-%08x.tmp",
                    block.winNetDir, pid, id) &&
         FormatText(temporaries->command, sizeof temporaries->command,
                    "%s\\spool\\o\\post-%ld-%08x.cmd", block.winNetDir, pid, id);
}

std::string CommandFileText(const char* prefix, const char* netId, std::int32_t n) {
  // JobOfCommandText compares leftover files with this text, so a change here also changes which
  // of them count as whole.
  const char* p = prefix;
  return FormatString("S D.%s%d D.%s%d %s - %d 0666\r\n", p, n, p, n, netId, n) +
         FormatString("S D.%s%d X.%s%d %s - %d 0666\r\n", p, n + 1, p, n + 1, netId, n + 1);
}

void SweepTemporaries(std::uint32_t session, const SessionBlock& block) {
  Sweep sweep{session, std::string(FieldText(block.winNetDir))};
  sweep.Outgoing();
  sweep.Commands();
  sweep.Attachments();
  sweep.removed += ProfileRemoveStaleTemporaries(kSettingsFile);
  if (sweep.removed == 0) return;
  AlLog(session, FormatString("ZEB Mail: removed %d temporary files of postings and settings "
                              "writes cut short",
                              sweep.removed)
                     .c_str());
}

}  // namespace zeb::server
