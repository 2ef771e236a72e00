// The host side of a running terminal module: bbsterm's EXLIB host, and the
// driver that enters the module through its entry points.
//
// Start loads a verified module file with TerminalPlugin::Load — after
// setting ZEB_PROFILE_DIR (exzeb.ini) and ZEB_MODULE_DIR (the site's store)
// — installs the EXLIB host and calls PLUGINIT(session, 0). From then on a
// timer calls PLUGPROCESS every 20 ms, Deliver hands each packet from the
// site to PLUGCOMMAND (its bytes and an uncounted NUL), and what the module
// sends or shows comes out as packetSent and statusShown.
//
// Calls into the module never overlap. While one runs (a message box inside
// PLUGCOMMAND runs a nested event loop), or while an event loop runs deeper
// than the one the module was started from (a modal dialog the module opened
// from a window procedure), packets are queued and timer steps skipped; the
// queued packets are delivered in order as soon as the module is free again.
// An End asked for meanwhile waits likewise, since the module's code is still
// on the stack, and comes after the packets that arrived before it.
//
// Ending — when PLUGCOMMAND answers 2 (exited), or on End: PLUGDESTROY(0),
// then the module is unloaded (WEP closes the option window, which closes
// the others). Should a module window still be open after WEP, it is
// destroyed while the module's code is still mapped, and only then is the
// file closed. ended() follows; the module's local files are never touched.
//
// One module runs per process (EXLIB has one host, the module one session):
// Start fails while another TerminalHost runs one.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>

#include "hosts/terminal/terminal_plugin_loader.h"
#include "platform/ui/ui.h"

namespace zeb::bbsterm {

class TerminalHost : public QObject {
  Q_OBJECT

 public:
  static constexpr std::uint32_t kSession = 1;
  static constexpr int kStepMs = 20;

  explicit TerminalHost(ui::Window mdiClient, QObject* parent = nullptr);
  // Ends a module still running, without signals.
  // REQUIRES: not inside a call into the module.
  ~TerminalHost() override;

  // False with the reason in *error when the module does not load or
  // another module runs.
  bool Start(const QString& modulePath, const QString& profileDir, const QString& moduleDir,
             QString* error);
  void Deliver(const QByteArray& packet);
  // Ends the module now, or as soon as its running call returns.
  void End();

  bool running() const { return plugin_ != nullptr; }

 signals:
  void packetSent(const QByteArray& packet);
  void statusShown(const QString& text);
  // The module is unloaded; exited when it ended itself (PLUGCOMMAND
  // answered 2), not on End.
  void ended(bool exited);

 private:
  static void* GetMdiClient(void* context, std::uint32_t session);
  static void SendPacket(void* context, std::uint32_t session, const void* packet,
                         std::uint16_t length);
  static void ShowStatus(void* context, std::uint32_t session, const char* text);

  bool Free() const;
  void Step();
  void Drain();
  void Command(const QByteArray& packet);
  void Unload();

  ui::Window mdiClient_;
  std::unique_ptr<host::TerminalPlugin> plugin_;
  QTimer timer_;
  std::deque<QByteArray> queue_;
  bool inCall_ = false;
  bool endWanted_ = false;
  bool exited_ = false;
  bool ending_ = false;
  int loopLevel_ = 0;  // the event-loop depth the module was started from
};

}  // namespace zeb::bbsterm
