// The server's two transfers as they arrive at the terminal: the folder
// index (FolderBegin, FolderData..., FolderEnd) and a message file
// (MailBegin, MailData..., MailEnd). Whenever the terminal stops, crash or
// not, the caller's store holds whole records and whole messages only.
//
// A folder transfer appends whole records: the pieces of up to 240 bytes
// are gathered into records of 150, and the records go to the index in
// blocks of whole records, one write each: when 64 KiB have gathered, at
// each step of the host (a transfer that spans steps is on disk up to the
// last one), when a compaction is asked for (it waits for the transfer's
// end) and at the transfer's end. A record whose base name the folder
// holds already is one the server sent again (it resends an index it could
// not read to the end or could not empty) and is kept once, the copy
// already here. A record the transfer did not finish is dropped at its
// end, with a notice.
//
// A message is received under its transfer name ("%s.part", local_store.h)
// and renamed to its own name, over any older copy, once it has arrived
// whole: a transfer cut off leaves no message file, so the message is not
// taken for fetched and the next read asks for it again. Both names are
// those of the store the transfer began in, whatever the server names
// meanwhile.
//
// When the disk does not take what arrives (full, read-only), the store
// keeps what it held and the caller is told in a message box, since the
// server has let go of what it sent: a block the disk did not take whole
// is cut back to its whole records and the folder takes no more of that
// transfer (one notice at its end counts the records not written), and a
// message of which a piece was not written, or that cannot be flushed or
// put in place, is not kept at all (one notice at its end names it).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zeb::terminal {

void BeginFolderTransfer();
void ReceiveFolderPiece(std::span<const std::uint8_t> data);
// Writes the whole records received so far (PLUGPROCESS, a compaction
// that must wait).
void WriteReceivedRecords();
// Flushes and closes the index. Also when the session ends mid-transfer
// (`quietly`: the unfinished record goes without a notice).
void EndFolderTransfer(bool quietly = false);

// Creates the transfer file when the name is plain; a transfer still
// open is dropped first.
void BeginMessageTransfer(std::string_view name);
void ReceiveMessagePiece(std::span<const std::uint8_t> data);
// Ends the open transfer: with `keep`, the message goes into place (true
// when it did); otherwise, or when it cannot, nothing of it is left.
bool EndMessageTransfer(bool keep);

}  // namespace zeb::terminal
