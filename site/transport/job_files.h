// The two text files of a job, read by a strict parser: a job is handed on
// only when its files are exactly what the server module writes, and
// anything else is set aside for the sysop (quarantine.h), since a file
// that is not ours may carry anything.
//
// Execute file (spool\o\N+1), five lines (six with Q), each ending in LF
// alone:
//
//   line  form                   holds
//   1     "R <netid>"            the caller's NetID (proto::IsPostingNetId)
//   2     "U <netid> <site>"     the same NetID; LocalSite, 1 to 79
//                                printable characters without blanks
//   3     "F D.<prefix><N>"      prefix: the first five characters of site
//   4     "I D.<prefix><N>"      the same name
//   (5)   "Q"                    the arguments below are quoted: each byte
//                                that is not a letter, digit or one of
//                                @ . ! % _ + = , - / is a backslash and
//                                three octal digits (Taylor UUCP's quoting)
//   5     "C rmail <address>..." one argument per recipient, one blank
//                                between them, each address (unquoted)
//                                one that proto::IsSafeAddress takes
//
// Command file (spool\c\N+2), two lines, each ending in CR LF:
//
//   "S D.<prefix><N> D.<prefix><N> <netid> - <N> 0666"
//   "S D.<prefix><N+1> X.<prefix><N+1> <netid> - <N+1> 0666"
//
// Fields are separated by one blank; nothing comes before the first line
// or after the last. Each parser returns the reason when the text is not
// such a file, else an empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::site {

// Larger files are no job files (the largest the server writes is well
// under half of this).
inline constexpr std::size_t kMaxJobFileSize = 1024;

struct ExecuteFile {
  std::string netId;
  std::string localSite;
  std::vector<std::string> addresses;  // in the order of the C line
};

std::string ParseExecuteFile(std::string_view text, std::int32_t job, ExecuteFile* out);
std::string CheckCommandFile(std::string_view text, std::int32_t job, const ExecuteFile& execute);

// The first five characters of LocalSite, as the file names carry them.
std::string SitePrefix(std::string_view localSite);

}  // namespace zeb::site
