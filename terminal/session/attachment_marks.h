// Which of the caller's stored messages carry attachments: the mail list
// marks them after the status letter, so that the caller sees which mail
// brought files before reading it —
//
//   "N @ Ann Lee  Lunch"    a message on the caller's disk with attachments
//   "N Ann Lee  Lunch"      one without, or one not fetched yet
//
// The status letter stays first, so that reading and marking a line work on
// it as before; the mark is the list's, never written into the index.
//
// What a message carries is learnt from the mail library (its attachments,
// mail/mail_message.h) when the message arrives whole, and for a message on
// disk never looked at when the list loads, and kept in the side file
//
//   "%s\%s.att"    localDir, folderName: one line per message looked at,
//                  "BASENAME 1" with attachments, "BASENAME 0" without
//
// so that a list of 32000 records loads by one look at the message
// directory and one read of this file: only messages on disk are asked
// about, each once. The file is a cache: a line that does not read is
// ignored, the last line of a name counts, a missing file is learnt again,
// and it is written anew (under a temporary name, renamed into place) only
// when a load learnt something or found lines of messages no longer on
// disk, which it drops.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zeb::terminal {

inline constexpr char kAttachmentMark[] = "@";

// What one load of the list knows of the stored messages.
class AttachmentMarks {
 public:
  // The messages on disk listed, and the side file read.
  static AttachmentMarks Load();
  // Whether the message of the base name is on disk with attachments; one
  // on disk not looked at yet is looked at now.
  bool Carries(const std::string& baseName);
  // Writes the side file when this load learnt something or found stale lines.
  void Save();

 private:
  std::unordered_set<std::string> onDisk_;
  std::unordered_map<std::string, bool> known_;
  bool rewrite_ = false;
};

// A message just stored under its message file name ("%s.001"): looked at
// and noted in the side file; true when it carries attachments.
bool NoteStoredMessage(std::string_view messageName);

// The list line of an entry (status letter, then summary), with the mark
// after the status letter when `carries`: "N" + " @" + " Ann Lee  Lunch".
std::string MarkedEntry(std::string entry, bool carries);

}  // namespace zeb::terminal
