// A private X server for tests that drive real X clients as a person does:
// Xvfb started on a display number it finds free (-displayfd), never the
// machine's own display, and stopped at the end. The test reads the server
// through XCB — the top-level windows on view with their titles, places and
// kinds, the screen as a compositing desktop shows it — and acts on it the
// way a person and a window manager do: xdotool's clicks and keys (XTEST),
// and the WM_DELETE_WINDOW request of a window's close box.
//
// Waits poll with a bound and never sleep a fixed time, so a loaded machine
// only makes a test slower.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

struct xcb_connection_t;

namespace zeb::testing {

// The full path of a program on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

class XDisplay {
 public:
  // What is missing for a real display here ("Xvfb", "xdotool"), to name in
  // a skipped test's line; empty when nothing is.
  static std::string Missing();

  XDisplay();  // starts the server; ok() says whether it runs
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return connection_ != nullptr; }
  const std::string& name() const { return name_; }  // ":N"
  QSize size() const { return size_; }
  // DISPLAY and Qt's X11 platform, for a client started on this display.
  std::map<std::string, std::string> ClientEnvironment() const;

  struct Window {
    std::uint32_t id = 0;
    std::string title;              // _NET_WM_NAME, else WM_NAME
    QRect frame;                    // on the screen
    bool overrideRedirect = false;  // menus and tooltips
    std::string type;  // _NET_WM_WINDOW_TYPE without its prefix: "NORMAL", "DIALOG", "TOOLTIP", ...
  };
  // The top-level windows on view, bottom to top.
  std::vector<Window> Windows();
  std::optional<Window> WindowTitled(const std::string& title);
  // Waits for a window on view whose title is `title`.
  std::optional<Window> WaitForWindow(const std::string& title,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Waits until no window on view has the title.
  bool WaitUntilGone(const std::string& title,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Polls `done` every 20 ms until it holds; false after the timeout.
  bool WaitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // The screen as a compositing desktop shows it: each window on view drawn
  // from its own content, bottom to top, over a black root.
  QImage Grab();

  // As a window manager's close box: WM_DELETE_WINDOW to the window.
  bool RequestClose(std::uint32_t window);

  // --- Input, through xdotool -------------------------------------------------------
  bool Click(QPoint at, int button = 1, int repeat = 1);
  bool Key(const std::string& keys);  // "alt+t", "Return", "ctrl+o"
  bool Type(const std::string& text);
  bool Focus(std::uint32_t window);
  bool MovePointer(QPoint at);

 private:
  bool Xdotool(const std::vector<std::string>& arguments);
  std::string Property(std::uint32_t window, std::uint32_t atom, std::uint32_t type);
  std::uint32_t Atom(const char* name);

  TempDir scratch_;
  BackgroundProcess server_;
  std::string name_;
  std::string xdotool_;
  QSize size_{1280, 800};
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
};

}  // namespace zeb::testing
