// Fuzz target: the terminal module's PLUGCOMMAND, with PLUGPROCESS and the
// caller's work in its windows around it, driven through the terminal test
// host on the headless window layer by a script of steps; the module's
// directory (where its local store, exzeb.ini, address book and signature
// go) is emptied for every input.
//
// The input is a sequence of steps, each one byte (its kind, modulo the
// number of kinds) and its arguments. Windows are named by a byte modulo
// six (Option, MailList, MailRead, MailCompose, Signature, AddressBook);
// a step on a window that is not open does nothing. Controls, popup items
// and dialog items are named by a u16: the one of that id, or else the one
// at that place modulo how many there are; list lines by a byte modulo
// their number. So a script only ever does what a person could.
//
//   0 packet   u16 code, u16 value, text: the server sends it
//   1 step     the host's timer (PLUGPROCESS)
//   2 press    u8 window, u16 button
//   3 line     u8 window, u8 k, u8 how: select (even) or double-click the
//              k-th line of the window's list
//   4 type     u8 window, u16 field, u8 replace, text: into an edit field
//   5 popup    u8 window, u8 point, u16 item: right click and the item
//   6 dialog   u8 template, u8 n, n times (u16 item, u8 press, text): the
//              answer to the next dialog of that template (1 to 5): type
//              into or press its item; it is cancelled if still open
//   7 file     u8 k: the answer to the next file or print dialog (the
//              attachment, a new file in the module directory, cancel, two
//              copies printed)
//   8 key      u8 window, u8 key, u8 modifiers: a key in the window
//   9 close    u8 window: its close box
//  10 opening  the server's answers of the opening exchange
//  11 folder   u8 n: the server sends an index of n records
//  12 message  u8 n: the server sends message n whole
//
// What must hold, besides the headless layer's own checks (a script that
// leaves a dialog open aborts): every packet the terminal sends is one the
// protocol has, 6 bytes and its text, with no text longer than its field
// (PostText 200, To and Subject 127, an attachment line 220 and its LF, a
// NetID 19); nothing outside the module directory is touched; when the
// session has ended the folder index and the address book hold whole
// records, no transfer or compaction file is left, and every message file
// is one the server sent whole under that name. With ZEB_FUZZ_VERBOSE set,
// a run ends with the window layer's transcript and a line saying what it
// reached (fetches, messages stored, postings, address book entries).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/ui/headless/headless_ui.h"
#include "proto/commands.h"
#include "proto/folder_record.h"
#include "proto/packet.h"
#include "proto/pieces.h"
#include "terminal/ui/address_book.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"
#include "tests/terminal_player.h"

