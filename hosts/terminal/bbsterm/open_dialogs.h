// What holds bbsterm's event loop when it is to end: popup menus and modal
// dialogs — a module's dialog or message box, a file or print dialog,
// bbsterm's own questions — each run an event loop of their own, nested in
// the one below, and the code that opened one (the module's, often) goes on
// only once it is closed. So they are closed one at a time, the innermost
// first, each answered as its Escape key or close box would: a dialog of the
// module hears a close request and ends itself the way it always does
// (No, Cancel), Qt's dialogs are rejected, a menu chooses nothing.
#pragma once

namespace zeb::bbsterm {

// Closes the innermost popup menu or modal dialog; false when none is open.
bool CloseInnermostDialog();

}  // namespace zeb::bbsterm
