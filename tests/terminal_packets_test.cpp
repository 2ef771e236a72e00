// The terminal module alone against packets a server could send: names
// that must not reach a path, texts longer than their fields, and the
// transfer packets' effect on the local store. The real zebterm.dll runs on
// the headless window layer with the terminal test host; the test plays the
// server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_plugin_loader.h"
#include "hosts/terminal/testing/terminal_test_host.h"
#include "platform/ui/headless/headless_ui.h"
#include "proto/commands.h"
#include "proto/folder_record.h"
#include "proto/packet.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;

class TerminalPacketsTest : public ::testing::Test {
 protected:
  TerminalPacketsTest() : profile_("ZEB_PROFILE_DIR", profileDir_.path()) {
    client_ = ui_.CreateMdiClient();
    testing::CopyFile(ZEB_TEST_MODULE_DIR "/zebterm.dll", dir_ / "zebterm.dll");
    std::string error;
    plugin_ = host::TerminalPlugin::Load(dir_ / "zebterm.dll", &error);
    EXPECT_NE(plugin_, nullptr) << error;
    host_ = std::make_unique<testing::TerminalTestHost>(
        *plugin_, reinterpret_cast<void*>(static_cast<std::uintptr_t>(client_)));
    host_->Init(1);
  }
  ~TerminalPacketsTest() override {
    EXPECT_TRUE(ui_.Unexpected().empty()) << ui_.TranscriptText();
    host_->Destroy();
    host_.reset();
    plugin_.reset();
  }

  std::int16_t Receive(Command code, std::uint16_t value, std::string_view text) {
    return host_->Command(1, testing::TerminalPacket(Code(code), value, text));
  }
  std::int16_t ReceiveData(Command code, std::string_view bytes) {
    const proto::OutPacket p = proto::DataPacket(
        code, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return host_->Command(1, {p.data(), p.length});
  }
  std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs the opening answers up to the folder name.
  void Open(std::string_view siteDir = "SITE.DIR", std::string_view folder = "zeb00042") {
    Receive(Command::Hello, 1, siteDir);
    Receive(Command::Register, 0, "");
    Receive(Command::Domain, 13, "mybbs.example");
    Receive(Command::NetId, 8, "annlee");
    Receive(Command::CoSysop, 0, "");
    Receive(Command::FolderName, 8, folder);
    host_->Process(1);
  }

  testing::TempDir dir_;
  testing::TempDir profileDir_;
  testing::ScopedEnv profile_;
  ui::HeadlessUi ui_;
  ui::Window client_ = 0;
  std::unique_ptr<host::TerminalPlugin> plugin_;
  std::unique_ptr<testing::TerminalTestHost> host_;
};

TEST_F(TerminalPacketsTest, FirstStepSaysHelloAndEachAnswerAsksTheNextQuestion) {
  host_->Process(1);
  Open();
  std::vector<std::uint16_t> codes;
  for (const auto& p : host_->packets()) {
    codes.push_back(p.code());
    EXPECT_EQ(p.length(), 6u) << "an empty text";
    EXPECT_EQ(p.value(), 0);
    EXPECT_EQ(p.session, 1u);
  }
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{80, 600, 107, 108, 808, 700, 8}));
  EXPECT_NE(ui_.FindWindow("Option"), 0u);
}

TEST_F(TerminalPacketsTest, ServerNamesThatAreNotPlainReachNoPath) {
  Open("..", "../zeb");
  // The store lies in the module directory itself; the folder name is empty.
  EXPECT_TRUE(testing::Exists(dir_ / "uucpmail"));
  Receive(Command::MailBegin, 15, "..\\zebterm.dll");
  ReceiveData(Command::MailData, "overwritten?");
  Receive(Command::MailEnd, 1, "");
  EXPECT_EQ(testing::ReadBytes(dir_ / "zebterm.dll"),
            testing::ReadBytes(ZEB_TEST_MODULE_DIR "/zebterm.dll"));
  EXPECT_TRUE(FilesIn(dir_ / "uucpmail").empty());
  for (const char* name : {"a/b.001", "C:x.001", "."}) {
    SCOPED_TRACE(name);
    Receive(Command::MailBegin, 0, name);
    ReceiveData(Command::MailData, "data");
    Receive(Command::MailEnd, 1, "");
    EXPECT_TRUE(FilesIn(dir_ / "uucpmail").empty());
  }
}

TEST_F(TerminalPacketsTest, AMessageTransferIsStoredByteForByte) {
  Open();
  Receive(Command::MailBegin, 12, "AAAA0001.001");
  const std::string part(240, 'x');
  ReceiveData(Command::MailData, part);
  ReceiveData(Command::MailData, std::string("\0\1tail", 6));
  Receive(Command::MailEnd, 1, "");
  EXPECT_EQ(testing::ReadText(dir_ / "SITE.DIR/uucpmail/AAAA0001.001"),
            part + std::string("\0\1tail", 6));
  EXPECT_TRUE(ui_.MessageBoxes().empty());
  EXPECT_EQ(ui_.FindWindow("MailRead"), 0u) << "stored without being shown";
}

TEST_F(TerminalPacketsTest, FolderTransfersAppendToTheLocalIndex) {
  Open();
  for (int transfer = 0; transfer < 2; ++transfer) {
    SCOPED_TRACE(transfer);
    Receive(Command::FolderBegin, 0, "");
    ReceiveData(Command::FolderData, std::string(150, 'a' + transfer));
    ReceiveData(Command::FolderEnd, "");
  }
  const std::string index = testing::ReadText(dir_ / "SITE.DIR/zeb00042.fld");
  EXPECT_EQ(index, std::string(150, 'a') + std::string(150, 'b'));
}

