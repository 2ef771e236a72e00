// The host side of a running terminal module; see terminal_host.h.
#include "hosts/terminal/bbsterm/terminal_host.h"

#include <QDir>
#include <QThread>

#include <dlfcn.h>

#include "hosts/terminal/exlib.h"
#include "platform/text/utf8.h"

namespace zeb::bbsterm {
namespace {

// The host whose module runs; EXLIB and the module each hold one.
TerminalHost* g_running = nullptr;

// At most this many windows a module left open are destroyed at its end.
constexpr int kMaxLeftoverWindows = 64;

int LoopLevel() {
  return QThread::currentThread()->loopLevel();
}

TerminalHost& Self(void* context) {
  return *static_cast<TerminalHost*>(context);
}

// Marks a call into the module for its length.
class InCall {
 public:
  explicit InCall(bool& flag) : flag_(flag) { flag_ = true; }
  ~InCall() { flag_ = false; }
  InCall(const InCall&) = delete;
  InCall& operator=(const InCall&) = delete;

 private:
  bool& flag_;
};

}  // namespace

TerminalHost::TerminalHost(ui::Window mdiClient, QObject* parent)
    : QObject(parent), mdiClient_(mdiClient) {
  timer_.setInterval(kStepMs);
  connect(&timer_, &QTimer::timeout, this, &TerminalHost::Step);
}

TerminalHost::~TerminalHost() {
  if (!running()) return;
  blockSignals(true);
  Unload();
}

bool TerminalHost::Start(const QString& modulePath, const QString& profileDir,
                         const QString& moduleDir, QString* error) {
  if (g_running != nullptr) {
    *error = QStringLiteral("Another ZEB Mail session is running in this program.");
    return false;
  }
  QDir().mkpath(profileDir);
  qputenv("ZEB_PROFILE_DIR", QFile::encodeName(profileDir));
  qputenv("ZEB_MODULE_DIR", QFile::encodeName(moduleDir));
  const ExHost table = {
      .context = this,
      .getMdiClient = &TerminalHost::GetMdiClient,
      .sendPacket = &TerminalHost::SendPacket,
      .showStatus = &TerminalHost::ShowStatus,
  };
  ExInstallHost(&table);
  std::string why;
  plugin_ = host::TerminalPlugin::Load(QFile::encodeName(modulePath).toStdString(), &why);
  if (!plugin_) {
    ExInstallHost(nullptr);
    *error = QStringLiteral("The terminal module could not be started (%1).")
                 .arg(QString::fromStdString(why));
    return false;
  }
  g_running = this;
  loopLevel_ = LoopLevel();
  exited_ = false;
  {
    InCall call(inCall_);
    plugin_->entries().PLUGINIT(kSession, 0);
  }
  timer_.start();
  Drain();
  return true;
}

void TerminalHost::Deliver(const QByteArray& packet) {
  if (!running() || ending_) return;
  queue_.push_back(packet);
  Drain();
}

void TerminalHost::End() {
  if (!running() || ending_) return;
  endWanted_ = true;
  Drain();
}

bool TerminalHost::Free() const {
  return !inCall_ && LoopLevel() <= loopLevel_;
}

void TerminalHost::Step() {
  if (!running() || !Free()) return;
  Drain();
  if (!running() || !Free()) return;
  {
    InCall call(inCall_);
    plugin_->entries().PLUGPROCESS(kSession);
  }
  Drain();
}

void TerminalHost::Drain() {
  while (running() && !ending_ && Free()) {
    if (!queue_.empty() && !exited_) {
      const QByteArray packet = queue_.front();
      queue_.pop_front();
      Command(packet);
    } else if (endWanted_) {
      Unload();
      return;
    } else {
      return;
    }
  }
}

// QByteArray's bytes are always followed by a NUL that size() does not
// count: the terminator PLUGCOMMAND is promised.
void TerminalHost::Command(const QByteArray& packet) {
  std::int16_t answer = 0;
  {
    InCall call(inCall_);
    answer = plugin_->entries().PLUGCOMMAND(
        kSession, reinterpret_cast<const std::uint8_t*>(packet.constData()),
        static_cast<std::uint16_t>(packet.size()));
  }
  if (answer == 2) {
    exited_ = true;
    endWanted_ = true;
  }
}

// RTLD_NOLOAD takes a second reference to the module already loaded (never
// another file), so its window procedures stay mapped while the windows WEP
// left, if any, are destroyed.
void TerminalHost::Unload() {
  ending_ = true;
  timer_.stop();
  queue_.clear();
  {
    InCall call(inCall_);
    plugin_->entries().PLUGDESTROY(0);
    void* keep = dlopen(plugin_->path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    plugin_.reset();
    for (int i = 0; i < kMaxLeftoverWindows; ++i) {
      const ui::Window window = ui::MdiGetActive(mdiClient_, nullptr);
      if (window == 0) break;
      ui::MdiDestroy(mdiClient_, window);
    }
    if (keep != nullptr) dlclose(keep);
  }
  ExInstallHost(nullptr);
  g_running = nullptr;
  ending_ = false;
  endWanted_ = false;
  emit ended(exited_);
}

void* TerminalHost::GetMdiClient(void* context, std::uint32_t) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(Self(context).mdiClient_));
}

void TerminalHost::SendPacket(void* context, std::uint32_t, const void* packet,
                              std::uint16_t length) {
  TerminalHost& self = Self(context);
  if (self.ending_ || length == 0) return;
  emit self.packetSent(QByteArray(static_cast<const char*>(packet), length));
}

// The module's texts follow the stored-text rule: UTF-8 where they need it,
// the Windows set otherwise.
void TerminalHost::ShowStatus(void* context, std::uint32_t, const char* text) {
  emit Self(context).statusShown(QString::fromStdString(StoredTextToUtf8(text)));
}

}  // namespace zeb::bbsterm
