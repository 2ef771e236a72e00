// The read window's literal "Detach attached file" ("DecodedView=No" in
// exzeb.ini) in the real terminal module, with both modules linked through
// the test hosts on the headless window layer: mail delivered by the site's
// delivery program, fetched and read, each part offered in the Save As
// dialog and saved byte for byte; and a file posted through the real server
// module, taken from the spool job it wrote, given back whole. The decoded
// reader's detach dialog is tested with the reader (tests/read_window_test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proto/commands.h"
#include "proto/pieces.h"
#include "terminal/ui/attachment_extraction.h"
#include "terminal/ui/attachment_test_support.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using testing::Bytes;
using testing::ReadBytes;
using testing::TempDir;
using ui::Window;

constexpr int kOpenFolder = 3;
constexpr int kRead = 317;
constexpr int kDetach = 324;
// Used before the text part and again before the attachment, so both parts open with the same
// boundary. The leading CR LF puts it on a line of its own.
constexpr char kBoundaryLine[] = "\r\n--ZEB0123456789\r\n";

class DetachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.server().WriteRegister(100);
    testing::WriteText(site_.server().ProfileDir() + "/exzeb.ini", "[ZEB]\nDecodedView=No\n");
    site_.Open();
  }
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  // Delivers the message, opens the folder, reads it and detaches.
  void ReadAndDetach(const std::string& message) {
    // The Save As dialog opens during the last step, so a test queues its answers before calling
    // this. Each press is followed by Run, so that the window the next step needs is there. A
    // failed ASSERT leaves only this helper; the test goes on to its own checks.
    ASSERT_EQ(site_.server().DeliverMail("zeb00042", message), 0);
    ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
    site_.Run();
    ASSERT_TRUE(site_.ui().PressButton(site_.MailListWindow(), kRead));
    site_.Run();
    const Window reader = site_.ui().FindWindow("MailRead");
    ASSERT_NE(reader, 0u);
    ASSERT_TRUE(site_.ui().ChoosePopupItem(reader, {20, 80}, kDetach));
    site_.Run();
  }

  // One name per dialog shown, in order, so comparing the list also checks how many dialogs there
  // were.
  std::vector<std::string> Proposed() {
    std::vector<std::string> names;
    for (const ui::FileDialogRecord& dialog : site_.ui().FileDialogs()) {
      names.push_back(dialog.proposed);
    }
    return names;
  }

  testing::LinkedSite site_;
  TempDir saved_;
};

TEST_F(DetachTest, EachPartIsOfferedInTheSaveAsDialogAndSavedWhole) {
  TempDir in;
  const Bytes bytes = testing::AllByteValues();
  testing::WriteBytes(in / "all-bytes.bin", bytes);
  testing::MpackMessage(in / "all-bytes.bin", in / "message.eml");
  // The answer differs from the name the dialog proposes, which shows that the file is saved where
  // the caller chose and not under the attachment's name.
  site_.ui().QueueFileAnswer(saved_ / "chosen.bin");
  ReadAndDetach(testing::ReadText(in / "message.eml"));

  // An ASSERT, because the first record is used below.
  ASSERT_EQ(site_.ui().FileDialogs().size(), 1u);
  const ui::FileDialogRecord& dialog = site_.ui().FileDialogs()[0];
  EXPECT_EQ(dialog.kind, ui::FileDialogKind::Save);
  EXPECT_EQ(dialog.title, "Save As");
  EXPECT_EQ(dialog.proposed, "all-bytes.bin");
  EXPECT_EQ(dialog.filterName, "All Files(*.*)");
  EXPECT_EQ(dialog.filterPattern, "*.*");
  EXPECT_EQ(dialog.flags, ui::kFileOverwritePrompt | ui::kFileHideReadOnly | ui::kFileNoChangeDir);
  EXPECT_TRUE(ReadBytes(saved_ / "chosen.bin") == bytes) << "the saved file differs";
}

TEST_F(DetachTest, CancelledDialogOffersNoLaterPart) {
  // Only one answer is queued, and it cancels. Had the extraction gone on to a later part, a
  // second name would appear in the list.
  site_.ui().QueueFileCancel();
  ReadAndDetach(testing::ReadText(testing::Fixture("several_parts.eml")));
  EXPECT_EQ(Proposed(), std::vector<std::string>{"report.doc"});
}

TEST_F(DetachTest, PlainMessageGivesItsUuencodedFile) {
  const Bytes bytes = testing::Noise(100 * 1024);
  site_.ui().QueueFileAnswer(saved_ / "report.doc");
  ReadAndDetach(testing::PlainMessageWith(testing::Uuencoded(bytes, "report.doc")));
  EXPECT_EQ(Proposed(), std::vector<std::string>{"report.doc"});
  EXPECT_TRUE(ReadBytes(saved_ / "report.doc") == bytes) << "the saved file differs";
}

// ---- A file posted through the server module ---------------------------------------

struct Packet {
  Command command;
  std::uint16_t value;
  std::string text;
};

