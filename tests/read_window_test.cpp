// The read window as a caller uses it, with both real modules linked
// through the test hosts on the headless window layer: a reply that fills
// the composer, the view choice that lasts the session, the shortcuts and
// tooltips, and the keys of the folder list; the decoded view of today's
// mail (the text zebshow prints), its detach dialog saving every attachment
// into the folder chosen, and the literal reader that "DecodedView=No"
// gives back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "tests/support/child_process.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using testing::LinkedSite;
using ui::Window;

// Control ids belong to their window, so the same kText finds the text control in both the reader
// and the composer. kToggle and kDetach are not pressed as buttons here; the tests queue them as
// the answer to the reader's popup menu.
constexpr int kOpenFolder = 3;
constexpr int kRead = 317;
constexpr int kReply = 11;
constexpr int kDelete = 303;
constexpr int kToggle = 318;
constexpr int kDetach = 324;
constexpr int kClose = 301;
constexpr int kTo = 310;
constexpr int kSubject = 311;
constexpr int kText = 1;
// This number picks the dialog a script is registered for in ExpectDialog; the 600s below it are
// controls inside that dialog.
constexpr int kDetachDialog = 6;
constexpr int kDetachList = 601;
constexpr int kDetachFolder = 602;
constexpr int kBrowse = 603;
constexpr int kSaveAll = 604;
constexpr int kSaveOne = 605;
constexpr int kDialogClose = 2;

// A message as today's mail programs write it: the text in two
// alternatives (UTF-8 in quoted-printable, and HTML), a PDF and a picture.
constexpr char kMultipart[] =
    "From: =?utf-8?b?0JDQvdC90LA=?= <anna@example.ru>\n"
    "To: zeb00042@mybbs.example\n"
    "Subject: =?utf-8?q?=D0=9E=D1=82=D1=87=D1=91=D1=82?=\n"
    "Date: Tue, 5 Jan 2027 10:00:00 +0300\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
    "--outer\n"
    "Content-Type: multipart/alternative; boundary=\"inner\"\n\n"
    "--inner\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: quoted-printable\n\n"
    "=D0=92=D0=BE=D1=82 =D0=BE=D1=82=D1=87=D1=91=D1=82.\n"
    "--inner\n"
    "Content-Type: text/html; charset=utf-8\n\n"
    "<p>HTML alternative</p>\n"
    "--inner--\n"
    "--outer\n"
    "Content-Type: application/pdf; name=\"report.pdf\"\n"
    "Content-Disposition: attachment; filename=\"report.pdf\"\n"
    "Content-Transfer-Encoding: base64\n\n"
    "JVBERi0xLjQKJSBhIHBkZgo=\n"
    "--outer\n"
    "Content-Type: image/png\n"
    "Content-Disposition: attachment; filename*=utf-8''%D1%84%D0%BE%D1%82%D0%BE.png\n"
    "Content-Transfer-Encoding: base64\n\n"
    "iVBORw0KGgo=\n"
    "--outer--\n";

// Fixture for the undecorated case: caller 42 has two short plain mails and the mail folder is
// already open when a test body starts. Row 0 of the list is Ann's mail and row 1 is Bob's, and
// the tests rely on that order.
class ReadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The register gets 100 records, ids 0 to 99, so caller 42 has a place in it.
    site_.server().WriteRegister(100);
    site_.server().Deliver(42, "AAAA0001",
                           "From: Ann Lee <ann@example.org>\nSubject: Lunch\nDate: Mon\n\n"
                           "At noon?\n\nAnn\n",
                           "Ann  Lunch");
    site_.server().Deliver(42, "AAAA0002", "From: bob@example.org\nSubject: RE: plans\n\nok\n",
                           "Bob  plans");
    site_.Open();
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a folder
    // that did not open.
    ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
    site_.Run();
  }
  void TearDown() override {
    // Catches user interface events the test did not script, even when its own checks passed; the
    // transcript then shows what happened.
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  // The result is taken before Run(), which lets the modules act on the press and may close the
  // very window that was pressed, as with kClose.
  bool Press(Window window, int id) {
    const bool pressed = site_.ui().PressButton(window, id);
    site_.Run();
    return pressed;
  }
  bool Key(Window window, int key, std::uint8_t modifiers = ui::kModifierNone) {
    const bool taken = site_.ui().PressKey(window, key, modifiers);
    site_.Run();
    return taken;
  }
  // Looks the window up afresh on each call and yields 0 when no reader is open, so tests use it
  // both to find the reader and to prove that it has closed.
  Window Reader() { return site_.ui().FindWindow("MailRead"); }
  // Call this only while a reader is open, because the control found is dereferenced directly.
  std::string ReaderText() { return site_.ui().Control(Reader(), kText)->text; }
  Window List() { return ui::GetControl(site_.MailListWindow(), 0); }

  LinkedSite site_;
};

