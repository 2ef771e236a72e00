// Appending to a folder index; see folder_append.h.
#include "site/delivery/folder_append.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "platform/files/files.h"

namespace zeb::site {
namespace {

// Adds one record to the index in a fixed order: open or create, lock, measure, write, flush,
// close. The offset comes from the file's length, so it holds only while the lock is kept, and
// measuring must follow locking. A step that fails ends the append with an outcome naming the
// operation and the path.
constexpr auto kRecordSize = static_cast<std::int64_t>(proto::kFolderRecordSize);
constexpr mode_t kIndexMode = 0600;

// The offset after the last whole record.
std::int64_t AppendOffset(FileHandle index) {
  const std::int64_t length = FileLength(index);
  // Two whole records and a 75-byte tail give the offset just after the second record. The tail is
  // shorter than a record, so the new one covers it entirely.
  return length < 0 ? -1 : length - length % kRecordSize;
}

Outcome WriteAt(FileHandle index, std::int64_t offset, const std::string& path,
                const proto::FolderRecordBytes& record) {
  if (SeekFile(index, offset, SeekFrom::Start) != offset) {
    return SystemFailure("seek", path);
  }
  if (WriteFile(index, record.data(), static_cast<std::uint32_t>(record.size())) < 0) {
    return SystemFailure("write", path);
  }
  if (!FlushFile(index)) return SystemFailure("fsync", path);
  return Success();
}

Outcome AppendLocked(FileHandle index, const std::string& path,
                     const proto::FolderRecordBytes& record) {
  const std::int64_t offset = AppendOffset(index);
  if (offset < 0) return SystemFailure("stat", path);
  const Outcome written = WriteAt(index, offset, path, record);
  // Needed after a failed flush too, when the record's bytes are already in the file. The outcome
  // is built first, so the original error is reported.
  if (!written.ok()) TruncateFile(index, offset);
  return written;
}

// Opens the index, creating it readable and writable by its owner only.
FileHandle OpenIndex(const std::string& path) {
  FileHandle index;
  do {
    index = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kIndexMode);
  } while (index < 0 && errno == EINTR);
  return index < 0 ? kNoFile : index;
}

}  // namespace

Outcome AppendFolderRecord(const std::string& indexPath, const proto::FolderRecordBytes& record) {
  const std::string path = NativePath(indexPath);
  FileHandle index = OpenIndex(path);
  if (index == kNoFile) return SystemFailure("open", path);
  if (!LockFile(index, LockKind::Exclusive)) {
    // Built before CloseFile, which could change the system error that the reason is drawn from.
    const Outcome failed = SystemFailure("lock", path);
    CloseFile(index);
    return failed;
  }
  const Outcome appended = AppendLocked(index, path, record);
  CloseFile(index);  // releases the lock
  return appended;
}

}  // namespace zeb::site
