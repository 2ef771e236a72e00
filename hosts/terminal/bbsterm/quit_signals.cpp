// Quit signals end bbsterm; see quit_signals.h.
#include "hosts/terminal/bbsterm/quit_signals.h"

#include <QObject>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace zeb::bbsterm {
namespace {

// At file scope because a signal handler gets no context argument. The handler writes to end 0 and
// the notifier reads from end 1.
int g_pipe[2] = {-1, -1};

// Does nothing but write(), which is async-signal-safe; running `quit` here would not be.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[0], &byte, 1);
}

}  // namespace

void QuitOnSignals(QObject* owner, std::function<void()> quit) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [quit = std::move(quit)] {
    char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(g_pipe[1], &byte, 1);
    quit();
  });
  // Handlers are installed last, when the socket pair already exists for them to write to.
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace zeb::bbsterm
