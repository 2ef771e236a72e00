// Both modules linked in one process; see linked_site.h.
#include "tests/support/linked_site.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zeb::testing {

// Carries packets by hand between the two modules. The terminal's packets are queued by its sink,
// the server's wait in its test host, and Run alternates steps of both sides with deliveries until
// nothing moves. Start must come before Run, since it opens the server session that packets are
// delivered to. Command codes are noted on the way for tests to check.
LinkedSite::LinkedSite(std::int32_t userId)
    : headless_(std::make_unique<ui::HeadlessUi>()), userId_(userId) {
  mdiClient_ = headless_->CreateMdiClient();
  LoadTerminal();
}

// headless_ stays null here, so ui(), OptionWindow() and MailListWindow() must not be used on a
// site built this way.
LinkedSite::LinkedSite(std::int32_t userId, ui::Window mdiClient)
    : mdiClient_(mdiClient), userId_(userId) {
  LoadTerminal();
}

void LinkedSite::LoadTerminal() {
  const std::string module = ModuleDir() + "zebterm.dll";
  CopyFile(ZEB_TEST_MODULE_DIR "/zebterm.dll", module);
  std::string error;
  plugin_ = host::TerminalPlugin::Load(module, &error);
  if (!plugin_) {
    ADD_FAILURE() << error;
    return;
  }
  terminal_ = std::make_unique<TerminalTestHost>(
      *plugin_, reinterpret_cast<void*>(static_cast<std::uintptr_t>(mdiClient_)));
  terminal_->SetPacketSink([this](std::span<const std::uint8_t> packet) {
    toServer_.emplace_back(packet.begin(), packet.end());
  });
}

LinkedSite::~LinkedSite() {
  if (terminalStarted_ && !terminalEnded_) terminal_->Destroy();  // the host ends it
  // The terminal goes before the plugin it was built on, and while toServer_ still exists, because
  // its packet sink appends there.
  terminal_.reset();
  plugin_.reset();
}

std::string LinkedSite::LocalIndex() const {
  char name[32];
  std::snprintf(name, sizeof name, "/zeb%05d.fld", userId_);
  return LocalDir() + name;
}

std::string LinkedSite::LocalMessage(const std::string& baseName) const {
  return LocalDir() + "/uucpmail/" + baseName + ".001";
}

void LinkedSite::Start() {
  serverSession_ = server_.Start(userId_);
  terminal_->Init(kTerminalSession);
  terminalStarted_ = true;
}

void LinkedSite::DeliverToServer(const std::vector<std::uint8_t>& packet) {
  // Bytes 1 and 2 hold the code, low byte first: 0x31, 0x01 gives 0x0131. A packet too short for a
  // code is still delivered.
  if (packet.size() >= 3) terminalCodes_.push_back(packet[1] | packet[2] << 8);
  server_.host().Command(serverSession_, packet);
}

void LinkedSite::DeliverToTerminal(const SentPacket& packet) {
  // Noted before the check below, so codes the server sends after the terminal has ended are
  // recorded although the packets are dropped.
  serverCodes_.push_back(packet.code());
  if (terminalEnded_) return;
  if (terminal_->Command(kTerminalSession, packet.bytes) == 2) {
    terminal_->Destroy();
    terminalEnded_ = true;
  }
}

std::size_t LinkedSite::Run() {
  std::size_t delivered = 0;
  // Two quiet passes in a row end the loop; a packet moved in either direction sets idle back to
  // 0.
  for (int idle = 0; idle < 2;) {
    if (!terminalEnded_) terminal_->Process(kTerminalSession);
    server_.host().Process(serverSession_);
    bool moved = false;
    while (!toServer_.empty() || !server_.host().Packets(serverSession_).empty()) {
      std::vector<std::vector<std::uint8_t>> outgoing;
      // Swapped out first, so packets the terminal sends while handling the server's replies wait
      // for the next round.
      outgoing.swap(toServer_);
      for (const auto& packet : outgoing) DeliverToServer(packet);
      for (const SentPacket& packet : server_.host().TakePackets(serverSession_)) {
        DeliverToTerminal(packet);
      }
      delivered += outgoing.size();
      moved = true;
    }
    idle = moved ? 0 : idle + 1;
  }
  return delivered;
}

void LinkedSite::Open() {
  Start();
  Run();
}

std::vector<std::uint16_t> LinkedSite::TakeTerminalCodes() {
  std::vector<std::uint16_t> codes;
  codes.swap(terminalCodes_);
  return codes;
}

std::vector<std::uint16_t> LinkedSite::TakeServerCodes() {
  std::vector<std::uint16_t> codes;
  codes.swap(serverCodes_);
  return codes;
}

}  // namespace zeb::testing
