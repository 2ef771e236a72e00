// Taking job numbers; see job_numbers.h.
#include "server/gateway/job_numbers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "server/session/settings.h"

namespace zeb::server {
namespace {

constexpr std::int32_t kJobsInCycle = kJobCounterLimit / 3;  // every number of one counter
constexpr std::size_t kCursorSize = 49;

struct Cursor {
  std::int32_t next = 1;
  std::int32_t limit = 1;
};

// The counter as the spool writer always took it: outside 0 to 29999
// (edited by hand) taken modulo the limit, a negative one as 1.
std::int32_t CounterValue(std::int32_t n) {
  return n < 0 ? 1 : n % kJobCounterLimit;
}

std::int32_t JobsLater(std::int32_t n, std::int32_t jobs) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(n) + 3 * jobs) % kJobCounterLimit);
}

// The kernel's id of this boot of the machine; empty where there is none.
std::string ReadBootId() {
  FileHandle file = OpenFile("/proc/sys/kernel/random/boot_id", FileAccess::Read);
  char text[64] = {};
  const std::int32_t got = file == kNoFile ? -1 : ReadFile(file, text, sizeof text - 1);
  CloseFile(file);
  std::string id(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id.size() <= 36 ? id : std::string();
}

// A process lives within one boot: read once.
const std::string& BootId() {
  static const std::string id = ReadBootId();
  return id;
}

// The cursor, when it was written in this boot of the machine.
bool ReadCursor(FileHandle file, const std::string& boot, Cursor* cursor) {
  char text[kCursorSize + 1] = {};
  if (boot.empty() || SeekFile(file, 0, SeekFrom::Start) != 0 ||
      ReadFile(file, text, kCursorSize) != static_cast<std::int32_t>(kCursorSize)) {
    return false;
  }
  char written[40] = {};
  int next = 0;
  int limit = 0;
  if (std::sscanf(text, "%5d %5d %39s", &next, &limit, written) != 3 || written != boot) {
    return false;
  }
  if (next < 0 || next >= kJobCounterLimit || limit < 0 || limit >= kJobCounterLimit) return false;
  *cursor = {next, limit};
  return true;
}

void WriteCursor(FileHandle file, const Cursor& cursor, const std::string& boot) {
  const std::string text =
      FormatString("%05d %05d %-36s\n", cursor.next, cursor.limit, boot.c_str());
  if (SeekFile(file, 0, SeekFrom::Start) == 0) {
    WriteFile(file, text.data(), static_cast<std::uint32_t>(text.size()));
  }
}

// Moves FileId on by `jobs` from where it stands (written and flushed); the
// cursor goes on from there.
bool Reserve(Cursor* cursor, std::int32_t jobs) {
  std::int32_t from = cursor->limit;
  const bool written = ProfileAdvanceInt(kSettingsSection, "FileId", "FileID", 1, kSettingsFile,
                                         [&](std::int32_t counter) {
                                           from = CounterValue(counter);
                                           return JobsLater(from, jobs);
                                         });
  if (!written) return false;
  if (from != cursor->limit) cursor->next = from;  // changed by hand meanwhile
  cursor->limit = JobsLater(from, jobs);
  return true;
}

bool JobIsFree(const char* winNetDir, std::int32_t n) {
  const std::string data = FormatString("%s\\spool\\o\\%d", winNetDir, n);
  const std::string execute = FormatString("%s\\spool\\o\\%d", winNetDir, n + 1);
  const std::string command = FormatString("%s\\spool\\c\\%d", winNetDir, n + 2);
  return !FileExists(data.c_str()) && !FileExists(execute.c_str()) && !FileExists(command.c_str());
}

// The search for a free number, under the cursor's lock.
bool TakeLocked(FileHandle file, const char* winNetDir, std::int32_t* job, std::string* why) {
  const std::string& boot = BootId();
  const std::int32_t counter =
      CounterValue(ProfileReadInt(kSettingsSection, "FileId", 1, kSettingsFile));
  Cursor cursor;
  if (!ReadCursor(file, boot, &cursor) || cursor.limit != counter) cursor = {counter, counter};
  const std::int32_t ahead = boot.empty() ? 1 : kJobsAhead;
  for (std::int32_t tried = 0; tried < kJobsInCycle; ++tried) {
    if (cursor.next == cursor.limit) {
      // The cursor names the new limit before FileId does: a host killed
      // after the counter's write loses no numbers, one killed before it
      // leaves a cursor that FileId does not confirm, so the next taker
      // starts from FileId.
      WriteCursor(file, {cursor.next, JobsLater(cursor.limit, ahead)}, boot);
      if (!Reserve(&cursor, ahead)) {
        *why = "could not advance the job counter FileId in " + ProfilePath(kSettingsFile) + ": " +
               std::strerror(errno);
        return false;
      }
    }
    const std::int32_t n = cursor.next;
    cursor.next = NextJobNumber(n);
    if (JobIsFree(winNetDir, n)) {
      WriteCursor(file, cursor, boot);
      *job = n;
      return true;
    }
  }
  WriteCursor(file, cursor, boot);
  *why = FormatString("no job number is free: the spool holds a job at each of the %d numbers",
                      kJobsInCycle);
  return false;
}

}  // namespace

std::int32_t NextJobNumber(std::int32_t n) {
  return JobsLater(n, 1);
}

bool TakeJobNumber(const char* winNetDir, std::int32_t* job, std::string* why) {
  const std::string path = ProfilePath(kSettingsFile) + ".fileid";
  FileHandle file = OpenOrCreateFile(path.c_str());
  if (file == kNoFile || !LockFile(file, LockKind::Exclusive)) {
    *why = "could not lock the job counter's cursor " + path + ": " + std::strerror(errno);
    CloseFile(file);
    return false;
  }
  const bool taken = TakeLocked(file, winNetDir, job, why);
  CloseFile(file);  // releases the lock
  return taken;
}

}  // namespace zeb::server
