// The composer as a caller uses it, with both real modules linked through
// the test hosts on the headless window layer: the file attached shown in
// the band with its size, attaching by the paper-clip button or Alt+A and
// taking the file off again by the popup menu or Alt+R, what then goes out;
// and a mail nobody has sent lost only when the caller says so — closing
// the composer, leaving by the option window, a reply into a composer that
// holds a mail — while posting closes it without a question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "proto/commands.h"
#include "terminal/ui/command_ids.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using testing::LinkedSite;
using ui::Window;

using namespace terminal::commands;
using namespace terminal::controls;

// The two questions are compared word for word, and their texts differ so that a test can tell
// whether the composer itself or the option window asked.
constexpr char kCloseQuestion[] = "Close the composer and lose this mail?";
constexpr char kLeaveQuestion[] = "Leave ZEB Mail and lose the mail in the composer?";

// Drives the composer through simulated presses, keys and typing. Answers to file dialogs and
// message boxes are queued before the press that needs them, and results are read back from the
// controls, the message boxes recorded and the codes the terminal sent.
class ComposerTest : public ::testing::Test {
 protected:
  ComposerTest() { site_.server().WriteRegister(100); }
  // Every test here also fails when the window layer recorded something unexpected, even if its
  // own checks passed; the transcript shows what led to it.
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  // Returns void because ASSERT_TRUE needs it, so a failure in here does not by itself stop the
  // calling test.
  void Open() {
    site_.Open();
    ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
    site_.Run();
    // Drops the codes sent while opening, so that a later TakeTerminalCodes holds only what the
    // test itself caused.
    site_.TakeTerminalCodes();
  }
  // Looks the window up afresh on each call; 0 means no composer is open, which is how the tests
  // see that it closed.
  Window Composer() { return site_.ui().FindWindow("MailCompose"); }
  Window OpenComposer() {
    EXPECT_TRUE(site_.ui().PressButton(site_.MailListWindow(), kCompose));
    return Composer();
  }
  // A missing control gives a text of its own, so that a band without the line is not mistaken for
  // an empty line, which means nothing attached.
  std::string Line() {
    const auto line = site_.ui().Control(Composer(), kAttachmentLine);
    return line ? line->text : "<no line>";
  }
  // Only the size matters to the tests; the content is one byte repeated.
  std::string WriteFile(const std::string& name, std::size_t bytes) {
    const std::string path = files_ / name;
    testing::WriteBytes(path, std::vector<std::uint8_t>(bytes, 0x5A));
    return path;
  }
  // The Yes/No questions asked so far.
  std::vector<std::string> Questions() {
    // Goes through every box recorded since the test began, so the count only grows; compare it
    // with a count taken earlier. Boxes of other styles are left out.
    std::vector<std::string> asked;
    for (const auto& box : site_.ui().MessageBoxes()) {
      if (box.style == ui::MessageBoxStyle::YesNo) asked.push_back(box.text);
    }
    return asked;
  }
  // Presses post, confirms the outcome; the codes the terminal sent.
  std::vector<std::uint16_t> Post(Window composer) {
    // The answer to the outcome dialog is in place before the press, as the dialog may come up
    // during the press or during Run.
    site_.ui().ExpectDialog(5, [](ui::RunningDialog& d) { d.Press(1); });
    EXPECT_TRUE(site_.ui().PressButton(composer, kPost));
    site_.Run();
    return site_.TakeTerminalCodes();
  }

  LinkedSite site_;
  testing::TempDir files_;
};

