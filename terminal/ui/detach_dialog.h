// The reader's "Detach attached file" for today's mail: one dialog ("Detach
// attached files", dialog 6) lists every attachment of the message — number,
// name, type, size, as the mail library finds them (mail/mail_message.h) —
// and saves them into the folder it shows:
//
//   "Save all"      every attachment, then the dialog closes
//   "Save"          the one chosen in the list (a double click does it too);
//                   the dialog stays for the next
//   "Browse..."     the folder chooser, starting in the folder shown
//
// The folder shown first is the one saved into last (key "DetachFolder" of
// section "ZEB" in exzeb.ini), else the caller's Downloads folder, else the
// home folder. Files are created by the mail library, never over an
// existing file ("name (2).ext") nor through a link; a message box then says
// what was saved where, or why a file could not be. A message without
// attachments gives the message box "This mail has no attached files." and
// no dialog.
#pragma once

#include <string>

namespace zeb::terminal {

inline constexpr char kDetachFolderKey[] = "DetachFolder";

// The detach command on the message file of the local store.
void DetachAttachments(const std::string& messagePath);

// The folder the dialog shows first.
std::string DetachFolder();

}  // namespace zeb::terminal
