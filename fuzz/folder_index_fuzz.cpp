// Fuzz target: the folder index and its records, as each side meets them
// on its disk: the server streaming a caller's index and recording the
// names it served, the delivery appending a record to it, and the terminal
// listing its local copy, marking a record and compacting.
//
// The input: a byte choosing the line the caller marks, then the index
// bytes (any number of bytes, so a torn tail is common). What must hold:
// the record fields read within their widths; the server sends the index
// byte for byte, empties it, and records the name of every whole record
// it sent that its list of served names can hold; the delivery's record
// lands after the whole records, over a torn tail; the terminal lists one
// line per whole record (the first 32000), and its compaction keeps
// exactly the records not marked 'D', in their order, and every record
// past the first 32000.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/text/utf8.h"
#include "proto/commands.h"
#include "proto/folder_record.h"
#include "site/delivery/folder_append.h"
#include "terminal/ui/command_ids.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"
#include "tests/terminal_player.h"

namespace zeb::fuzz {
namespace {

using proto::Code;
using proto::Command;
using proto::kFolderRecordSize;
using Record = std::span<const std::uint8_t, kFolderRecordSize>;

constexpr std::size_t kListed = 32000;

std::vector<Record> WholeRecords(const std::vector<std::uint8_t>& bytes) {
  std::vector<Record> records;
  for (std::size_t at = 0; at + kFolderRecordSize <= bytes.size(); at += kFolderRecordSize) {
    records.emplace_back(bytes.data() + at, kFolderRecordSize);
  }
  return records;
}

void CheckFields(const std::vector<Record>& records) {
  for (const Record& r : records) {
    const std::string base = proto::RecordBaseNameOf(r);
    const std::string entry = proto::RecordEntryOf(r);
    Require(base.size() <= proto::kBaseNameSize && base.find('\0') == std::string::npos,
            "a base name within its field");
    Require(entry.size() <= proto::kEntrySize && entry.find('\0') == std::string::npos,
            "an entry within its field");
    Require(proto::RecordMessageNameOf(r) == base + ".001", "a message name is base and .001");
  }
}

void CheckServer(const std::vector<std::uint8_t>& index, const std::vector<Record>& records) {
  testing::ServerSite site;
  testing::WriteBytes(site.IndexPath(42), index);
  const std::uint32_t session = site.Start(42);
  const auto answer = site.Send(session, Code(Command::FolderRequest));
  Require(testing::JoinData(answer, Code(Command::FolderData)) ==
              std::string(index.begin(), index.end()),
          "the server sends the index byte for byte");
  Require(testing::ReadBytes(site.IndexPath(42)).empty(), "the server empties the index");
  const std::string served = testing::ReadText(site.Path("usr/bbsmail/zeb00042.own"));
  for (const Record& r : records) {
    const std::string base = proto::RecordBaseNameOf(r);
    // A name the list's lines cannot hold is never served.
    if (base.empty() || base[0] == '-' || base.find('\n') != std::string::npos) continue;
    Require(served.find(base + ".001\n") != std::string::npos, "a served name is recorded");
  }
}

void CheckDelivery(const std::vector<std::uint8_t>& index, const std::vector<Record>& records) {
  static testing::TempDir* dir = new testing::TempDir;
  const std::string path = dir->path() + "/zeb00042.fld";
  testing::WriteBytes(path, index);
  const auto record = proto::MakeFolderRecord("NEWONE", proto::kStatusNew, "Sender  Subject");
  Require(site::AppendFolderRecord(path, record).ok(), "the delivery appends its record");
  const std::vector<std::uint8_t> after = testing::ReadBytes(path);
  const std::size_t whole = records.size() * kFolderRecordSize;
  Require(after.size() == whole + kFolderRecordSize &&
              std::equal(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(whole),
                         after.begin()) &&
              std::equal(record.begin(), record.end(), after.begin() + static_cast<std::ptrdiff_t>(whole)),
          "the delivery's record follows the whole records");
}

// The terminal's module directory for the whole process; the module stays
// loaded between inputs.
const std::string& TerminalDir() {
  static testing::TempDir* dir = [] {
    auto* made = new testing::TempDir;
    testing::CopyFile(ZEB_TEST_MODULE_DIR "/zebterm.dll", *made / "zebterm.dll");
    KeepLoaded(*made / "zebterm.dll");
    return made;
  }();
  return dir->path();
}

void CheckTerminal(const std::vector<std::uint8_t>& index, const std::vector<Record>& records,
                   std::uint8_t mark) {
  const std::string store = TerminalDir() + "/SITE.DIR";
  std::filesystem::remove_all(store);
  testing::MakeDirs(store + "/uucpmail");
  testing::WriteBytes(store + "/zeb00042.fld", index);
  std::vector<std::uint8_t> expected;
  {
    testing::TerminalPlayer player(TerminalDir());
    player.Open();
    player.ui().PressButton(player.FindWindow("Option"), terminal::kOpenFolder);
    player.Step();
    player.TransferFolder("");
    const ui::Window list = player.FindWindow("MailList");
    Require(list != 0, "the mail list opens");
    const auto lines = player.ui().Control(list, terminal::kList)->lines;
    const std::size_t listed = std::min(records.size(), kListed);
    Require(lines.size() == listed, "one line per whole record");
    for (std::size_t k = 0; k < listed; ++k) {
      Require(lines[k].text == StoredTextToUtf8(proto::RecordEntryOf(records[k])),
              "a line shows its record, in UTF-8");
    }
    std::vector<std::vector<std::uint8_t>> kept(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) kept[k].assign(records[k].begin(), records[k].end());
    if (listed > 0) {
      const std::size_t k = mark % listed;
      player.ui().SelectLine(list, terminal::kList, static_cast<int>(k));
      player.ui().PressButton(list, terminal::kDelete);
      char& status = reinterpret_cast<char&>(kept[k][proto::kStatusOffset]);
      status = (status == 'D' || status == 'd') ? proto::kStatusRead : proto::kStatusDeleted;
      player.ui().PressButton(list, terminal::kClose);
      for (std::size_t j = 0; j < records.size(); ++j) {
        if (j >= kListed || kept[j][proto::kStatusOffset] != proto::kStatusDeleted) {
          expected.insert(expected.end(), kept[j].begin(), kept[j].end());
        }
      }
    }
  }
  if (!records.empty()) {
    Require(testing::ReadBytes(store + "/zeb00042.fld") == expected,
            "compaction keeps exactly the records not marked");
  }
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb::fuzz;
  if (size == 0) return 0;
  const std::uint8_t mark = data[0];
  const std::vector<std::uint8_t> index(data + 1, data + size);
  const std::vector<Record> records = WholeRecords(index);
  CheckFields(records);
  CheckServer(index, records);
  CheckDelivery(index, records);
  CheckTerminal(index, records, mark);
  return 0;
}