// The packets of a posting with one attached file, in the order the
// composer sends them: the text part, the attachment's header, its lines.
std::vector<Packet> PostingOf(const std::string& name, const Bytes& bytes) {
  auto sized = [](Command command, std::string text) {
    // The packet's value is its text's length in 16 bits, so a text must stay below 65536 bytes.
    // It is taken before the text is moved away.
    const auto length = static_cast<std::uint16_t>(text.size());
    return Packet{command, length, std::move(text)};
  };
  std::vector<Packet> packets = {
      {Command::PostBegin, 1, ""},
      {Command::PostTo, 0, "Bob Smith <bob@example.org>"},
      sized(Command::PostSubject, "The file"),
      sized(Command::PostText, kBoundaryLine),
      sized(Command::PostText, "Content-Type: text/plain; charset=us-ascii\r\n\r\n"),
      sized(Command::PostText, "Here it is.\r\n"),
      sized(Command::AttachBegin, name),
      sized(Command::AttachText, kBoundaryLine),
      sized(Command::AttachText,
            "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n"),
      sized(Command::AttachHeaderEnd, "Content-Transfer-Encoding: base64\r\n\r\n")};
  // Every piece but the last is full; an empty file makes no AttachData packet at all, so its part
  // ends right after the headers.
  for (std::size_t at = 0; at < bytes.size(); at += proto::kAttachmentPiece) {
    char line[proto::kAttachmentLine + 1];
    const std::size_t n = proto::EncodeAttachmentLine(
        std::span(bytes).subspan(at, std::min(proto::kAttachmentPiece, bytes.size() - at)), line);
    packets.push_back(sized(Command::AttachData, std::string(line, n)));
  }
  packets.push_back({Command::PostEnd, 0, ""});
  return packets;
}

// Ann Lee posts the file; the path of the job's data file.
std::string Post(testing::ServerSite& site, const std::string& name, const Bytes& bytes) {
  // This setting fixes the job's number, and the path returned at the end relies on it.
  site.SetSetting("FileId", "17");
  site.host().AddUser(
      {.id = 7, .firstName = "Ann", .lastName = "Lee", .netId = "annlee", .balance = 100000});
  const std::uint32_t s = site.Start(7);
  site.Send(s, Code(Command::NetId));
  std::vector<testing::SentPacket> answer;
  // Each answer replaces the one before, so only the answer to PostEnd is checked below.
  for (const Packet& p : PostingOf(name, bytes))
    answer = site.Send(s, Code(p.command), p.value, p.text);
  EXPECT_EQ(testing::Codes(answer), std::vector<std::uint16_t>{Code(Command::PostEnd)});
  // The check above does not stop the function, so an empty answer is turned into -1 here instead
  // of being indexed.
  EXPECT_EQ(answer.empty() ? -1 : answer[0].value(), 1) << "the posting was taken";
  return site.Path("spool/o/17");
}

TEST_F(DetachTest, PostedFileComesBackFromTheSpoolJob) {
  // All byte values come first and 102400 bytes of noise after them, so the posting covers every
  // value and is long enough to need many packets.
  Bytes bytes = testing::AllByteValues();
  const Bytes noise = testing::Noise(100 * 1024);
  bytes.insert(bytes.end(), noise.begin(), noise.end());
  const std::string job = Post(site_.server(), "posted.bin", bytes);

  TempDir peer;
  // Python's reading of the same job separates the two halves: if it fails too, the posted job is
  // in doubt; if only the later check fails, the terminal's extraction is.
  testing::RunPeer("python3", {testing::Fixture("python_parts.py"), job, peer.path()});
  EXPECT_TRUE(ReadBytes(peer / "posted.bin") == bytes) << "Python reads other bytes";

  site_.ui().QueueFileAnswer(saved_ / "posted.bin");
  // The job file's text is delivered back as a message to the same site, so the bytes pass through
  // posting, delivery, fetching and extraction.
  ReadAndDetach(testing::ReadText(job));
  EXPECT_EQ(Proposed(), std::vector<std::string>{"posted.bin"});
  EXPECT_TRUE(ReadBytes(saved_ / "posted.bin") == bytes) << "the saved file differs";
}

// Calls the extraction directly on the job, without terminal windows. The file must exist although
// no content line follows its headers: it is created at the empty line that ends them, before any
// data is decoded.
TEST(PostedAttachment, EmptyFileComesBackEmpty) {
  testing::ServerSite site;
  const std::string job = Post(site, "empty.bin", {});
  TempDir saved;
  const std::vector<terminal::ExtractedFile> files = terminal::ExtractMimeParts(
      job.c_str(), [&](const std::string& name) { return std::optional(saved / name); });
  // The chooser accepts every part it is offered, so a single file also shows that the text part
  // was passed over, as only application/octet-stream parts are taken.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, saved / "empty.bin");
  EXPECT_TRUE(ReadBytes(files[0].path).empty());
}

}  // namespace
}  // namespace zeb
