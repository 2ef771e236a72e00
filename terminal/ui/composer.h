// The compose window as the other windows and posting see it: whether it
// holds a mail a caller would lose by closing it, closing it, and the line
// in its band that names the attached file.
//
// A composer that holds a mail — To, Subject or the body not empty, or a
// file chosen for attachment — asks "Close the composer and lose this mail?"
// before its close box or close command throws the mail away; the caller's
// No keeps it open as it was. Posting closes it without asking (the mail
// has gone), and so do the windows that asked the caller already (the
// option window closing everything, a reply replacing the mail).
#pragma once

#include "platform/ui/ui.h"

namespace zeb::terminal {

// Whether the open composer holds a mail; false when none is open.
bool ComposerHoldsMail();
// True when the composer holds no mail, or the caller answers Yes to the
// question (a Yes/No box owned by `owner`).
bool MayLoseComposedMail(ui::Window owner, const char* question);
// Closes the composer, if open, without asking; its attachment is dropped.
void DiscardComposer();
// Shows the chosen attachment, name and size, in the composer's band
// ("Attached: report.pdf (12 KB)"), or nothing when there is none.
void ShowAttachmentLine();

}  // namespace zeb::terminal