namespace zeb::fuzz {
namespace {

namespace fs = std::filesystem;
using proto::Code;
using proto::Command;
using testing::TerminalPlayer;
using testing::TerminalSentPacket;

constexpr const char* kWindows[] = {"Option",      "MailList",  "MailRead",
                                    "MailCompose", "Signature", "AddressBook"};
constexpr ui::Point kPoints[] = {{20, 20}, {200, 20}, {100, 150}, {300, 300}};
constexpr const char* kStore = "SITE.DIR";

// The module's directory for the whole process, beside files that nothing
// may touch; the module stays loaded, so its coverage counters stay valid.
struct Place {
  testing::TempDir base;
  std::string moduleDir = base / "module";
  std::string attachment = base / "module/attach.bin";
};

Place& ThePlace() {
  static Place* place = [] {
    auto* p = new Place;
    testing::MakeDirs(p->moduleDir);
    testing::CopyFile(ZEB_TEST_MODULE_DIR "/zebterm.dll", p->moduleDir + "/zebterm.dll");
    KeepLoaded(p->moduleDir + "/zebterm.dll");
    for (const char* name : {"zebterm.dll", "exzeb.ini", "SITE.DIR/zeb00042.fld", "x.txt"}) {
      testing::MakeDirs(fs::path(p->base / name).parent_path().string());
      testing::WriteText(p->base / name, "outside the module directory");
    }
    return p;
  }();
  return *place;
}

void EmptyModuleDir(const Place& place) {
  for (const std::string& name : NamesIn(place.moduleDir)) {
    if (name != "zebterm.dll") fs::remove_all(fs::path(place.moduleDir) / name);
  }
  std::string bytes;
  for (int i = 0; i < 500; ++i) bytes += static_cast<char>(i * 7);
  testing::WriteText(place.attachment, bytes);
}

std::string BaseName(std::uint8_t n) {
  char name[16];
  std::snprintf(name, sizeof name, "M%07u", static_cast<unsigned>(n));
  return name;
}

std::string MessageText(std::uint8_t n) {
  std::string text = "From: Sender <sender@example.org>\nSubject: message " + std::to_string(n) +
                     "\nDate: Wed, 5 Jan 2000 09:05:03\n";
  if (n % 3 == 1) {
    text += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n--B\n\nbody\n"
            "--B\nContent-Type: application/octet-stream; name=\"f.bin\"\n"
            "Content-Transfer-Encoding: base64\n\nAAECAwQF\n--B--\n";
  } else if (n % 3 == 2) {
    text += "\nbegin 644 u.bin\n#86)C\n`\nend\n";
  } else {
    text += "\n" + std::string(static_cast<std::size_t>(n) * 5 % 700, 'y') + "\n";
  }
  return text;
}

// The limits the protocol sets on what a terminal sends.
void CheckPacket(const TerminalSentPacket& p) {
  const std::size_t n = p.length();
  Require(n >= 6 && n <= proto::kMaxPacket, "a terminal packet of 6 to 250 bytes");
  Require(p.bytes[0] == proto::kMarker && p.bytes.back() == 0, "marker and terminator");
  const std::string text = p.text();
  Require(text.size() == n - 6, "a terminal packet is 6 + its text's length");
  std::size_t limit = proto::kMaxText;
  switch (static_cast<Command>(p.code())) {
    case Command::PostText:
      limit = proto::kBodyPiece;
      break;
    case Command::PostTo:
    case Command::PostSubject:
      limit = 127;
      break;
    case Command::AttachData:
      limit = proto::kAttachmentLine;
      Require(!text.empty() && text.back() == '\n', "an attachment line ends in LF");
      Require(p.value() == text.size(), "an attachment line's value is its length");
      break;
    case Command::ChangeNetId:
      limit = 19;
      Require(p.value() == text.size(), "a NetID change's value is its length");
      break;
    case Command::FetchMail:
    case Command::DeleteMail:
      Require(text.ends_with(".001") && text.find_first_of("/\\:") == std::string::npos,
              "a fetch names a plain message file");
      break;
    case Command::Ready:
    case Command::Exit:
    case Command::PostBegin:
    case Command::PostEnd:
    case Command::FolderRequest:
    case Command::Hello:
    case Command::Domain:
    case Command::NetId:
    case Command::SigBegin:
    case Command::SigLine:
    case Command::SigEnd:
    case Command::Register:
    case Command::FolderName:
    case Command::CoSysop:
    case Command::AttachText:
    case Command::AttachBegin:
    case Command::AttachHeaderEnd:
      break;
    default:
      Fail("the terminal sent code " + std::to_string(p.code()));
  }
  Require(text.size() <= limit, "a text within its field: code " + std::to_string(p.code()));
}

class TerminalRun {
 public:
  explicit TerminalRun(Place& place)
      : place_(place),
        guard_(fs::canonical(place.base.path()).string(),
               {fs::canonical(place.moduleDir).string()}),
        player_(std::make_unique<TerminalPlayer>(place.moduleDir)) {}

  void Run(ByteReader& in) {
    while (!in.empty()) {
      Step(in);
      Check();
    }
    player_->End();
    Check();
    if (Verbose()) std::fprintf(stderr, "%s", ui().TranscriptText().c_str());
    player_.reset();
    guard_.Check();
    CheckStore();
    if (Verbose()) Reached();
  }

 private:
  ui::HeadlessUi& ui() { return player_->ui(); }
  ui::Window WindowOf(std::uint8_t k) { return ui().FindWindow(kWindows[k % 6]); }

  // The control of that id, else the one at that place.
  static const ui::ControlInfo& Pick(const std::vector<ui::ControlInfo>& controls,
                                     std::uint16_t which) {
    for (const ui::ControlInfo& c : controls) {
      if (c.id == which) return c;
    }
    return controls[which % controls.size()];
  }

  std::vector<ui::ControlInfo> ControlsOf(ui::Window window, ui::ControlKind kind) {
    std::vector<ui::ControlInfo> found;
    for (const ui::ControlInfo& c : ui().Controls(window)) {
      if (c.kind == kind || (kind == ui::ControlKind::Edit && c.kind == ui::ControlKind::ComboBox)) {
        found.push_back(c);
      }
    }
    return found;
  }

