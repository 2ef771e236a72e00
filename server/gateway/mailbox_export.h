// Mailbox export: the caller's folder index and message files, which the
// site's delivery leaves in the UUCP tree, handed to the caller's terminal.
//
//   index file    "%s\usr\%s\zeb%05ld.fld"   winNetDir, userName, user id
//   message file  "%s\usr\%s\mail\%s"        winNetDir, userName, file name
//   served names  "%s\usr\%s\zeb%05ld.own"   (served_names.h)
//
// SendFolderIndex streams the index (FolderBegin, FolderData pieces,
// FolderEnd) and empties it, holding the index's advisory lock from before
// the first byte is read until it is empty, the same lock the delivery takes
// to append, so a record delivered meanwhile waits for the next request. It
// reads the index once, whole, in large blocks, records the names of its
// records as the caller's before anything is sent, and cuts the pieces from
// what it read. An index the server may only read is streamed all the same
// and stays as it is, so the next request sends its records again (the
// terminal keeps one copy of each).
//
// SendMessageFile charges mailCost per 1000 bytes (whole units, fraction
// dropped, never refused at 0), streams the file (MailBegin, MailData pieces,
// MailEnd 1) and deletes it; a charge above the balance sends only MailEnd 0,
// its text the charge and the balance (proto/fetch_outcome.h), and keeps the
// file. DeleteMessageFile deletes without sending.
// Both serve a name only when it is a plain file name sent to this caller in
// a folder record; any other name is a file that does not exist: nothing is
// sent and nothing is touched. Each holds the caller's served names from the
// lookup until the name is dropped, so of two sessions of one caller asking
// for one message, one serves it and the other finds no such file. Message
// files are read in large blocks and cut into the pieces.
//
// EndMailboxExport frees the served names the session loaded.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeb::server {

struct SessionBlock;

void SendFolderIndex(std::uint32_t session);
void SendMessageFile(std::uint32_t session, std::string_view name);
void DeleteMessageFile(std::uint32_t session, std::string_view name);
void EndMailboxExport(SessionBlock& block);

// mailCost per 1000 bytes of size, fraction dropped; at most INT32_MAX.
std::int32_t MessageCharge(std::int32_t costPer1000, std::int64_t size);

}  // namespace zeb::server
