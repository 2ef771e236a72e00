// Running the Qt event loop from a test until something has happened: what
// a caller waits for (the module entered, a list filled) arrives through
// sockets and timers, so the test turns the loop until the condition holds
// or the time is up.
#pragma once

#include <QCoreApplication>

#include <chrono>

namespace zeb::testing {

template <typename Condition>
bool Pump(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace zeb::testing
