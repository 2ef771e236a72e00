// EXLIB: the C surface of the terminal host. It keeps a copy of the host
// table installed with ExInstallHost and forwards every Ex* call to it, the
// context first. Without a host, or where the host left an operation null,
// a call does nothing and ExGetMdiClient returns null; a null packet or
// status text is not handed on.
#include "hosts/terminal/exlib.h"

namespace {

ExHost g_host{};
bool g_installed = false;

template <typename Fn>
Fn Slot(Fn ExHost::*member) {
  return g_installed ? g_host.*member : nullptr;
}

}  // namespace

extern "C" {

void ExInstallHost(const ExHost* host) {
  if (host == nullptr) {
    g_host = ExHost{};
    g_installed = false;
    return;
  }
  g_host = *host;
  g_installed = true;
}

void* ExGetMdiClient(uint32_t session) {
  auto fn = Slot(&ExHost::getMdiClient);
  return fn ? fn(g_host.context, session) : nullptr;
}

void ExSendPacket(uint32_t session, const void* packet, uint16_t length) {
  if (packet == nullptr) return;
  if (auto fn = Slot(&ExHost::sendPacket)) fn(g_host.context, session, packet, length);
}

void ExShowStatus(uint32_t session, const char* text) {
  if (text == nullptr) return;
  if (auto fn = Slot(&ExHost::showStatus)) fn(g_host.context, session, text);
}

}  // extern "C"
