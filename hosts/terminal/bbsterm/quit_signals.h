// SIGINT, SIGTERM and SIGHUP (the desktop session's end) end bbsterm as its
// Quit command does, whatever dialog is open: a running module is ended
// cleanly and the site told, rather than the program dying in the middle of
// a session. The signal handler only writes a byte to a socket pair; `quit`
// runs on the event loop — in the innermost one running then, since a
// modal dialog's nested loop serves the notifier too.
#pragma once

#include <functional>

class QObject;

namespace zeb::bbsterm {

// REQUIRES: called once; owner outlives the event loop.
void QuitOnSignals(QObject* owner, std::function<void()> quit);

}  // namespace zeb::bbsterm
