// A terminal host for tests: it installs itself into EXLIB, hands out the
// MDI client the test gives it, and records every packet and status text
// the terminal module sends, so a test can drive the real terminal module
// (loaded with TerminalPlugin) as bbsterm does.
//
// A packet sink may be set to carry the module's packets on at once (to a
// server test host, say); packets are recorded either way.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "hosts/terminal/exlib.h"
#include "hosts/terminal/terminal_plugin_loader.h"

namespace zeb::testing {

struct TerminalSentPacket {
  std::uint32_t session = 0;
  std::vector<std::uint8_t> bytes;

  std::uint16_t code() const;
  std::uint16_t value() const;
  std::string text() const;
  std::size_t length() const { return bytes.size(); }
};

class TerminalTestHost {
 public:
  using PacketSink = std::function<void(std::span<const std::uint8_t> packet)>;

  explicit TerminalTestHost(const host::TerminalPlugin& plugin, void* mdiClient = nullptr);
  ~TerminalTestHost();
  TerminalTestHost(const TerminalTestHost&) = delete;
  TerminalTestHost& operator=(const TerminalTestHost&) = delete;

  void SetMdiClient(void* client) { mdiClient_ = client; }
  void SetPacketSink(PacketSink sink) { sink_ = std::move(sink); }

  std::int16_t Init(std::uint32_t session);
  std::int16_t Process(std::uint32_t session);
  std::int16_t Command(std::uint32_t session, std::span<const std::uint8_t> packet);
  std::int16_t Destroy();

  std::vector<TerminalSentPacket> TakePackets();
  const std::vector<TerminalSentPacket>& packets() const { return packets_; }
  const std::vector<std::string>& status() const { return status_; }
  int mdiClientCalls() const { return mdiClientCalls_; }

  const host::TerminalPluginEntries& entries() const { return plugin_.entries(); }

 private:
  static void Install(TerminalTestHost* host);
  static void* GetMdiClient(void* c, std::uint32_t s);
  static void SendPacket(void* c, std::uint32_t s, const void* p, std::uint16_t n);
  static void ShowStatus(void* c, std::uint32_t s, const char* text);

  const host::TerminalPlugin& plugin_;
  void* mdiClient_ = nullptr;
  TerminalTestHost* previous_ = nullptr;  // installed again when this one ends
  PacketSink sink_;
  int mdiClientCalls_ = 0;
  std::vector<TerminalSentPacket> packets_;
  std::vector<std::string> status_;
};

}  // namespace zeb::testing
