// The window manager's close of bbsterm's main window, heard while a modal
// dialog blocks the window. Qt drops a close request for a window that a
// modal dialog blocks, so that the dialog is answered first; but a caller
// who closes the program's window, or a desktop that ends his session,
// means the whole program, dialog and all. On X11 the request is the
// WM_DELETE_WINDOW client message of ICCCM's WM_PROTOCOLS; while a modal
// dialog is open, the watcher hands it to `onClose` (queued, from the event
// loop). Without a modal dialog Qt delivers the close as before. Elsewhere
// (other platforms, or a build without XCB) nothing is watched.
#pragma once

#include <functional>

class QWidget;

namespace zeb::bbsterm {

// REQUIRES: a QApplication; window outlives it.
void WatchBlockedCloseRequests(QWidget* window, std::function<void()> onClose);

}  // namespace zeb::bbsterm
