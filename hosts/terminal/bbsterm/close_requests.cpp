// The window manager's close while a modal dialog blocks; see close_requests.h.
#include "hosts/terminal/bbsterm/close_requests.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <utility>

#if ZEB_BBSTERM_XCB
#include <xcb/xcb.h>
#include <QGuiApplication>
#endif

namespace zeb::bbsterm {

#if ZEB_BBSTERM_XCB
namespace {

// Asks the X server for the number behind an atom name and waits for the answer. The 0 after the
// connection is only_if_exists, so a name not interned yet is created instead of coming back as
// none. XCB_ATOM_NONE therefore means that the request itself failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  // XCB hands the reply over as malloc'd memory, so the atom is copied out first and the reply is
  // freed here.
  std::free(reply);
  return atom;
}

// A child of the window, so the filter goes with it.
class CloseRequestFilter : public QObject, public QAbstractNativeEventFilter {
 public:
  // Construction alone starts the watching. The atoms are looked up once by the caller and kept,
  // so the filter makes no round trip to the server per event.
  CloseRequestFilter(QWidget* window, std::function<void()> onClose, xcb_atom_t protocols,
                     xcb_atom_t deleteWindow)
      : QObject(window),
        window_(window),
        onClose_(std::move(onClose)),
        protocols_(protocols),
        deleteWindow_(deleteWindow) {
    qApp->installNativeEventFilter(this);
  }
  // Runs when the window deletes its children. The application would otherwise go on calling a
  // destroyed filter, and it must still exist at that point.
  ~CloseRequestFilter() override { qApp->removeNativeEventFilter(this); }

  // Sees the native events before Qt handles them and returns false on every path, so none is
  // withheld from Qt.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || window_ == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client, as window managers send
    // this one. Masking it off leaves the type: 161 & 0x7f is 33, XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // With format 32 the payload is read as 32-bit words, and the first names the protocol. The
    // modal dialog test comes last; without such a dialog Qt delivers the close itself, and
    // calling onClose too would handle one request twice.
    if (client->format != 32 || client->type != protocols_ ||
        client->data.data32[0] != deleteWindow_ ||
        client->window != static_cast<xcb_window_t>(window_->winId()) ||
        QApplication::activeModalWidget() == nullptr) {
      return false;
    }
    // Queued, so onClose runs from the event loop after this filter has returned, not in the
    // middle of event dispatch. With the window as context, the call is dropped if the window is
    // destroyed first.
    QMetaObject::invokeMethod(window_, onClose_, Qt::QueuedConnection);
    return false;  // Qt goes on as it would; it drops the request itself
  }

 private:
  QPointer<QWidget> window_;
  std::function<void()> onClose_;
  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
};

}  // namespace

void WatchBlockedCloseRequests(QWidget* window, std::function<void()> onClose) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  // The interface is null when Qt runs on another platform plugin, such as Wayland; then no filter
  // is installed.
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = Atom(connection, "WM_DELETE_WINDOW");
  if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE) return;
  // Not leaked: the constructor makes the window the parent, which deletes the filter.
  new CloseRequestFilter(window, std::move(onClose), protocols, deleteWindow);
}

#else

void WatchBlockedCloseRequests(QWidget*, std::function<void()>) {}

#endif

}  // namespace zeb::bbsterm
