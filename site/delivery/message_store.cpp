// Storing a message file; see message_store.h.
#include "site/delivery/message_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "site/delivery/stale_temporaries.h"

namespace zeb::site {
namespace {

// Copies a message from an open descriptor into a temporary of the mail directory and publishes it
// by hard link under a drawn base name. StoreMessage runs the steps in a fixed order (copy and
// flush, link, directory flush) and stops at the first Outcome that is not ok. The StoredMessage
// passed along collects head and size during the copy, then name and path once the link exists.
// The temporary's own name goes last, on success and failure alike, because the link keeps the
// data alive.
constexpr std::size_t kCopyChunk = 64 * 1024;
constexpr int kTemporaryAttempts = 16;
constexpr mode_t kMessageMode = 0600;  // a caller's mail: readable by its owner only

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TemporaryName() {
  return kTemporaryPrefix + std::to_string(::getpid()) + "." + RandomBaseName();
}

// Creates a new temporary file in the directory; its path goes to *path.
FileHandle CreateTemporary(const std::string& directory, std::string* path) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    *path = directory + "/" + TemporaryName();
    int fd;
    do {
      // O_EXCL refuses a file or symlink already at this path, so two deliveries cannot share a
      // temporary; an interrupted open is repeated without using up an attempt.
      fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMessageMode);
    } while (fd < 0 && errno == EINTR);
    // Only a taken name is worth another draw. Any other error returns at once, with errno left as
    // open set it for StoreMessage's SystemFailure.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return kNoFile;
}

// Copies input to output up to the end of input, keeping the first bytes.
Outcome CopyInput(FileHandle input, FileHandle output, const std::string& outputPath,
                  StoredMessage* message) {
  std::vector<char> chunk(kCopyChunk);
  for (;;) {
    const std::int32_t got =
        ReadFile(input, chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    if (got < 0) return SystemFailure("read", "the message input");
    if (got == 0) return Success();
    const auto n = static_cast<std::size_t>(got);
    if (WriteFile(output, chunk.data(), static_cast<std::uint32_t>(n)) < 0) {
      return SystemFailure("write", outputPath);
    }
    // head never exceeds kHeadLimit, so the subtraction cannot wrap: after two reads of 40000
    // bytes it has kept 40000, then 25536, and later reads add nothing, while size counts all
    // bytes.
    const std::size_t keep = std::min(n, kHeadLimit - message->head.size());
    message->head.append(chunk.data(), keep);
    message->size += n;
  }
}

Outcome WriteTemporary(FileHandle input, const std::string& temporary, FileHandle& file,
                       StoredMessage* message) {
  if (Outcome copied = CopyInput(input, file, temporary, message); !copied.ok()) return copied;
  if (message->size == 0) return Failure(EX_DATAERR, "the message is empty");
  if (!FlushFile(file)) return SystemFailure("fsync", temporary);
  const int closed = ::close(file);
  // Cleared even when close failed, so that StoreMessage's CloseFile is not handed a number the
  // system may have reused.
  file = kNoFile;
  if (closed != 0) return SystemFailure("close", temporary);
  return Success();
}

// Gives the temporary its message name, drawing names until one is free.
Outcome LinkUnique(const std::string& temporary, const std::string& directory,
                   const BaseNameSource& names, StoredMessage* message) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const std::string base = names();
    // An unusable name costs an attempt too, which bounds the loop even for a source that yields
    // nothing else.
    if (!IsBaseName(base)) continue;
    const std::string path = directory + "/" + base + kMessageSuffix;
    if (::link(temporary.c_str(), path.c_str()) == 0) {
      message->baseName = base;
      message->path = path;
      return Success();
    }
    if (errno != EEXIST) {
      return SystemFailure("link " + temporary + " to", path);
    }
  }
  return Failure(EX_TEMPFAIL, "no free message name in " + directory);
}

Outcome SyncDirectory(const std::string& directory) {
  FileHandle dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir == kNoFile) return SystemFailure("open", directory);
  const bool synced = FlushFile(dir);
  const Outcome outcome =
      synced ? Success() : SystemFailure("fsync", directory);
  CloseFile(dir);
  return outcome;
}

Outcome NameTemporary(const std::string& temporary, const std::string& directory,
                      const BaseNameSource& names, StoredMessage* message) {
  Outcome outcome = LinkUnique(temporary, directory, names, message);
  if (outcome.ok()) outcome = SyncDirectory(directory);
  // A path that is set here means the link succeeded and the directory flush failed: the new name
  // is withdrawn, and the cleared path makes a later RemoveMessage do nothing.
  if (!outcome.ok() && !message->path.empty()) {
    ::unlink(message->path.c_str());
    message->path.clear();
  }
  return outcome;
}

}  // namespace

Outcome StoreMessage(FileHandle input, const std::string& mailDir, const BaseNameSource& names,
                     StoredMessage* out) {
  *out = StoredMessage{};
  const std::string directory = NativePath(mailDir);
  if (!IsDirectory(directory)) {
    return Failure(EX_TEMPFAIL, "mail directory " + directory + " is missing");
  }
  SweepStaleTemporaries(directory);
  std::string temporary;
  FileHandle file = CreateTemporary(directory, &temporary);
  if (file == kNoFile) return SystemFailure("create", temporary);
  Outcome outcome = WriteTemporary(input, temporary, file, out);
  CloseFile(file);
  if (outcome.ok()) outcome = NameTemporary(temporary, directory, names, out);
  ::unlink(temporary.c_str());
  return outcome;
}

void RemoveMessage(const StoredMessage& message) {
  if (message.path.empty()) return;
  ::unlink(message.path.c_str());
  // The removal is a directory change too, so it needs its own flush to survive a crash.
  SyncDirectory(message.path.substr(0, message.path.rfind('/')));
}

}  // namespace zeb::site
