// The attachment on its way in; see attachment_upload.h.
#include "server/session/attachment_upload.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace zeb::server {
namespace {

// Explicit ranges instead of isalnum keep the result independent of the locale, and a byte above
// 127 is refused whether or not char is signed.
bool IsKeptByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_' || c == '+';
}

// Only the first failure is logged; later ones find attachLost set. The reason comes from errno,
// so the failing call must be the last thing to have set it.
void MarkLost(std::uint32_t session, SessionBlock& block, const char* what) {
  if (!block.attachLost) {
    AlLog(session, FormatString("ZEB Mail: could not %s the attachment's file %s: %s", what,
                                block.attachPath[0] != '\0' ? NativePath(block.attachPath).c_str()
                                                            : "(no path)",
                                std::strerror(errno))
                       .c_str());
  }
  block.attachLost = 1;
  CloseFile(block.attachFile);
}

// Writes what the buffer holds.
void Drain(std::uint32_t session, SessionBlock& block) {
  if (block.attachBuffered == 0 || block.attachFile == kNoFile) return;
  if (WriteFile(block.attachFile, block.attachBuffer,
                static_cast<std::uint32_t>(block.attachBuffered)) < 0) {
    MarkLost(session, block, "write");
  }
  // Emptied even after a failed write, as WriteToAttachment would otherwise compute a room of 0
  // and copy nothing.
  block.attachBuffered = 0;
}

void FreeBuffer(SessionBlock& block) {
  std::free(block.attachBuffer);
  block.attachBuffer = nullptr;
  block.attachBuffered = 0;
}

}  // namespace

// The directory part goes before the cut, so the limit counts the last component alone:
// "C:\docs\my file.txt" gives "my_file.txt", and "docs/" leaves nothing and gives "attachment".
std::string AttachmentFileName(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/:");
  if (last != std::string_view::npos) name.remove_prefix(last + 1);
  std::string kept(name.substr(0, kAttachmentNameLength));
  for (char& c : kept) {
    if (!IsKeptByte(c)) c = '_';
  }
  if (kept.find_first_not_of('.') == std::string::npos) return "attachment";
  return kept;
}

void BeginAttachment(std::uint32_t session, SessionBlock& block, std::string_view name) {
  // Must come first, while attachPath still names the earlier file to delete.
  DropAttachment(block);
  block.attachPresent = 1;
  block.attachLost = 0;
  char directory[256];
  // Gives MarkLost a reason to log if either path does not fit; set after DropAttachment, whose
  // file calls may change errno.
  errno = ENAMETOOLONG;
  if (!FormatText(directory, sizeof directory, "%s\\temp", block.winNetDir) ||
      !FormatText(block.attachPath, sizeof block.attachPath, "%s\\%ld-%08x-%s", directory,
                  static_cast<long>(getpid()), static_cast<unsigned>(session),
                  AttachmentFileName(name).c_str())) {
    // With the path empty, DropAttachment has no file to remove and the log says "(no path)".
    block.attachPath[0] = '\0';
    MarkLost(session, block, "name");
    return;
  }
  MakeDirectory(directory);
  block.attachFile = CreateFile(block.attachPath);
  block.attachBuffer = static_cast<char*>(std::malloc(kAttachBufferSize));
  if (block.attachFile == kNoFile || block.attachBuffer == nullptr)
    MarkLost(session, block, "create");
}

void WriteToAttachment(std::uint32_t session, SessionBlock& block, std::string_view text) {
  if (block.attachFile == kNoFile || block.attachBuffer == nullptr) return;
  // Text larger than the room is split: with 10 bytes free, 25 bytes go in as 10, then a Drain,
  // then the rest. A failed Drain can end the loop early.
  while (!text.empty() && block.attachFile != kNoFile) {
    if (block.attachBuffered == kAttachBufferSize) Drain(session, block);
    const std::size_t room = static_cast<std::size_t>(kAttachBufferSize - block.attachBuffered);
    const std::size_t n = std::min(room, text.size());
    std::memcpy(block.attachBuffer + block.attachBuffered, text.data(), n);
    block.attachBuffered += static_cast<std::int32_t>(n);
    text.remove_prefix(n);
  }
}

// Drain needs both the open file and the buffer, so it runs first. attachPath stays set, which
// lets a later DropAttachment delete the file.
void EndAttachment(std::uint32_t session, SessionBlock& block) {
  Drain(session, block);
  CloseFile(block.attachFile);
  FreeBuffer(block);
}

// Leaves attachPresent and attachLost as they are; BeginAttachment sets them anew.
void DropAttachment(SessionBlock& block) {
  CloseFile(block.attachFile);
  if (block.attachPath[0] != '\0') RemoveFile(block.attachPath);
  block.attachPath[0] = '\0';
  FreeBuffer(block);
}

}  // namespace zeb::server