TEST_F(ReadWindowTest, AReplyFillsTheComposerFromTheMessage) {
  Press(site_.MailListWindow(), kRead);
  ASSERT_NE(Reader(), 0u);
  ASSERT_TRUE(Press(Reader(), kReply));
  const Window composer = site_.ui().FindWindow("MailCompose");
  ASSERT_NE(composer, 0u);
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kTo)), "Ann Lee <ann@example.org>");
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kSubject)), "Re: Lunch");
  // The delivered body is "At noon?\n\nAnn\n". Text lines gain "> ", the blank line becomes a bare
  // ">" with no trailing space, and line ends become CR LF. The opening line takes the date as
  // written ("Mon") and the sender's name without the address.
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kText)),
            "On Mon, Ann Lee wrote:\r\n> At noon?\r\n>\r\n> Ann\r\n");

  // A second reply fills the same composer; "RE: plans" keeps its prefix.
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));
  site_.Run();
  ASSERT_TRUE(Press(Reader(), kReply));
  EXPECT_EQ(site_.ui().MdiChildren(site_.mdiClient()).size(), 4u) << "one composer only";
  // Read through the handle kept from the first reply, which shows that the same window was
  // refilled.
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kSubject)), "RE: plans");
}

TEST_F(ReadWindowTest, TheViewChosenLastsTheSession) {
  Press(site_.MailListWindow(), kRead);
  EXPECT_NE(ReaderText().find("Date: Mon"), std::string::npos);
  EXPECT_NE(ReaderText().find("=========="), std::string::npos) << "the partial view's rules";
  // The choice has to be queued before the right click, since the menu takes its answer from the
  // queue when it pops up.
  site_.ui().QueuePopupChoice(kToggle);
  ASSERT_TRUE(site_.ui().RightClick(Reader(), {50, 20}));
  site_.Run();
  EXPECT_EQ(ReaderText().find("=========="), std::string::npos) << "the full view";
  Press(Reader(), kClose);
  // The old reader must be gone first; otherwise the last check would only show that an open
  // window kept its view, not that a new one takes it over.
  ASSERT_EQ(Reader(), 0u);
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));
  Press(site_.MailListWindow(), kRead);
  // rfind with position 0 is a "starts with" test: the full view opens directly with the mail's
  // first header line.
  EXPECT_EQ(ReaderText().rfind("From: bob@example.org", 0), 0u) << "still the full view";
}

TEST_F(ReadWindowTest, TheReadersShortcutsStepReplyAndDeleteAndTheMenuShowsThem) {
  Press(site_.MailListWindow(), kRead);
  // The keys go to the text control, not to the reader's frame. The handle serves for the whole
  // test because stepping between mails reuses the window.
  const Window text = ui::GetControl(Reader(), kText);
  EXPECT_TRUE(Key(text, ui::kKeyPageDown, ui::kModifierCtrl));
  EXPECT_NE(ReaderText().find("ok"), std::string::npos) << "the next message";
  EXPECT_EQ(site_.ui().Info(Reader())->title, "Internet e-mail: 2 of 2");
  EXPECT_TRUE(Key(text, ui::kKeyPageUp, ui::kModifierCtrl));
  EXPECT_NE(ReaderText().find("At noon?"), std::string::npos) << "back to the first";
  EXPECT_TRUE(Key(text, ui::kKeyDelete));
  // Deleting only marks the mail: its row stays in the list with "D" in the first column, and the
  // reader remains open for the reply that follows.
  EXPECT_EQ(ui::ListGetText(List(), 0).substr(0, 1), "D");
  EXPECT_TRUE(Key(text, 'R', ui::kModifierCtrl));
  EXPECT_NE(site_.ui().FindWindow("MailCompose"), 0u);

  // No choice is queued this time; the menu is opened just so that its items are recorded for the
  // checks below.
  site_.ui().RightClick(Reader(), {50, 20});
  const auto& items = site_.ui().Popups().back().items;
  ASSERT_EQ(items.size(), 8u);
  // In a menu text the "&" marks the access key and the tab sets off the shortcut, so an item
  // without a tab shows no shortcut.
  EXPECT_EQ(items[0].second, "Read &previous mail\tCtrl+PgUp");
  EXPECT_EQ(items[2].second, "&Reply to current mail\tCtrl+R");
  EXPECT_EQ(items[3].second, "&Delete current mail\tDel");
  EXPECT_EQ(items[5].second, "&Toggle Full/Partial headers") << "no shortcut";
}

