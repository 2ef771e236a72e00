// The small files the transport keeps beside the spool (retry records, a
// quarantined job's reason): read whole with a bound, and replaced whole,
// so that a crash at any moment leaves the old file or the new one: the
// text goes to ".<name>.tmp" in the same directory, is flushed, and is
// renamed over the file. Paths are in the system's form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeb::site {

// False (errno set) when the file could not be written and renamed; the
// temporary is removed again.
bool ReplaceFile(const std::string& path, std::string_view content);

// The file's first limit + 1 bytes at most (so a caller sees that it is
// longer than `limit`). False, errno set, when it cannot be opened or read.
bool ReadWholeSmallFile(const std::string& path, std::size_t limit, std::string* text);

}  // namespace zeb::site
