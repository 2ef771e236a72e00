// The real terminal module, alone, with the test playing the server: a copy
// of the built zebterm.dll in a module directory the test names (its local
// store lies below it), started by the terminal test host on its own
// headless window layer. The test hands it the packets a server would send,
// in whatever order it wants to try, drives its windows as a caller would,
// and steps it as the host's timer would. Two players one after the other on
// the same directory are two sessions of one caller on one disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/terminal_plugin_loader.h"
#include "hosts/terminal/testing/terminal_test_host.h"
#include "platform/ui/headless/headless_ui.h"
#include "proto/commands.h"
#include "tests/support/test_support.h"

namespace zeb::testing {

// A FolderRecord as the delivery writes it, as text.
std::string Record(const std::string& baseName, char status, const std::string& summary);

// The records of a folder index file, field by field.
struct FolderRecords {
  std::vector<std::string> names;    // base names
  std::string statuses;              // status letters
  std::vector<std::string> entries;  // what the mail list shows
  bool whole = true;                 // the file holds a whole number of records
};
FolderRecords ReadFolder(const std::string& indexPath);

class TerminalPlayer {
 public:
  static constexpr std::uint32_t kSession = 1;

  // Starts the module (PLUGINIT); exzeb.ini goes to the module directory.
  explicit TerminalPlayer(const std::string& moduleDir);
  ~TerminalPlayer();  // ends the session unless End did, then unloads the module
  TerminalPlayer(const TerminalPlayer&) = delete;
  TerminalPlayer& operator=(const TerminalPlayer&) = delete;

  ui::HeadlessUi& ui() { return ui_; }
  TerminalTestHost& host() { return *host_; }
  ui::Window FindWindow(const char* className) const { return ui_.FindWindow(className); }

  std::int16_t Receive(proto::Command code, std::uint16_t value, std::string_view text = {});
  std::int16_t ReceiveData(proto::Command code, std::string_view bytes);
  // The server's answers of the opening exchange up to the folder name,
  // then the step that opens the option window.
  void Open(std::string_view siteDir = "SITE.DIR", std::string_view folder = "zeb00042");
  // Records as the server sends an index: FolderBegin, pieces of 240
  // bytes closed by a shorter one, FolderEnd.
  void TransferFolder(const std::string& records);
  // A message as the server sends it: MailBegin, pieces, MailEnd with 1.
  void TransferMessage(const std::string& name, const std::string& content);
  // One step of the host's timer (PLUGPROCESS).
  void Step() { host_->Process(kSession); }
  // PLUGDESTROY, as the host calls it when the link ends.
  void End();

 private:
  ScopedEnv profile_;
  ui::HeadlessUi ui_;
  std::unique_ptr<host::TerminalPlugin> plugin_;
  std::unique_ptr<TerminalTestHost> host_;
  bool ended_ = false;
};

}  // namespace zeb::testing
