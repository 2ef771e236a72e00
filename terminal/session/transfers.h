// The server's two transfers as they arrive at the terminal: the folder
// index (FolderBegin, FolderData..., FolderEnd) and a message file
// (MailBegin, MailData..., MailEnd). Whenever the terminal stops, crash or
// not, the caller's store holds whole records and whole messages only.
//
// A folder transfer appends whole records: the pieces of up to 240 bytes
// are gathered into records of 150, and each record goes to the index in
// one write. A record whose base name the folder holds already is one the
// server sent again (it resends an index it could not read to the end or
// could not empty) and is kept once, the copy already here. A record the
// transfer did not finish is dropped at its end, with a notice.
//
// A message is received under its transfer name ("%s.part", local_store.h)
// and renamed to its own name, over any older copy, once it has arrived
// whole: a transfer cut off leaves no message file, so the message is not
// taken for fetched and the next read asks for it again. Both names are
// those of the store the transfer began in, whatever the server names
// meanwhile.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zeb::terminal {

void BeginFolderTransfer();
void ReceiveFolderPiece(std::span<const std::uint8_t> data);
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
