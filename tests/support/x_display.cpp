// A private X server for tests; see x_display.h.
#include "tests/support/x_display.h"

#include <QPainter>

#include <unistd.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

namespace zeb::testing {
namespace {

using namespace std::chrono_literals;

// XCB replies are malloc'd.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// A null reply is how XCB reports a failed request, and it is accepted here: callers test the
// result before using it, and the deleter does not run for null.
template <typename Reply>
Owned<Reply> Take(Reply* reply) {
  return Owned<Reply>(reply, &std::free);
}

bool Executable(const std::string& path) {
  return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Tries the directories of PATH in order and takes the first hit: with "/usr/local/bin:/usr/bin" a
// program in both is found in /usr/local/bin.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (Executable(candidate)) return candidate;
  }
  return {};
}

std::string XDisplay::Missing() {
  std::string missing;
  for (const char* program : {"Xvfb", "xdotool"}) {
    if (FindProgram(program).empty())
      missing += (missing.empty() ? "" : ", ") + std::string(program);
  }
  return missing;
}

// Every early return leaves connection_ null, which is what makes ok() false. A server that was
// already started by then is still stopped by the destructor.
XDisplay::XDisplay() : xdotool_(FindProgram("xdotool")) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty() || xdotool_.empty()) return;
  const std::string number = scratch_ / "display";
  // Gives "1280x800x24". Grab() reads only windows of depth 24, so the two must change together.
  const std::string screen =
      std::to_string(size_.width()) + "x" + std::to_string(size_.height()) + "x24";
  // -displayfd 1: Xvfb takes the first display number nobody holds and
  // writes it on its standard output once it accepts clients.
  if (!server_.Start(xvfb,
                     {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                     number, scratch_ / "xvfb.err")) {
    return;
  }
  // The number counts only once its newline is there, so that a half-written one is not taken. A
  // server that has died ends the wait too, instead of using up the 20 seconds.
  const bool up = WaitFor(
      [&] {
        const std::string text = ReadText(number);
        return (!text.empty() && text.back() == '\n') || !server_.running();
      },
      20s);
  // The wait also succeeds when the server exited, so the file and the process are both looked at
  // again.
  const std::string text = ReadText(number);
  if (!up || text.empty() || !server_.running()) return;
  // "7" and a newline become ":7".
  name_ = ":" + text.substr(0, text.find('\n'));
  xcb_connection_t* connection = xcb_connect(name_.c_str(), nullptr);
  // A failed xcb_connect still returns an object that has to be disconnected, not a null pointer.
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XDisplay::~XDisplay() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  if (server_.running()) {
    server_.Signal(SIGTERM);
    server_.Wait(5s);
  }
}

// Naming the platform keeps Qt from choosing one by the session the test runs in, and the fixed
// font DPI keeps text the same size on each machine.
std::map<std::string, std::string> XDisplay::ClientEnvironment() const {
  return {{"DISPLAY", name_},
          {"QT_QPA_PLATFORM", "xcb"},
          {"WAYLAND_DISPLAY", ""},
          // One device pixel a pixel, whatever the machine's own settings.
          {"QT_ENABLE_HIGHDPI_SCALING", "0"},
          {"QT_SCALE_FACTOR", ""},
          {"QT_FONT_DPI", "96"}};
}

// Creates the atom when the server does not know it yet (only_if_exists is 0). Each call is a
// round trip to the server.
std::uint32_t XDisplay::Atom(const char* name) {
  auto reply = Take(xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

// Reads at most 1024 four-byte units, so a value is cut at 4096 bytes. A property that is not set
// comes back with format 0 and gives an empty string, as does one of another type.
std::string XDisplay::Property(std::uint32_t window, std::uint32_t atom, std::uint32_t type) {
  auto reply = Take(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atom, type, 0, 1024), nullptr));
  if (!reply || reply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Windows may vanish between two requests, so each reply is tested on its own: one without
// attributes or geometry is left out, while a missing title or type just stays empty. The server
// lists children bottom to top, the order Grab() relies on.
std::vector<XDisplay::Window> XDisplay::Windows() {
  std::vector<Window> windows;
  if (connection_ == nullptr) return windows;
  auto tree = Take(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
  if (!tree) return windows;
  const std::uint32_t netName = Atom("_NET_WM_NAME");
  const std::uint32_t utf8 = Atom("UTF8_STRING");
  const std::uint32_t typeAtom = Atom("_NET_WM_WINDOW_TYPE");
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const xcb_window_t id = children[i];
    auto attributes = Take(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, id), nullptr));
    // Input-only windows have no content to show or to read an image from.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
      continue;
    }
    auto geometry =
        Take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id), nullptr));
    if (!geometry) continue;
    Window window{.id = id,
                  .title = Property(id, netName, utf8),
                  .frame = QRect(geometry->x, geometry->y, geometry->width, geometry->height),
                  .overrideRedirect = attributes->override_redirect != 0};
    if (window.title.empty()) window.title = Property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    auto types = Take(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, id, typeAtom, XCB_ATOM_ATOM, 0, 16),
        nullptr));
    // The property is a list of atoms in order of preference; the first is taken, which needs at
    // least its four bytes.
    if (types && types->format == 32 && xcb_get_property_value_length(types.get()) >= 4) {
      const auto first = *static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
      auto atomName = Take(
          xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, first), nullptr));
      if (atomName) {
        std::string type(xcb_get_atom_name_name(atomName.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(atomName.get())));
        const std::string prefix = "_NET_WM_WINDOW_TYPE_";
        // "_NET_WM_WINDOW_TYPE_DIALOG" becomes "DIALOG"; a name without the prefix is kept whole.
        if (type.starts_with(prefix)) type = type.substr(prefix.size());
        window.type = type;
      }
    }
    windows.push_back(std::move(window));
  }
  return windows;
}

