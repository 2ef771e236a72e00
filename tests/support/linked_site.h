// Both modules linked in one process, the way the two host programs link
// them over the network: the real zebserv.dll driven by the server test
// host on a temporary site, the real zebterm.dll (a copy in its own
// temporary module directory, where its local store and files go) driven
// by the terminal test host on the headless window layer — or on whatever
// window layer the test installed, when it passes the MDI client. Packets travel
// whole and in order: each side's packets are queued and handed to the
// other side after the call that sent them returns, as a host would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_plugin_loader.h"
#include "hosts/terminal/testing/terminal_test_host.h"
#include "platform/ui/headless/headless_ui.h"
#include "tests/support/server_site.h"

namespace zeb::testing {

class LinkedSite {
 public:
  explicit LinkedSite(std::int32_t userId = 42);
  // On the installed window layer, with that layer's MDI client.
  LinkedSite(std::int32_t userId, ui::Window mdiClient);
  ~LinkedSite();
  LinkedSite(const LinkedSite&) = delete;
  LinkedSite& operator=(const LinkedSite&) = delete;

  ServerSite& server() { return server_; }
  ServerTestHost& serverHost() { return server_.host(); }
  TerminalTestHost& terminal() { return *terminal_; }
  ui::HeadlessUi& ui() { return *headless_; }  // the headless layer's driver
  ui::Window mdiClient() const { return mdiClient_; }
  std::uint32_t serverSession() const { return serverSession_; }
  std::uint32_t terminalSession() const { return kTerminalSession; }
  std::int32_t userId() const { return userId_; }

  // The terminal module's directory (with its trailing '/'), its local
  // store for the site, and the files below it.
  std::string ModuleDir() const { return moduleDir_.path() + "/"; }
  std::string LocalDir() const { return ModuleDir() + "ABCDEFGH.IJK"; }
  std::string LocalIndex() const;
  std::string LocalMessage(const std::string& baseName) const;

  // Starts both sides: PLUGTYPE on the server, PLUGINIT on the terminal.
  void Start();
  // Runs both sides until nothing moves: the terminal's steps, the
  // server's steps, and every packet delivered in order. Returns the number
  // of packets delivered.
  std::size_t Run();
  // Start, then Run through the opening exchange to the option window.
  void Open();

  // What crossed the link since the last call, as command codes.
  std::vector<std::uint16_t> TakeTerminalCodes();
  std::vector<std::uint16_t> TakeServerCodes();
  bool TerminalEnded() const { return terminalEnded_; }

  ui::Window OptionWindow() const { return headless_->FindWindow("Option"); }
  ui::Window MailListWindow() const { return headless_->FindWindow("MailList"); }

 private:
  static constexpr std::uint32_t kTerminalSession = 0x7E57;
  void DeliverToServer(const std::vector<std::uint8_t>& packet);
  void DeliverToTerminal(const SentPacket& packet);
  void LoadTerminal();

  ServerSite server_;
  TempDir moduleDir_;
  std::unique_ptr<ui::HeadlessUi> headless_;
  ui::Window mdiClient_ = 0;
  std::unique_ptr<host::TerminalPlugin> plugin_;
  std::unique_ptr<TerminalTestHost> terminal_;
  std::int32_t userId_;
  std::uint32_t serverSession_ = 0;
  std::vector<std::vector<std::uint8_t>> toServer_;
  std::vector<std::uint16_t> terminalCodes_;
  std::vector<std::uint16_t> serverCodes_;
  bool terminalStarted_ = false;
  bool terminalEnded_ = false;
};

}  // namespace zeb::testing
