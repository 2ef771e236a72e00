// The message buffer's pages; see message_buffer.h.
#include "server/session/message_buffer.h"

#include <sys/mman.h>

#include <cstring>

#include "server/session/session_block.h"

namespace zeb::server {

char* AllocateMessageBuffer() {
  void* pages = ::mmap(nullptr, kMessageBufferSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
}

void FreeMessageBuffer(char*& buffer) {
  if (buffer != nullptr) ::munmap(buffer, kMessageBufferSize);
  buffer = nullptr;
}

void ReleaseMessageBufferPages(char* buffer) {
  if (buffer == nullptr) return;
  // A private anonymous mapping reads as zeros again after MADV_DONTNEED;
  // should the kernel refuse, the zeros are written instead.
  if (::madvise(buffer, kMessageBufferSize, MADV_DONTNEED) != 0) {
    std::memset(buffer, 0, kMessageBufferSize);
  }
}

void EmptyMessageBuffer(char* buffer) {
  if (buffer != nullptr && buffer[0] != '\0') buffer[0] = '\0';  // a read backs no page
}

}  // namespace zeb::server
