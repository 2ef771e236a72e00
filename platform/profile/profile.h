// Private-profile (INI) files: the settings files of both modules (zeb.ini on
// the server, exzeb.ini on the terminal) with the read and write-back
// behaviour the modules rely on.
//
// - A file named without a directory lies in the profile directory:
//   ZEB_PROFILE_DIR when set and not empty, else the working directory. A
//   name with a directory part is used as it stands, backslashes made native.
// - Sections and keys are compared without regard to case. Blanks (spaces,
//   tabs, carriage returns) around keys and values are not significant, so a
//   last line cut between its CR and LF reads as the whole line it was.
//   Lines starting with ';' are comments.
// - Reading never fails: a missing file, section or key gives the default.
// - An integer key reads its leading optional sign and decimal digits
//   ("12 units" reads 12); a value that does not start with a number, or one
//   outside the 32-bit range, reads as the default.
// - Writing a key changes only that key's line (or adds the line, or the
//   section at the end of the file) and keeps every other line as it was. The
//   file is replaced atomically: written under a temporary name in the same
//   directory, flushed and renamed, so a crash leaves the old file or the new
//   one. Writers in different processes are serialised with an advisory lock
//   on "<file>.lock", so concurrent writes of different keys are all kept.
// - A writer killed in the middle of a write leaves its temporary,
//   "<file>.<pid>.tmp"; ProfileRemoveStaleTemporaries clears those whose
//   writer is gone (platform/files/stale_temporary.h).
// - A write keeps the file's line ends (a new file gets CR LF, as the old
//   platform's settings files had). It is refused (false, errno EINVAL) for
//   a null or line-breaking text, an empty key, a key with '=' or starting
//   with ';' or '[', or a section name with ']': none could be read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zeb {

// The path a profile file name stands for.
std::string ProfilePath(std::string_view fileName);

// Why the profile file cannot be read, as "<path>: <strerror>" (missing,
// not readable, a directory), or an empty text when it can. Reading a key
// gives the default in all those cases alike; this tells them apart.
std::string ProfileReadProblem(const char* file);

// Copies the key's value (or `fallback`) into out, cut to size - 1
// characters. Returns the number of characters copied.
std::size_t ProfileReadText(const char* section, const char* key, const char* fallback,
                            char* out, std::size_t size, const char* file);

std::int32_t ProfileReadInt(const char* section, const char* key, std::int32_t fallback,
                            const char* file);

// Writes key=value into the section, creating file and section as needed.
bool ProfileWriteText(const char* section, const char* key, const char* value,
                      const char* file);

// A counter kept in a profile, taken and advanced in one step under the
// writers' lock: reads readKey as ProfileReadInt does, hands that value to
// `next` and writes what it returns as writeKey (the two keys name the same
// line in different spellings, or two lines). No other writer can come in
// between, so two processes never take the same value. `next` is not called
// when the lock cannot be had; false when the lock or the write fails.
bool ProfileAdvanceInt(const char* section, const char* readKey, const char* writeKey,
                       std::int32_t fallback, const char* file,
                       const std::function<std::int32_t(std::int32_t)>& next);

// Removes the stale temporaries of the file's writers; how many went.
int ProfileRemoveStaleTemporaries(const char* file);

}  // namespace zeb