// The title must match exactly; of several windows with the same title, the lowest one is
// returned.
std::optional<XDisplay::Window> XDisplay::WindowTitled(const std::string& title) {
  for (const Window& window : Windows()) {
    if (window.title == title) return window;
  }
  return std::nullopt;
}

// The condition is tested before the clock, so it is tried at least once even with a timeout of
// zero, and once more after the last sleep.
bool XDisplay::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::optional<XDisplay::Window> XDisplay::WaitForWindow(const std::string& title,
                                                        std::chrono::milliseconds timeout) {
  std::optional<Window> found;
  // The assignment keeps the window from the poll that succeeded; after a timeout it holds
  // nullopt.
  WaitUntil([&] { return (found = WindowTitled(title)).has_value(); }, timeout);
  return found;
}

// True at once when the window has not appeared yet, so wait for it to appear before waiting for
// it to go.
bool XDisplay::WaitUntilGone(const std::string& title, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return !WindowTitled(title); }, timeout);
}

QImage XDisplay::Grab() {
  QImage screen(size_, QImage::Format_RGB32);
  screen.fill(Qt::black);
  QPainter painter(&screen);
  const QRect whole(QPoint(0, 0), size_);
  for (const Window& window : Windows()) {
    // A window's image is read where it lies on the screen.
    const QRect shown = window.frame & whole;
    if (shown.isEmpty()) continue;
    // The image request takes coordinates within the window, and a part off the screen cannot be
    // read. A window 200 wide at x = -20 is read from its own x = 20, 180 pixels wide, and drawn
    // at screen x = 0.
    const QPoint from = shown.topLeft() - window.frame.topLeft();
    auto image = Take(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window.id,
                      static_cast<std::int16_t>(from.x()), static_cast<std::int16_t>(from.y()),
                      static_cast<std::uint16_t>(shown.width()),
                      static_cast<std::uint16_t>(shown.height()), ~0u),
        nullptr));
    // The QImage below takes four bytes a pixel without padding; a shorter reply would be read
    // past its end.
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) < shown.width() * shown.height() * 4) {
      continue;
    }
    // This QImage does not copy the pixels but points into the reply, so it must be drawn before
    // the reply is freed at the end of the iteration.
    const QImage part(xcb_get_image_data(image.get()), shown.width(), shown.height(),
                      shown.width() * 4, QImage::Format_RGB32);
    painter.drawImage(shown.topLeft(), part);
  }
  // The painter would otherwise still be active on the image while it is being returned.
  painter.end();
  return screen;
}

// The result only says that the request was sent. The client decides what to do with it and may
// stay open, so follow with WaitUntilGone().
bool XDisplay::RequestClose(std::uint32_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  // XCB buffers requests, and no reply is awaited here that would push this one out.
  return xcb_flush(connection_) > 0;
}

// DISPLAY is set for the command so that it acts on this server and not on the one the test itself
// was started under.
bool XDisplay::Xdotool(const std::vector<std::string>& arguments) {
  return RunCommand(xdotool_, arguments, {}, {{"DISPLAY", name_}}).exitCode == 0;
}

// Without --sync, which waits for a motion that never comes when the
// pointer is there already; the server takes the motion and the click in
// the order sent.
bool XDisplay::Click(QPoint at, int button, int repeat) {
  return Xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "--repeat",
                  std::to_string(repeat), "--delay", "60", std::to_string(button)});
}

// The keys go to whichever window has the input focus, so call Focus() first.
bool XDisplay::Key(const std::string& keys) {
  return Xdotool({"key", "--delay", "30", keys});
}

bool XDisplay::Type(const std::string& text) {
  return Xdotool({"type", "--delay", "15", text});
}

bool XDisplay::Focus(std::uint32_t window) {
  // Here --sync is wanted: it returns once the window has the focus, so that keys sent next do not
  // go elsewhere.
  return Xdotool({"windowfocus", "--sync", std::to_string(window)});
}

bool XDisplay::MovePointer(QPoint at) {
  return Xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())});
}

}  // namespace zeb::testing