  void Step(ByteReader& in) {
    switch (in.Byte() % 13) {
      case 0: {
        const std::uint16_t code = in.U16();
        const std::uint16_t value = in.U16();
        Receive(code, value, in.Text());
        break;
      }
      case 1:
        player_->Step();
        break;
      case 2: {
        const ui::Window window = WindowOf(in.Byte());
        const std::uint16_t which = in.U16();
        const auto buttons = ControlsOf(window, ui::ControlKind::Button);
        if (window != 0 && !buttons.empty()) ui().PressButton(Pick(buttons, which).handle);
        break;
      }
      case 3: {
        const ui::Window window = WindowOf(in.Byte());
        const std::uint8_t k = in.Byte();
        const bool twice = in.Byte() % 2 == 1;
        const auto lists = ControlsOf(window, ui::ControlKind::ListBox);
        if (window == 0 || lists.empty() || lists[0].lines.empty()) break;
        const int line = static_cast<int>(k % lists[0].lines.size());
        twice ? ui().DoubleClickLine(lists[0].handle, line) : ui().SelectLine(lists[0].handle, line);
        break;
      }
      case 4: {
        const ui::Window window = WindowOf(in.Byte());
        const std::uint16_t which = in.U16();
        const bool replace = in.Byte() % 2 == 1;
        const std::string text = in.Text();
        const auto edits = ControlsOf(window, ui::ControlKind::Edit);
        if (window == 0 || edits.empty()) break;
        const ui::Window edit = Pick(edits, which).handle;
        replace ? ui().ReplaceText(edit, text) : ui().Type(edit, text);
        break;
      }
      case 5: {
        const ui::Window window = WindowOf(in.Byte());
        const ui::Point point = kPoints[in.Byte() % 4];
        const std::uint16_t which = in.U16();
        if (window == 0) break;
        const std::size_t before = ui().Popups().size();
        ui().RightClick(window, point);  // what the menu offers, dismissed
        if (ui().Popups().size() == before || ui().Popups().back().items.empty()) break;
        const auto items = ui().Popups().back().items;
        int id = items[which % items.size()].first;
        for (const auto& item : items) {
          if (item.first == which) id = which;
        }
        ui().ChoosePopupItem(window, point, id);
        break;
      }
      case 6:
        QueueDialog(in);
        break;
      case 7: {
        const std::uint8_t k = in.Byte() % 4;
        if (k == 0) ui().QueueFileAnswer(place_.attachment);
        if (k == 1) ui().QueueFileAnswer(place_.moduleDir + "/saved.bin");
        if (k == 2) ui().QueueFileCancel();
        if (k == 3) ui().QueuePrintAnswer(2, true);
        break;
      }
      case 8: {
        const ui::Window window = WindowOf(in.Byte());
        const int key = in.Byte();
        const std::uint8_t modifiers = in.Byte() % 4;
        if (window != 0) ui().PressKey(window, key, modifiers);
        break;
      }
      case 9: {
        const ui::Window window = WindowOf(in.Byte());
        if (window != 0) ui().PressCloseBox(window);
        break;
      }
      case 10:
        player_->Open(kStore);
        break;
      case 11: {
        std::string records;
        const std::uint8_t n = in.Byte();
        for (std::uint8_t k = 0; k < n % 40; ++k) {
          records += testing::Record(BaseName(k), k % 5 == 0 ? ' ' : 'N', "Sender  message");
        }
        player_->TransferFolder(records);
        break;
      }
      default: {
        const std::uint8_t n = in.Byte();
        player_->TransferMessage(BaseName(n) + ".001", MessageText(n));
        sentWhole_[BaseName(n) + ".001"].insert(MessageText(n));
        break;
      }
    }
  }

  // A dialog's answer: the script's actions, then Cancel (or OK) if the
  // dialog is still open.
  void QueueDialog(ByteReader& in) {
    const int templateId = in.Byte() % 5 + 1;
    struct Action {
      std::uint16_t item;
      bool press;
      std::string text;
    };
    std::vector<Action> actions(in.Byte() % 4);
    for (Action& a : actions) {
      a.item = in.U16();
      a.press = in.Byte() % 2 == 1;
      a.text = in.Text();
    }
    ui().ExpectDialog(templateId, [this, actions](ui::RunningDialog& d) {
      for (const Action& a : actions) {
        if (d.ended()) return;
        const auto kind = a.press ? ui::ControlKind::Button : ui::ControlKind::Edit;
        const auto items = ControlsOf(d.handle(), kind);
        if (items.empty()) continue;
        const ui::ControlInfo& item = Pick(items, a.item);
        a.press ? (void)d.Press(item.id) : (void)d.Type(item.id, a.text);
      }
      for (const int id : {2, 1}) {
        if (d.ended()) return;
        if (ui().Control(d.handle(), id)) d.Press(id);
      }
    });
  }

