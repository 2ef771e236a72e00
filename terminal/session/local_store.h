// The local mail store on the caller's disk, below localDir (the module's
// directory joined with the site directory name):
//
//   "%s\uucpmail"         message directory: one file per fetched message
//   "%s\%s.fld"           folder index (localDir, folderName): every
//                         FolderRecord the server has sent, in arrival order
//   "%s\%s.new"           compaction file, only while CompactFolder runs
//   "%s\uucpmail\%s.001"  the message file of a record (its base name)
//   "%s\uucpmail\%s.part" a message file being received, renamed to its
//                         name once it has arrived whole (transfers.h)
//
// The terminal writes only a record's status byte: 'N' not yet read, ' '
// read, 'D' marked for deletion. The list shows and compaction handles the
// first 32000 records; compaction keeps the records past them as they are,
// writes the new index to the compaction file, flushes it and renames it
// over the old one, so the folder is never lost or torn; one the disk does
// not let happen (full, read-only) leaves the folder as it was and tells
// the caller in a message box. A compaction asked
// for while a folder transfer is writing the index waits for the
// transfer's end (or the session's).
//
// The index is a whole number of records. A trailing piece of a record,
// left by a transfer that was cut off, is dropped before anything is
// appended or compacted, and the caller is told once, in a message box
// (the module keeps no log of its own, and the status line is the progress
// display's).
//
// The list and the reader follow a message, not a position: after a
// reload the list selects the message it had selected, the reader's by its
// record's base name, and a reader whose message has gone is closed with a
// notice. A line of a message on disk with attachments is marked after its
// status letter (attachment_marks.h).
//
// Base names come from the server's records: one that is not a plain file
// name names no file (no message is fetched, shown or deleted for it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace zeb::terminal {

inline constexpr std::uint16_t kMaxListedRecords = 32000;

// Creates localDir when missing, then its message directory (one level each).
void MakeMailDirectory();
// Fills the mail list from the index; sets recordCount and currentRecord.
// The line selected is the reader's message when the reader is open, else
// the one whose base name is `follow`, else the first.
void LoadFolderList(std::string_view follow = {});
// Whether the mail list shows every record the index lists now (a folder
// transfer that brought nothing new need not load it again).
bool FolderListIsCurrent();
// A message stored whole: its attachments noted, and its line in the mail
// list marked when it carries some (attachment_marks.h). `askedFor` is the
// record it was asked for as, which a compaction may have moved since.
void ShowArrivedMessage(std::string_view messageName, std::uint16_t askedFor);
// The base name of the record selected in the mail list; empty without one.
std::string SelectedBaseName();
// The reader's title: "Internet e-mail: %d of %d" for currentRecord.
void TitleReader();
// The record's base name (at most 8 characters); empty when unreadable.
std::string RecordBaseName(std::uint16_t record);
// The record's message file name, base name and ".001"; a new record
// becomes read (when the index can be written: a read-only one is read).
std::string RecordMessageName(std::uint16_t record);
// Marks or unmarks the record for deletion; 1 when its message file exists.
std::int16_t ToggleDeleteMark(std::uint16_t record);
// Drops the records marked 'D' and deletes their message files; a fetch of
// one of them still under way keeps nothing.
void CompactFolder();
// The compaction that waited for a folder transfer's end, if any.
void RunDeferredCompaction();

// The index open for appending at its end (created when missing), a torn
// tail dropped first; kNoFile when it cannot be opened.
FileHandle OpenFolderToAppend();
// Tells the caller that a damaged record was dropped from the folder.
void ReportDamagedFolder();

// Paths of the store.
std::string FolderIndexPath();
std::string MessagePathOf(std::string_view messageName);   // "%s\uucpmail\%s"
std::string TransferPathOf(std::string_view messageName);  // "%s\uucpmail\%s.part"
// A name a message may be stored under: a plain file name that does not
// end as a transfer file's does.
bool IsStorableMessageName(std::string_view messageName);

}  // namespace zeb::terminal
