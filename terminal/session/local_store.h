// The local mail store on the caller's disk, below localDir (the module's
// directory joined with the site directory name):
//
//   "%s\uucpmail"         message directory: one file per fetched message
//   "%s\%s.fld"           folder index (localDir, folderName): every
//                         FolderRecord the server has sent, in arrival order
//   "%s\%s.new"           compaction file, only while CompactFolder runs
//   "%s\uucpmail\%s.001"  the message file of a record (its base name)
//
// The terminal writes only a record's status byte: 'N' not yet read, ' '
// read, 'D' marked for deletion. The list shows and compaction handles the
// first 32000 records; compaction keeps the records past them as they are,
// and replaces the index in one rename, so the folder is never lost. A
// compaction asked for while a folder transfer is writing the index waits
// for the transfer's end.
//
// Base names come from the server's records: one that is not a plain file
// name names no file (no message is fetched, shown or deleted for it).
#pragma once

#include <cstdint>
#include <string>

namespace zeb::terminal {

inline constexpr std::uint16_t kMaxListedRecords = 32000;

// Creates localDir when missing, then its message directory (one level each).
void MakeMailDirectory();
// Fills the mail list from the index; sets recordCount and currentRecord.
void LoadFolderList();
// The record's base name (at most 8 characters); empty when unreadable.
std::string RecordBaseName(std::uint16_t record);
// The record's message file name, base name and ".001"; a new record
// becomes read.
std::string RecordMessageName(std::uint16_t record);
// Marks or unmarks the record for deletion; 1 when its message file exists.
std::int16_t ToggleDeleteMark(std::uint16_t record);
// Drops the records marked 'D' and deletes their message files.
void CompactFolder();
// The compaction that waited for a folder transfer's end, if any.
void RunDeferredCompaction();

// Paths of the store.
std::string FolderIndexPath();
std::string MessagePathOf(const std::string& messageName);  // "%s\uucpmail\%s"

}  // namespace zeb::terminal
