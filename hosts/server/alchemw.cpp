// ALCHEMW: the C surface of the server host. It keeps a copy of the host
// table installed with AlInstallHost and forwards every Al* call to it, the
// context first. Without a host, or where the host left an operation null,
// a call does nothing and returns 0 (a null pointer from AlLendBlock).
//
// Guarantees the module can rely on whoever the host is: a text buffer of
// size n > 0 comes back terminated within its n bytes (empty when the host
// wrote nothing); a buffer of size 0 or a null buffer is never handed on;
// a null text or packet argument is not forwarded.
#include "hosts/server/alchemw.h"

namespace {

AlHost g_host{};
bool g_installed = false;

// The installed host's pointer for one operation, or null.
template <typename Fn>
Fn Slot(Fn AlHost::*member) {
  return g_installed ? g_host.*member : nullptr;
}

using TextSlot = void (*)(void*, uint32_t, char*, uint16_t);

void ForwardText(TextSlot AlHost::*member, uint32_t session, char* buffer, uint16_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = 0;
  if (TextSlot fn = Slot(member)) fn(g_host.context, session, buffer, size);
  buffer[size - 1] = 0;
}

}  // namespace

extern "C" {

void AlInstallHost(const AlHost* host) {
  if (host == nullptr) {
    g_host = AlHost{};
    g_installed = false;
    return;
  }
  g_host = *host;
  g_installed = true;
}

void AlAllocBlock(uint32_t session, uint16_t size) {
  if (auto fn = Slot(&AlHost::allocBlock)) fn(g_host.context, session, size);
}

void AlFreeBlock(uint32_t session) {
  if (auto fn = Slot(&AlHost::freeBlock)) fn(g_host.context, session);
}

void* AlLendBlock(uint32_t session) {
  auto fn = Slot(&AlHost::lendBlock);
  return fn ? fn(g_host.context, session) : nullptr;
}

void AlEndLoan(uint32_t session) {
  if (auto fn = Slot(&AlHost::endLoan)) fn(g_host.context, session);
}

void AlSetState(uint32_t session, uint16_t state) {
  if (auto fn = Slot(&AlHost::setState)) fn(g_host.context, session, state);
}

uint16_t AlGetState(uint32_t session) {
  auto fn = Slot(&AlHost::getState);
  return fn ? fn(g_host.context, session) : 0;
}

void AlSendPacket(uint32_t session, const void* packet, uint16_t length) {
  if (packet == nullptr) return;
  if (auto fn = Slot(&AlHost::sendPacket)) fn(g_host.context, session, packet, length);
}

void AlStatus(uint32_t session, const char* text) {
  if (text == nullptr) return;
  if (auto fn = Slot(&AlHost::status)) fn(g_host.context, session, text);
}

void AlLog(uint32_t session, const char* text) {
  if (text == nullptr) return;
  if (auto fn = Slot(&AlHost::log)) fn(g_host.context, session, text);
}

int32_t AlCallerId(uint32_t session) {
  auto fn = Slot(&AlHost::callerId);
  return fn ? fn(g_host.context, session) : 0;
}

int32_t AlBalance(uint32_t session) {
  auto fn = Slot(&AlHost::balance);
  return fn ? fn(g_host.context, session) : 0;
}

void AlSetBalance(uint32_t session, int32_t balance) {
  if (auto fn = Slot(&AlHost::setBalance)) fn(g_host.context, session, balance);
}

void AlFirstName(uint32_t session, char* buffer, uint16_t size) {
  ForwardText(&AlHost::firstName, session, buffer, size);
}

void AlLastName(uint32_t session, char* buffer, uint16_t size) {
  ForwardText(&AlHost::lastName, session, buffer, size);
}

void AlHandle(uint32_t session, char* buffer, uint16_t size) {
  ForwardText(&AlHost::handle, session, buffer, size);
}

void AlGetNetId(uint32_t session, char* buffer, uint16_t size) {
  ForwardText(&AlHost::getNetId, session, buffer, size);
}

void AlSetNetId(uint32_t session, const char* netId) {
  if (netId == nullptr) return;
  if (auto fn = Slot(&AlHost::setNetId)) fn(g_host.context, session, netId);
}

uint16_t AlHasFlag(uint32_t session, const char* flag) {
  if (flag == nullptr) return 0;
  auto fn = Slot(&AlHost::hasFlag);
  return fn ? fn(g_host.context, session, flag) : 0;
}

// A null condition is meaningful ("no condition") and is handed on as such.
void AlQuery(uint32_t session, const char* table, const char* fields, const char* condition) {
  if (table == nullptr || fields == nullptr) return;
  if (auto fn = Slot(&AlHost::query)) fn(g_host.context, session, table, fields, condition);
}

void AlSiteCode(uint32_t session, char* buffer, uint16_t size) {
  ForwardText(&AlHost::siteCode, session, buffer, size);
}

}  // extern "C"