TEST_F(ReadWindowTest, ButtonsCarryTheirCaptionsAsTooltips) {
  Press(site_.MailListWindow(), kRead);
  // The tooltip is the menu caption without "&", with the shortcut in parentheses instead of after
  // a tab.
  EXPECT_EQ(site_.ui().Control(Reader(), kReply)->toolTip, "Reply to current mail (Ctrl+R)");
  EXPECT_EQ(site_.ui().Control(Reader(), kClose)->toolTip, "Close this window");
  EXPECT_EQ(site_.ui().Control(site_.MailListWindow(), kRead)->toolTip, "Read current mail");
  EXPECT_EQ(site_.ui().Control(site_.OptionWindow(), kOpenFolder)->toolTip, "Open mail folder");
}

TEST_F(ReadWindowTest, InTheFolderListEnterReadsAndDeleteMarks) {
  // The second row is selected so that finding "ok", Bob's body, proves Enter opens the selected
  // mail and not simply the first.
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));
  EXPECT_TRUE(Key(List(), ui::kKeyEnter));
  ASSERT_NE(Reader(), 0u);
  EXPECT_NE(ReaderText().find("ok"), std::string::npos);
  Press(Reader(), kClose);
  ASSERT_TRUE(site_.ui().SelectLine(List(), 0));
  EXPECT_TRUE(Key(List(), ui::kKeyDelete));
  EXPECT_EQ(ui::ListGetText(List(), 0).substr(0, 1), "D");
  EXPECT_EQ(Reader(), 0u) << "marking opens nothing";
}

// The reader of today's mail: a site whose caller got kMultipart.
class DecodedReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.server().WriteRegister(100);
    site_.server().Deliver(42, "AAAA0001", kMultipart, "Anna  Report");
    site_.server().Deliver(42, "AAAA0002", "From: bob@example.org\nSubject: plain\n\nno files\n",
                           "Bob  plain");
  }
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }
  // Kept out of SetUp so that a test can write the profile before the terminal starts, as the
  // DecodedView=No test does.
  void OpenFirst() {
    site_.Open();
    ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
    site_.Run();
    ASSERT_TRUE(site_.ui().PressButton(site_.MailListWindow(), kRead));
    site_.Run();
    ASSERT_NE(Reader(), 0u);
  }
  // Works on the mail the reader shows at that moment. Any dialog script or file answer must be
  // registered before this call, because the dialog runs within it.
  void Detach() {
    site_.ui().QueuePopupChoice(kDetach);
    ASSERT_TRUE(site_.ui().RightClick(Reader(), {50, 20}));
    site_.Run();
  }
  Window Reader() { return site_.ui().FindWindow("MailRead"); }
  std::string ReaderText() { return site_.ui().Control(Reader(), kText)->text; }
  std::string Profile() { return site_.server().ProfileDir() + "/exzeb.ini"; }

  LinkedSite site_;
  testing::TempDir folder_;
};