TEST_F(ComposerTest, TheBandNamesTheFileAttachedWithItsSize) {
  Open();
  const Window composer = OpenComposer();
  EXPECT_EQ(Line(), "") << "nothing attached yet";
  struct Case {
    const char* how;
    std::string path;
    const char* shown;
  };
  // The sizes cover each unit: 5 stays in bytes, 12 * 1024 is 12 KB and 1536 * 1024 is 1.5 MB. The
  // last path is never written, so its size cannot be read.
  const Case cases[] = {
      {"the paper clip", WriteFile("notes.txt", 5), "Attached: notes.txt (5 bytes)"},
      {"Alt+A", WriteFile("report.pdf", 12 * 1024), "Attached: report.pdf (12 KB)"},
      {"the popup menu", WriteFile("photo.jpg", 1536 * 1024), "Attached: photo.jpg (1.5 MB)"},
      {"a file gone since", files_ / "missing.bin", "Attached: missing.bin (cannot be read)"},
  };
  // One composer serves all the cases, so each choice after the first also has to replace the file
  // already attached.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    site_.ui().QueueFileAnswer(c.path);
    if (std::string(c.how) == "Alt+A") {
      // The key goes to the body control, not to the composer window: the shortcut has to work
      // while the caller is typing.
      ASSERT_TRUE(site_.ui().PressKey(ui::GetControl(composer, kBody), 'A', ui::kModifierAlt));
    } else if (std::string(c.how) == "the popup menu") {
      ASSERT_TRUE(site_.ui().ChoosePopupItem(composer, {300, 20}, kAttach));
    } else {
      ASSERT_TRUE(site_.ui().PressButton(composer, kAttach));
    }
    EXPECT_EQ(site_.ui().FileDialogs().back().title, "Get File to be attached");
    EXPECT_EQ(Line(), c.shown);
  }
  // missing.bin is still attached from the last case here, so the empty line shows that cancelling
  // removed it.
  site_.ui().QueueFileCancel();
  ASSERT_TRUE(site_.ui().PressButton(composer, kAttach));
  EXPECT_EQ(Line(), "") << "a cancelled choice drops the file, as always";
}

TEST_F(ComposerTest, TheAttachedFileComesOffByMenuOrShortcutAndStaysOff) {
  Open();
  const Window composer = OpenComposer();
  ASSERT_TRUE(site_.ui().Type(composer, kTo, "carl@example.net"));
  ASSERT_TRUE(site_.ui().Type(composer, kSubject, "No file"));
  site_.ui().QueueFileAnswer(WriteFile("a.bin", 300));
  ASSERT_TRUE(site_.ui().PressButton(composer, kAttach));
  ASSERT_EQ(Line(), "Attached: a.bin (300 bytes)");
  ASSERT_TRUE(site_.ui().ChoosePopupItem(composer, {300, 20}, kRemoveAttachment));
  EXPECT_EQ(Line(), "");

  // A second file, attached after the first came off, shows that removal leaves the composer able
  // to attach again.
  site_.ui().QueueFileAnswer(WriteFile("b.bin", 3));
  ASSERT_TRUE(site_.ui().PressButton(composer, kAttach));
  ASSERT_TRUE(site_.ui().PressKey(ui::GetControl(composer, kSubject), 'R', ui::kModifierAlt));
  EXPECT_EQ(Line(), "") << "Alt+R takes it off too";

  const std::vector<std::uint16_t> sent = Post(composer);
  // The whole sequence is compared, so any attachment code would fail it. PostText is expected
  // although no body was typed.
  EXPECT_EQ(sent, (std::vector<std::uint16_t>{Code(Command::PostBegin), Code(Command::PostTo),
                                              Code(Command::PostSubject), Code(Command::PostText),
                                              Code(Command::PostEnd)}))
      << "the mail goes without an attachment";
}

TEST_F(ComposerTest, AFileAttachedByThePaperClipGoesOutWithTheMail) {
  Open();
  const Window composer = OpenComposer();
  ASSERT_TRUE(site_.ui().Type(composer, kTo, "carl@example.net"));
  site_.ui().QueueFileAnswer(WriteFile("c.bin", 200));
  ASSERT_TRUE(site_.ui().PressButton(composer, kAttach));
  const std::vector<std::uint16_t> sent = Post(composer);
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(std::find(sent.begin(), sent.end(), Code(Command::AttachBegin)), sent.end());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), Code(Command::AttachData)), 2)
      << "200 bytes: one piece of 165 and one of 35";
  EXPECT_TRUE(Questions().empty()) << "posting closes the composer without asking";
}