TEST_F(TerminalPacketsTest, TextsLongerThanTheirFieldsAreCut) {
  Receive(Command::Hello, 1, std::string(200, 'S'));
  Receive(Command::NetId, 200, std::string(200, 'n'));
  Receive(Command::FolderName, 200, std::string(200, 'f'));
  // The site directory name holds 12 characters, the folder name 8.
  EXPECT_TRUE(testing::Exists(dir_ / (std::string(12, 'S') + "/uucpmail")));
  host_->Process(1);
  Receive(Command::FolderBegin, 0, "");
  Receive(Command::FolderEnd, 0, "");
  EXPECT_TRUE(testing::Exists(dir_ / (std::string(12, 'S') + "/" + std::string(8, 'f') + ".fld")));
}

TEST_F(TerminalPacketsTest, ExitEndsTheModuleAndOtherCodesAreIgnored) {
  Open();
  host_->TakePackets();
  for (const std::uint16_t code : {0, 2, 999, 65535}) {
    EXPECT_EQ(host_->Command(1, testing::TerminalPacket(code, 1, "x")), 1);
  }
  EXPECT_TRUE(host_->TakePackets().empty());
  EXPECT_EQ(Receive(Command::Exit, 0, ""), 2);
}

TEST_F(TerminalPacketsTest, RefusalsAndOutcomesAreShownToTheCaller) {
  Open();
  Receive(Command::MailEnd, 0, "");
  Receive(Command::PostEnd, 0, "");
  ASSERT_EQ(ui_.MessageBoxes().size(), 2u);
  for (const auto& box : ui_.MessageBoxes()) {
    EXPECT_EQ(box.text, "Not enough balance");
    EXPECT_EQ(box.caption, "ZEB Mail");
  }
  std::string shown;
  ui_.ExpectDialog(5, [&](ui::RunningDialog& d) {
    shown = d.Text(201);
    d.Press(1);
  });
  Receive(Command::ChangeNetId, 0, "");
  EXPECT_EQ(shown, "Your UserID could NOT be changed");
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

std::string Record(const std::string& base, char status, const std::string& summary) {
  const auto bytes = proto::MakeFolderRecord(base, status, summary);
  return std::string(bytes.begin(), bytes.end());
}

class TerminalFolderTest : public TerminalPacketsTest {
 protected:
  void SetUp() override {
    Open();
    ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("Option"), 3));  // "Open mail folder"
    host_->Process(1);
    host_->TakePackets();
  }
  // The records as the server sends an index: pieces of 240 bytes, then a shorter one.
  void Transfer(const std::string& records) {
    Receive(Command::FolderBegin, 0, "");
    std::size_t at = 0;
    for (; records.size() - at >= 240; at += 240) {
      ReceiveData(Command::FolderData, records.substr(at, 240));
    }
    ReceiveData(Command::FolderData, records.substr(at));
    ReceiveData(Command::FolderEnd, "");
  }
  std::string Index() { return testing::ReadText(dir_ / "SITE.DIR/zeb00042.fld"); }
};

TEST_F(TerminalFolderTest, ClosingTheListDuringATransferLosesNoRecord) {
  Transfer(Record("MSG0", 'N', "zero") + Record("MSG1", 'N', "one"));
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("MailList"), 303));  // mark MSG0
  Receive(Command::FolderBegin, 0, "");
  ReceiveData(Command::FolderData, Record("MSG2", 'N', "two"));
  ASSERT_TRUE(ui_.PressCloseBox(ui_.FindWindow("MailList")));
  ReceiveData(Command::FolderData, Record("MSG3", 'N', "three"));
  ReceiveData(Command::FolderEnd, "");
  // The compaction waited for the transfer: MSG0 is dropped, nothing else.
  EXPECT_EQ(Index(), Record("MSG1", 'N', "one") + Record("MSG2", 'N', "two") +
                         Record("MSG3", 'N', "three"));
}

TEST_F(TerminalFolderTest, ABaseNameThatIsNotPlainNamesNoFile) {
  testing::WriteText(dir_ / "vi.001", "not the store's");
  Transfer(Record("..\\..\\vi", 'N', "hostile"));
  host_->TakePackets();
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("MailList"), 317));  // read it
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("MailList"), 303));  // mark it
  EXPECT_TRUE(host_->TakePackets().empty()) << "nothing is asked for it";
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("MailList"), 301));  // close: compaction
  EXPECT_EQ(testing::ReadText(dir_ / "vi.001"), "not the store's");
  EXPECT_EQ(Index(), "") << "the marked record is dropped all the same";
}

TEST_F(TerminalPacketsTest, TheDialogsCloseBoxesEndThem) {
  Open();
  host_->TakePackets();
  ui_.ExpectDialog(1, [](ui::RunningDialog& d) { d.ui().PressCloseBox(d.handle()); });
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("Option"), 305));
  host_->Process(1);
  EXPECT_TRUE(host_->TakePackets().empty()) << "closing dialog 1 answers No";

  ui_.ExpectDialog(1, [](ui::RunningDialog& d) { d.Press(1); });
  ui_.ExpectDialog(2, [](ui::RunningDialog& d) {
    d.Type(102, "newname");
    d.ui().PressCloseBox(d.handle());
  });
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("Option"), 305));
  host_->Process(1);
  EXPECT_TRUE(host_->TakePackets().empty()) << "closing dialog 2 cancels";

  bool ended = false;
  ui_.ExpectDialog(5, [&](ui::RunningDialog& d) {
    d.ui().PressCloseBox(d.handle());
    ended = d.ended();
  });
  Receive(Command::ChangeNetId, 1, "");
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace zeb
