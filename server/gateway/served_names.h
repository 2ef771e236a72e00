// The message files a caller may fetch or delete. The mail directory is
// shared by every caller and a fetch names its file by text alone, so the
// server serves a name only if a folder record sent to that caller named
// it. The names live in a per-caller list beside the folder index
// ("zeb%05ld.own"), written durably before the index is emptied, and a name
// leaves the list once its file has been fetched or deleted.
//
// The list is a text file of lines "NAME.001" (served) and "-NAME.001"
// (fetched or deleted since). It is appended to, and read, only under an
// exclusive lock on a side file ("zeb%05ld.own.lck"), and rewritten without
// the dropped names (a temporary file, flushed, renamed over it) whenever
// those outnumber the live ones, so that a rewrite never strands a writer.
//
// A session loads the list once, at its first hold, and from then on reads
// only the lines other sessions of the caller appended since; a list that a
// rewrite replaced (another file under the name, told by its identity while
// the session keeps the old one open) is loaded anew. A lookup and a drop therefore cost the
// same whatever the list's length. Served names reach the disk before Add
// returns; a drop is not forced, since a drop lost in a crash only lets the
// caller ask for a file that is already gone, which is answered as any
// missing file. A last line without its LF, left by a writer killed in the
// middle of it, is cut off by the next holder.
//
// A fetch or delete looks the name up and drops it within one hold, so of
// two sessions of one caller asking for one message, only one serves it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/files/files.h"

namespace zeb::server {

class ServedNames {
 public:
  explicit ServedNames(std::string listPath) : listPath_(std::move(listPath)) {}
  ~ServedNames();
  ServedNames(const ServedNames&) = delete;
  ServedNames& operator=(const ServedNames&) = delete;

  const std::string& listPath() const { return listPath_; }

  // Takes the list's lock, waiting while another session holds it, and
  // brings the names up to date with the file. False when the lock could
  // not be taken or the list not read; nothing is held then.
  bool Hold();
  void Release();

  // The rest only under a hold.
  bool IsServed(std::string_view name) const { return live_.count(std::string(name)) != 0; }
  // Adds the names (message file names, "NAME.001") and forces them to disk;
  // false when they could not all be written, and then none of them counts.
  // A name a line cannot hold (beginning with '-', holding a line break) is
  // left out, so it is never served.
  bool Add(const std::vector<std::string>& names);
  // Drops a served name; the line is written but not forced to disk.
  void Drop(std::string_view name);

 private:
  bool Refresh();
  bool ReadNewLines(std::int64_t length);
  void Apply(std::string_view lines);
  void Compact();

  std::string listPath_;
  FileHandle lock_ = kNoFile;
  FileHandle list_ = kNoFile;  // the list as last read, kept open between holds
  bool writable_ = false;
  // What the list held up to readTo_ bytes of the file known_.
  std::unordered_set<std::string> live_;
  std::size_t dropped_ = 0;  // drop lines in the file
  FileId known_;
  std::int64_t readTo_ = 0;
};

// A hold of a caller's list for the length of a scope.
class ServedNamesHold {
 public:
  explicit ServedNamesHold(ServedNames& names) : names_(names), held_(names.Hold()) {}
  ~ServedNamesHold() {
    if (held_) names_.Release();
  }
  ServedNamesHold(const ServedNamesHold&) = delete;
  ServedNamesHold& operator=(const ServedNamesHold&) = delete;
  explicit operator bool() const { return held_; }

 private:
  ServedNames& names_;
  bool held_;
};

}  // namespace zeb::server