TEST_F(ComposerTest, ClosingAComposerThatHoldsAMailAsksFirst) {
  Open();
  struct Case {
    const char* what;
    int field;  // typed into, or 0: a file attached, -1: nothing
  };
  const Case cases[] = {
      {"To", kTo}, {"Subject", kSubject}, {"the body", kBody}, {"a file", 0}, {"nothing", -1}};
  // Each case starts with a new composer and fills one thing only, so each field, or the file,
  // must be enough by itself to bring the question.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Window composer = OpenComposer();
    ASSERT_NE(composer, 0u);
    if (c.field > 0) ASSERT_TRUE(site_.ui().Type(composer, c.field, "x"));
    if (c.field == 0) {
      site_.ui().QueueFileAnswer(WriteFile("d.bin", 1));
      ASSERT_TRUE(site_.ui().PressButton(composer, kAttach));
    }
    // Earlier cases have left their questions in the record. The second case, for example, starts
    // at 2 and expects 3 after No and 4 after Yes.
    const std::size_t asked = Questions().size();
    if (c.field >= 0) {
      site_.ui().QueueMessageBoxAnswer(ui::kMessageBoxNo);
      ASSERT_TRUE(site_.ui().PressButton(composer, kClose));
      ASSERT_EQ(Questions().size(), asked + 1);
      EXPECT_EQ(Questions().back(), kCloseQuestion);
      EXPECT_EQ(site_.ui().MessageBoxes().back().caption, "ZEB Mail");
      // The same handle shows that the window was kept, not closed and opened again.
      ASSERT_EQ(Composer(), composer) << "No keeps the composer as it was";
      if (c.field > 0) EXPECT_EQ(ui::GetText(ui::GetControl(composer, c.field)), "x");
      site_.ui().QueueMessageBoxAnswer(ui::kMessageBoxYes);
      ASSERT_TRUE(site_.ui().PressCloseBox(composer));  // the close box asks as well
      EXPECT_EQ(Questions().size(), asked + 2);
    } else {
      ASSERT_TRUE(site_.ui().PressButton(composer, kClose));
      EXPECT_EQ(Questions().size(), asked) << "an empty composer closes without a word";
    }
    EXPECT_EQ(Composer(), 0u);
  }
}

TEST_F(ComposerTest, LeavingByTheOptionWindowAsksForTheMailInTheComposer) {
  Open();
  const Window composer = OpenComposer();
  ASSERT_TRUE(site_.ui().Type(composer, kBody, "Dear Carl,"));
  site_.ui().QueueMessageBoxAnswer(ui::kMessageBoxNo);
  ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kClose));
  // Runs before the checks, so that a leave sent in spite of No would show among the codes.
  site_.Run();
  EXPECT_EQ(Questions(), std::vector<std::string>{kLeaveQuestion});
  // The three are the option window, the mail list and the composer.
  EXPECT_EQ(site_.ui().MdiChildren(site_.mdiClient()).size(), 3u) << "No: every window stays";
  EXPECT_TRUE(site_.TakeTerminalCodes().empty()) << "and the caller does not leave";

  site_.ui().QueueMessageBoxAnswer(ui::kMessageBoxYes);
  ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kClose));
  site_.Run();
  EXPECT_EQ(Questions().size(), 2u) << "the composer itself does not ask again";
  EXPECT_TRUE(site_.ui().MdiChildren(site_.mdiClient()).empty());
  EXPECT_TRUE(site_.TerminalEnded());
}

TEST_F(ComposerTest, AReplyReplacesAMailInTheComposerOnlyWhenTheCallerAgrees) {
  // Delivered before the folder is opened, so that the list has a message to read and reply to.
  site_.server().Deliver(42, "AAAA0001", "From: ann@example.org\nSubject: Lunch\n\nAt noon?\n",
                         "Ann  Lunch");
  Open();
  site_.Run();
  const Window composer = OpenComposer();
  ASSERT_TRUE(site_.ui().Type(composer, kBody, "my own words"));
  ASSERT_TRUE(site_.ui().PressButton(site_.MailListWindow(), kRead));
  site_.Run();
  const Window reader = site_.ui().FindWindow("MailRead");
  ASSERT_NE(reader, 0u);

  site_.ui().QueueMessageBoxAnswer(ui::kMessageBoxNo);
  ASSERT_TRUE(site_.ui().PressButton(reader, kReply));
  EXPECT_EQ(Questions(), std::vector<std::string>{
                             "Replace the mail in the composer with this reply and lose it?"});
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kBody)), "my own words");
  EXPECT_TRUE(site_.ui().Info(composer)->active) << "brought forward all the same";

  // The same reader is used again, so the No before must have left it open and able to reply.
  site_.ui().QueueMessageBoxAnswer(ui::kMessageBoxYes);
  ASSERT_TRUE(site_.ui().PressButton(reader, kReply));
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kSubject)), "Re: Lunch");
  // Looks only for the quoted line; the rest of the reply's body is left open.
  EXPECT_NE(ui::GetText(ui::GetControl(composer, kBody)).find("> At noon?"), std::string::npos);
}

}  // namespace
}  // namespace zeb
