// Saving attachments into a directory so that a hostile message cannot
// choose where a file lands or replace one.
//
// SafeFileName: a name from a message made one a caller's directory can
// hold: its last path component only ('/' and '\' both separate, and a
// drive such as "C:" goes), control
// characters (C0, DEL, C1) removed, leading dots and blanks removed (no
// ".", "..", nor a hidden file), trailing dots and blanks removed, cut to
// kMaxFileName bytes without splitting a UTF-8 character and keeping the
// extension; a name not valid UTF-8 is read as Windows-1252. Empty when
// nothing is left: the caller then names the part by its type.
//
// SaveAttachment creates the file exclusively (O_EXCL, never following a
// link): when NAME is taken it tries "NAME (2).EXT", "NAME (3).EXT" ... so
// that an existing file is never replaced.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mail/mail_message.h"

namespace zeb::mail {

inline constexpr std::size_t kMaxFileName = 255;  // bytes, what Linux file systems take

std::string SafeFileName(std::string_view name);
// "attachment-N.EXT", EXT the usual extension of the type ("png",
// "pdf", "txt", "eml", ...), none for a type without one.
std::string NameByType(int number, std::string_view type);
// The numbered form of a name: "report (2).pdf", ".tar.gz" kept whole.
std::string NumberedName(std::string_view name, int n);

struct SavedFile {
  std::string path;   // empty when the file could not be created
  std::string error;  // why, when it failed
};

// Saves attachment `number` of the message into the directory.
SavedFile SaveAttachment(const Message& message, int number, const std::string& directory);

}  // namespace zeb::mail
