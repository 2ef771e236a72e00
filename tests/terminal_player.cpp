// The terminal module with the test playing the server; see terminal_player.h.
#include "tests/terminal_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "proto/folder_record.h"
#include "proto/packet.h"
#include "tests/support/server_site.h"

namespace zeb::testing {

using proto::Command;

// Stands in for the server towards one loaded terminal module. The constructor loads the module
// and starts session 1. Receive and ReceiveData each hand over a single packet and return what the
// module answers, and Open and the Transfer methods chain them into the longer exchanges. Record
// and ReadFolder convert between folder records and the plain strings that tests compare.
std::string Record(const std::string& baseName, char status, const std::string& summary) {
  const auto bytes = proto::MakeFolderRecord(baseName, status, summary);
  return std::string(bytes.begin(), bytes.end());
}

FolderRecords ReadFolder(const std::string& indexPath) {
  const std::vector<std::uint8_t> bytes = ReadBytes(indexPath);
  FolderRecords folder;
  // An empty file counts as whole, since 0 leaves no remainder. With 150-byte records, 449 bytes
  // are not whole: the loop reads two records and leaves the last 149 bytes alone.
  folder.whole = bytes.size() % proto::kFolderRecordSize == 0;
  for (std::size_t at = 0; at + proto::kFolderRecordSize <= bytes.size();
       at += proto::kFolderRecordSize) {
    const std::span<const std::uint8_t, proto::kFolderRecordSize> record(bytes.data() + at,
                                                                         proto::kFolderRecordSize);
    folder.names.push_back(proto::RecordBaseNameOf(record));
    folder.statuses += proto::RecordStatusOf(record);
    folder.entries.push_back(proto::RecordEntryOf(record));
  }
  return folder;
}

// The environment override is a member initialiser, so it is in force before the body loads the
// module. As the first member it is also destroyed last.
TerminalPlayer::TerminalPlayer(const std::string& moduleDir)
    : profile_("ZEB_PROFILE_DIR", moduleDir) {
  const std::string module = moduleDir + "/zebterm.dll";
  // A copy already in the directory is kept, so a second player there reuses it.
  if (!Exists(module)) CopyFile(ZEB_TEST_MODULE_DIR "/zebterm.dll", module);
  const ui::Window client = ui_.CreateMdiClient();
  std::string error;
  plugin_ = host::TerminalPlugin::Load(module, &error);
  EXPECT_NE(plugin_, nullptr) << error;
  host_ = std::make_unique<TerminalTestHost>(
      *plugin_, reinterpret_cast<void*>(static_cast<std::uintptr_t>(client)));
  host_->Init(kSession);
}

// The order matters: the host was built on the plugin object, so it must end the session and go
// before the plugin does.
TerminalPlayer::~TerminalPlayer() {
  End();
  host_.reset();
  plugin_.reset();
}

void TerminalPlayer::End() {
  // The flag keeps the destructor from destroying a session that a test has already ended.
  if (!ended_) host_->Destroy();
  ended_ = true;
}

std::int16_t TerminalPlayer::Receive(Command code, std::uint16_t value, std::string_view text) {
  return host_->Command(kSession, TerminalPacket(proto::Code(code), value, text));
}

std::int16_t TerminalPlayer::ReceiveData(Command code, std::string_view bytes) {
  const proto::OutPacket p =
      proto::DataPacket(code, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return host_->Command(kSession, {p.data(), p.length});
}

void TerminalPlayer::Open(std::string_view siteDir, std::string_view folder) {
  Receive(Command::Hello, 1, siteDir);
  Receive(Command::Register, 0);
  Receive(Command::Domain, 13, "mybbs.example");
  Receive(Command::NetId, 8, "annlee");
  Receive(Command::CoSysop, 0);
  Receive(Command::FolderName, static_cast<std::uint16_t>(folder.size()), folder);
  Step();
}

void TerminalPlayer::TransferFolder(const std::string& records) {
  Receive(Command::FolderBegin, 0);
  std::size_t at = 0;
  // The loop takes full pieces only, so the closing piece is shorter and may be empty. With
  // 240-byte pieces, 450 bytes go as 240 and 210, and 480 bytes as 240, 240 and 0.
  for (; records.size() - at >= proto::kMaxPiece; at += proto::kMaxPiece) {
    ReceiveData(Command::FolderData, records.substr(at, proto::kMaxPiece));
  }
  ReceiveData(Command::FolderData, records.substr(at));
  ReceiveData(Command::FolderEnd, "");
}

void TerminalPlayer::TransferMessage(const std::string& name, const std::string& content) {
  Receive(Command::MailBegin, static_cast<std::uint16_t>(name.size()), name);
  std::size_t at = 0;
  // Same split as in TransferFolder: content that fills its last piece exactly is followed by an
  // empty one, and empty content is sent as a single empty piece.
  for (; content.size() - at >= proto::kMaxPiece; at += proto::kMaxPiece) {
    ReceiveData(Command::MailData, content.substr(at, proto::kMaxPiece));
  }
  ReceiveData(Command::MailData, content.substr(at));
  Receive(Command::MailEnd, 1);
}

}  // namespace zeb::testing
