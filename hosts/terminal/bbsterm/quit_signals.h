// SIGINT, SIGTERM and SIGHUP close the main window as the Quit command
// does, so a running module is ended cleanly and the site told, rather than
// the program dying in the middle of a session. The signal handler only
// writes a byte to a socket pair; the close happens on the event loop.
#pragma once

class QWidget;

namespace zeb::bbsterm {

// REQUIRES: called once, window outlives the event loop.
void CloseOnQuitSignals(QWidget* window);

}  // namespace zeb::bbsterm