  void Receive(std::uint16_t code, std::uint16_t value, const std::string& text) {
    if (code == Code(Command::MailBegin)) {
      receiving_ = text.substr(0, text.find('\0'));
      received_.clear();
    } else if (code == Code(Command::MailData)) {
      // The packet carries the text and its terminating NUL: the piece is
      // `value` bytes of those, as far as they go.
      const std::string carried = text + '\0';
      received_ += carried.substr(0, std::min<std::size_t>(value, carried.size()));
    } else if (code == Code(Command::MailEnd) && value != 0 && !receiving_.empty()) {
      sentWhole_[receiving_].insert(received_);
    }
    const std::vector<std::uint8_t> packet = testing::TerminalPacket(code, value, text);
    player_->host().Command(TerminalPlayer::kSession, packet);
  }

  void Check() {
    if (!player_) return;
    for (const TerminalSentPacket& p : player_->host().TakePackets()) {
      if (Verbose()) std::fprintf(stderr, "sent %s %u \"%s\"\n", proto::CommandName(p.code()),
                                  p.value(), p.text().c_str());
      CheckPacket(p);
      ++sent_[p.code()];
    }
  }

  // The caller's address books ("<folder name>.add" in the module
  // directory), as their records in use.
  int AddressEntries() const {
    int entries = 0;
    for (const std::string& name : NamesIn(place_.moduleDir)) {
      if (!name.ends_with(".add")) continue;
      const std::vector<std::uint8_t> book = testing::ReadBytes(place_.moduleDir + "/" + name);
      Require(book.size() % terminal::kAddressRecordSize == 0, "an address book of whole records");
      for (std::size_t at = 0; at < book.size(); at += terminal::kAddressRecordSize) {
        entries += book[at + 3] & 0x80 ? 0 : 1;  // slot -1: deleted
      }
    }
    return entries;
  }

  // What the input reached, for checking a seed.
  void Reached() {
    const auto count = [this](Command code) { return sent_[Code(code)]; };
    std::fprintf(stderr,
                 "reached: %d fetches, %zu messages stored, %d postings sent with %d attachment "
                 "lines, %d NetID changes asked, %d address book entries\n",
                 count(Command::FetchMail),
                 NamesIn(place_.moduleDir + "/" + kStore + "/uucpmail").size(),
                 count(Command::PostEnd), count(Command::AttachData), count(Command::ChangeNetId),
                 AddressEntries());
  }

  void CheckStore() {
    const std::string store = place_.moduleDir + "/" + kStore;
    const std::vector<std::uint8_t> index = testing::ReadBytes(store + "/zeb00042.fld");
    Require(index.size() % proto::kFolderRecordSize == 0, "the folder index holds whole records: " + std::to_string(index.size()));
    Require(!testing::Exists(store + "/zeb00042.new"), "no compaction file is left");
    AddressEntries();
    for (const std::string& name : NamesIn(store + "/uucpmail")) {
      Require(!name.ends_with(".part"), "no transfer file is left: " + name);
      const auto sent = sentWhole_.find(name);
      Require(sent != sentWhole_.end() &&
                  sent->second.contains(testing::ReadText(store + "/uucpmail/" + name)),
              "a message file is one the server sent whole: " + name);
    }
  }

  Place& place_;
  TreeGuard guard_;
  std::unique_ptr<TerminalPlayer> player_;
  std::string receiving_;
  std::string received_;
  std::map<std::string, std::set<std::string>> sentWhole_;
  std::map<std::uint16_t, int> sent_;
};

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zeb::fuzz::ThePlace();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zeb::fuzz::Place& place = zeb::fuzz::ThePlace();
  zeb::fuzz::EmptyModuleDir(place);
  zeb::fuzz::ByteReader in(data, size);
  zeb::fuzz::TerminalRun run(place);
  run.Run(in);
  return 0;
}