// Drops every CR, turning "a\r\nb" into "a\nb", so the window's CR LF text can be compared with
// the LF output of zebshow.
std::string WithLf(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

TEST_F(DecodedReaderTest, TheReaderShowsTheDecodedViewThatZebshowPrints) {
  OpenFirst();
  const std::string text = ReaderText();
  // These bytes are the UTF-8 that the subject's encoded word spells as =D0=9E=D1=82 and so on;
  // the window receives them decoded.
  EXPECT_NE(text.find("Subject: \xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\xD0\x92\xD0\xBE\xD1\x82 \xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.\r\n"),
            std::string::npos)
      << "the plain alternative, decoded";
  // Neither the other alternative, nor the boundary lines, nor the attachment's base64 may leak
  // into the decoded view.
  EXPECT_EQ(text.find("HTML alternative"), std::string::npos);
  EXPECT_EQ(text.find("--outer"), std::string::npos);
  EXPECT_EQ(text.find("JVBERi0"), std::string::npos);
  EXPECT_NE(text.find("report.pdf"), std::string::npos) << "the attachment list";

  const testing::CommandResult shown =
      testing::RunCommand(ZEB_SHOW_PROGRAM, {site_.LocalMessage("AAAA0001")});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(WithLf(text), shown.out) << "the window and zebshow show the same text";
}

TEST_F(DecodedReaderTest, DetachSavesEveryAttachmentIntoTheFolderChosen) {
  OpenFirst();
  // Filled inside the dialog script and checked after Detach(), so it must outlive the script that
  // captures it by reference.
  std::vector<std::string> lines;
  // Answers the folder chooser that kBrowse opens in the script below.
  site_.ui().QueueFileAnswer(folder_.path());
  site_.ui().ExpectDialog(kDetachDialog, [&](ui::RunningDialog& dialog) {
    const Window list = ui::GetControl(dialog.handle(), kDetachList);
    for (int i = 0; i < ui::ListCount(list); ++i) lines.push_back(ui::ListGetText(list, i));
    EXPECT_TRUE(dialog.Press(kBrowse));
    EXPECT_EQ(dialog.Text(kDetachFolder), folder_.path());
    EXPECT_TRUE(dialog.Press(kSaveAll));
    EXPECT_TRUE(dialog.ended()) << "Save all closes the dialog";
  });
  Detach();
  ASSERT_EQ(lines.size(), 2u);
  // The size is that of the decoded file: 24 base64 characters with one "=" give 17 bytes, 9 for
  // "%PDF-1.4\n" and 8 for "% a pdf\n".
  EXPECT_EQ(lines[0], "1  report.pdf  (application/pdf, 17 bytes)");
  // The name comes from the percent-encoded filename* parameter, where %D1%84 becomes the bytes D1
  // 84.
  EXPECT_TRUE(lines[1].starts_with("2  \xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.png  (image/png"))
      << lines[1];
  EXPECT_EQ(testing::ReadText(folder_ / "report.pdf"), "%PDF-1.4\n% a pdf\n");
  // These 8 bytes contain both a CR LF and a lone LF, so any line-end conversion while saving
  // would show here.
  EXPECT_EQ(testing::ReadText(folder_ / "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.png"),
            "\x89PNG\r\n\x1A\n");
  ASSERT_FALSE(site_.ui().MessageBoxes().empty());
  EXPECT_EQ(site_.ui().MessageBoxes().back().text,
            "Saved in " + folder_.path() + ":\n\nreport.pdf\n\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.png");

  // The folder is remembered; a second save of one file never replaces
  // the first.
  site_.ui().ExpectDialog(kDetachDialog, [&](ui::RunningDialog& dialog) {
    EXPECT_EQ(dialog.Text(kDetachFolder), folder_.path());
    EXPECT_TRUE(dialog.DoubleClick(kDetachList, 0));
    EXPECT_FALSE(dialog.ended()) << "the dialog stays for the next file";
    EXPECT_TRUE(dialog.Press(kDialogClose));
  });
  Detach();
  // report.pdf from the first save is still in the folder, so the double-clicked copy gets a
  // numbered name.
  EXPECT_EQ(testing::ReadText(folder_ / "report (2).pdf"), "%PDF-1.4\n% a pdf\n");
  EXPECT_NE(testing::ReadText(Profile()).find("DetachFolder=" + folder_.path()), std::string::npos);
  EXPECT_EQ(site_.ui().FileDialogs().size(), 1u) << "one folder chooser, no Save As per part";
}

TEST_F(DecodedReaderTest, AMailWithoutAttachmentsSaysSoAndOpensNoDialog) {
  OpenFirst();
  // Moves the open reader on to Bob's plain mail, which has no parts to detach.
  ASSERT_TRUE(site_.ui().SelectLine(ui::GetControl(site_.MailListWindow(), 0), 1));
  site_.Run();
  Detach();
  ASSERT_FALSE(site_.ui().MessageBoxes().empty());
  EXPECT_EQ(site_.ui().MessageBoxes().back().text, "This mail has no attached files.");
  EXPECT_TRUE(site_.ui().Dialogs().empty());
}

TEST_F(DecodedReaderTest, DecodedViewNoGivesBackTheLiteralReader) {
  // Must come before OpenFirst(), which starts the terminal that is to find the setting.
  testing::WriteText(Profile(), "[ZEB]\nDecodedView=No\n");
  OpenFirst();
  const std::string text = ReaderText();
  EXPECT_NE(text.find("Subject: =?utf-8?q?=D0=9E=D1=82=D1=87=D1=91=D1=82?=\r\n"), std::string::npos)
      << "the header line as it stands";
  EXPECT_NE(text.find("--outer\r\n"), std::string::npos) << "the body as it stands";

  ASSERT_TRUE(site_.ui().PressButton(Reader(), kReply));
  site_.Run();
  const Window composer = site_.ui().FindWindow("MailCompose");
  ASSERT_NE(composer, 0u);
  // The quote begins with the raw body's first line, the boundary. Unlike the reply in the decoded
  // view, it has no "On ... wrote:" line and no space after ">".
  EXPECT_TRUE(ui::GetText(ui::GetControl(composer, kText)).starts_with(">--outer\r\n"));

  // Detach offers the octet-stream parts only, each in its own Save As.
  Detach();
  // The mail's attachments are application/pdf and image/png, so neither the detach dialog nor a
  // Save As appears.
  EXPECT_TRUE(site_.ui().Dialogs().empty());
  EXPECT_TRUE(site_.ui().FileDialogs().empty()) << "no application/octet-stream part";
}

}  // namespace
}  // namespace zeb
