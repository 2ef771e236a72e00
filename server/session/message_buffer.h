// The session's message buffer: kMessageBufferSize bytes that read as zeros
// until written, holding the text of the message being posted. It is an
// anonymous private mapping, so that its pages take memory only once the
// text reaches them (an idle session's buffer costs none), and a posting
// that went out gives them back: the buffer then reads as zeros again, as
// it did at the session's start.
#pragma once

namespace zeb::server {

// A zero-filled buffer of kMessageBufferSize bytes; null when none can be had.
char* AllocateMessageBuffer();
// Frees the buffer (null is ignored) and sets the pointer to null.
void FreeMessageBuffer(char*& buffer);
// Gives the buffer's pages back; every byte reads as zero afterwards.
void ReleaseMessageBufferPages(char* buffer);
// Empties the text without backing a page that is not backed yet.
void EmptyMessageBuffer(char* buffer);

}  // namespace zeb::server
