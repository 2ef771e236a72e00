// Quit signals close the main window; see quit_signals.h.
#include "hosts/terminal/bbsterm/quit_signals.h"

#include <QSocketNotifier>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace zeb::bbsterm {
namespace {

// Turns a quit signal into a window close: the handler writes to g_pipe[0], and a notifier on
// g_pipe[1] wakes the event loop, where Qt may be called as it may not in a handler.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[0], &byte, 1);
}

}  // namespace

void CloseOnQuitSignals(QWidget* window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte = 0;
    // Takes the byte out, or the notifier would keep firing.
    [[maybe_unused]] const ssize_t ignored = ::read(g_pipe[1], &byte, 1);
    window->close();
  });
  // The handlers go in last, once the pair is ready.
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace zeb::bbsterm
