// The terminal test host: EXLIB's host table backed by a recorder, and the
// drivers that enter the terminal module as bbsterm does. A packet the module
// sends is recorded before the sink sees it, and the sink gets its own copy,
// so a sink that makes the module send again cannot disturb either.
#include "hosts/terminal/testing/terminal_test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace zeb::testing {
namespace {

// The host installed in EXLIB right now, so that an older host's destructor
// does not remove a newer one.
TerminalTestHost* g_current = nullptr;

TerminalTestHost& Self(void* context) {
  return *static_cast<TerminalTestHost*>(context);
}

std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  if (bytes.size() < offset + 2) return 0;
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

std::uint16_t TerminalSentPacket::code() const {
  return Le16(bytes, 1);
}
std::uint16_t TerminalSentPacket::value() const {
  return Le16(bytes, 3);
}

std::string TerminalSentPacket::text() const {
  if (bytes.size() <= 5) return {};
  return std::string(bytes.begin() + 5, std::find(bytes.begin() + 5, bytes.end(), 0));
}

void TerminalTestHost::Install(TerminalTestHost* host) {
  if (host == nullptr) {
    ExInstallHost(nullptr);
    return;
  }
  const ExHost table = {
      .context = host,
      .getMdiClient = &TerminalTestHost::GetMdiClient,
      .sendPacket = &TerminalTestHost::SendPacket,
      .showStatus = &TerminalTestHost::ShowStatus,
  };
  ExInstallHost(&table);
}

TerminalTestHost::TerminalTestHost(const host::TerminalPlugin& plugin, void* mdiClient)
    : plugin_(plugin), mdiClient_(mdiClient), previous_(g_current) {
  Install(this);
  g_current = this;
}

// The host installed before this one is back once this one ends.
TerminalTestHost::~TerminalTestHost() {
  if (g_current != this) return;
  Install(previous_);
  g_current = previous_;
}

std::int16_t TerminalTestHost::Init(std::uint32_t session) {
  return entries().PLUGINIT(session, 0);
}

std::int16_t TerminalTestHost::Process(std::uint32_t session) {
  return entries().PLUGPROCESS(session);
}

std::int16_t TerminalTestHost::Command(std::uint32_t session,
                                       std::span<const std::uint8_t> packet) {
  if (packet.size() > UINT16_MAX) {
    ADD_FAILURE() << "the test hands PLUGCOMMAND " << packet.size() << " bytes";
    return 0;
  }
  // Exactly the bytes and their uncounted NUL, so a read past them is caught.
  std::vector<std::uint8_t> bytes(packet.size() + 1);
  std::copy(packet.begin(), packet.end(), bytes.begin());
  bytes.back() = 0;
  return entries().PLUGCOMMAND(session, bytes.data(), static_cast<std::uint16_t>(packet.size()));
}

std::int16_t TerminalTestHost::Destroy() {
  return entries().PLUGDESTROY(0);
}

std::vector<TerminalSentPacket> TerminalTestHost::TakePackets() {
  return std::exchange(packets_, {});
}

void* TerminalTestHost::GetMdiClient(void* c, std::uint32_t) {
  TerminalTestHost& self = Self(c);
  ++self.mdiClientCalls_;
  return self.mdiClient_;
}

void TerminalTestHost::SendPacket(void* c, std::uint32_t s, const void* p, std::uint16_t n) {
  TerminalTestHost& self = Self(c);
  const auto* bytes = static_cast<const std::uint8_t*>(p);
  std::vector<std::uint8_t> copy(bytes, bytes + n);
  self.packets_.push_back(TerminalSentPacket{.session = s, .bytes = copy});
  // The sink's own copy too, in case it replaces the sink while it runs.
  if (const PacketSink sink = self.sink_) sink(copy);
}

void TerminalTestHost::ShowStatus(void* c, std::uint32_t, const char* text) {
  Self(c).status_.emplace_back(text);
}

}  // namespace zeb::testing
