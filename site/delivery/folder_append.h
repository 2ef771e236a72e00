// Appending one FolderRecord to a caller's folder index, interlocked with
// the server module, which streams and empties the index under the same
// advisory lock (flock, exclusive) and never deletes or recreates the file.
//
// The index is opened (created when missing, readable and writable by its
// owner only, 0600; never truncated), locked
// exclusively, and the record written at the end rounded down to a whole
// number of records, so the torn tail a crash may have left is overwritten
// rather than shifting every later record. The record is forced to disk
// before the lock is released. When the write or the flush fails, the index
// is cut back to where it was (still under the lock), so a failed delivery
// leaves no record behind for the server to stream. Failures: EX_TEMPFAIL.
#pragma once

#include <string>

#include "proto/folder_record.h"
#include "site/delivery/outcome.h"

namespace zeb::site {

// indexPath is in the system's form.
Outcome AppendFolderRecord(const std::string& indexPath, const proto::FolderRecordBytes& record);

}  // namespace zeb::site
