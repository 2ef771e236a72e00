// The terminal module on the Qt window layer, as a caller sees it: both real
// modules linked in one process, the option window and the mail list open in
// a QMdiArea with their button faces drawn, the folder listed. A screenshot
// of the mail list with records is written to the build's artifacts.
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/resources.h"
#include "proto/netid_record.h"
#include "resources/zebterm_resources.h"
#include "terminal/ui/address_book.h"
#include "tests/support/child_process.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

// Titles are compared whole, so a title that carries state, such as "Internet e-mail: 1 of 1",
// also checks that state. A missing window gives nullptr, which the tests treat as "it did not
// open".
QMdiSubWindow* SubWindowTitled(QMdiArea& area, const QString& title) {
  for (QMdiSubWindow* sub : area.subWindowList()) {
    if (sub->windowTitle() == title) return sub;
  }
  return nullptr;
}

// The module's bitmap buttons in a window, left to right.
std::vector<QPushButton*> Buttons(QWidget* window) {
  // findChildren searches the whole widget tree and promises nothing about screen order, so the
  // buttons are sorted by x. The tests pick buttons by index into this order: in the option window
  // 0 opens the folder, 2 the signature editor and 3 the address book. A button added or moved in
  // a window shifts these indexes.
  std::vector<QPushButton*> buttons;
  for (QPushButton* b : window->findChildren<QPushButton*>()) buttons.push_back(b);
  std::sort(buttons.begin(), buttons.end(),
            [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  return buttons;
}

// One pass of processEvents may leave work that its own handlers have just posted, such as a
// layout or paint request after a show. Five passes let short chains of this kind run out, and the
// bound keeps a widget that posts without end from hanging the test.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The button shows its face: its pixels are those of the bitmap.
void ExpectFace(QPushButton* button, int bitmapId) {
  // The bitmap is palette based: each pixel is an index into the palette, stored row by row
  // without padding, so in a face 24 wide the pixel at x 3, y 1 is entry 27. The grabbed image is
  // compared from its top left corner over the size of the face only.
  const ui::Picture* face = ui::FindBitmap(terminal::kResources, bitmapId);
  ASSERT_NE(face, nullptr);
  const QImage shown = button->grab().toImage();
  int same = 0;
  for (int y = 0; y < face->height; ++y) {
    for (int x = 0; x < face->width; ++x) {
      const std::uint32_t rgb = face->palette[face->pixels[y * face->width + x]];
      // QImage::pixel returns the alpha in the top byte, which the palette entries do not have, so
      // it is masked off. Matches are counted so that a wrong face gives one failure with a total,
      // not one for each pixel.
      same += (shown.pixel(x, y) & 0xFFFFFF) == rgb ? 1 : 0;
    }
  }
  EXPECT_EQ(same, face->width * face->height) << "bitmap " << bitmapId;
}

// Each test gets its own area, window layer and site, so no mail or window carries over from one
// test to the next. A test first puts its mail or files in place, then opens the session, and
// after each click that needs the server calls Run on the site and then Settle before it looks at
// the widgets.
class TerminalQtTest : public ::testing::Test {
 protected:
  // The initialisers depend on the member order: the window layer takes the address of the area,
  // and the site takes the MDI client of the window layer.
  TerminalQtTest() : ui_(&area_), site_(42, ui_.MdiClient()) {
    area_.resize(900, 600);
    area_.show();
    site_.server().WriteRegister(100);
  }

  // The opening exchange, then "Open mail folder": the mail list's window.
  QMdiSubWindow* OpenMailList() {
    // Mail has to be delivered before this call if the list is to show it. The result is nullptr
    // when either window fails to appear, so callers assert on it before they use it.
    site_.Open();
    Settle();
    QMdiSubWindow* option = SubWindowTitled(area_, "ZEB Mail");
    if (option == nullptr) return nullptr;
    Buttons(option->widget())[0]->click();
    site_.Run();
    Settle();
    return SubWindowTitled(area_, "Internet E-Mail Folder");
  }

  // Members are built from top to bottom and destroyed in reverse, so the site goes first and the
  // area, which the other two build on, goes last. Reordering these lines would break both ends.
  QMdiArea area_;
  ui::QtUi ui_;
  testing::LinkedSite site_;
};

// Checks the first and the last button face in both windows, where a shift in the order or the
// number of buttons would show, and then one line in the list for each delivered message.
TEST_F(TerminalQtTest, OptionWindowAndMailListOpenWithTheirFaces) {
  const char* mail[] = {
      "From: Ann Lee <ann@example.org>\nSubject: Lunch on Friday\n\nAt noon?\n",
      "From: Bob Stone <bob@example.org>\nSubject: Minutes of the sysop meeting\n\nAttached.\n",
      "From: postmaster@example.net\nSubject: Delivery report\n\nAll delivered.\n",
  };
  for (const char* message : mail) ASSERT_EQ(site_.server().DeliverMail("zeb00042", message), 0);
  site_.Open();
  Settle();

  QMdiSubWindow* option = SubWindowTitled(area_, "ZEB Mail");
  ASSERT_NE(option, nullptr);
  // The count is asserted before the faces are checked, so that indexes 0 and 4 exist. Bitmap 13
  // is expected on the last button here and again on the last one of the mail list.
  const std::vector<QPushButton*> optionButtons = Buttons(option->widget());
  ASSERT_EQ(optionButtons.size(), 5u);
  ExpectFace(optionButtons[0], 42);
  ExpectFace(optionButtons[4], 13);

  optionButtons[0]->click();  // "Open mail folder"
  site_.Run();
  Settle();
  QMdiSubWindow* list = SubWindowTitled(area_, "Internet E-Mail Folder");
  ASSERT_NE(list, nullptr);
  const std::vector<QPushButton*> listButtons = Buttons(list->widget());
  ASSERT_EQ(listButtons.size(), 7u);
  ExpectFace(listButtons[0], 1);
  ExpectFace(listButtons[6], 13);
  auto* lines = list->widget()->findChild<QListWidget*>();
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->count(), 3);
  // A list line begins with the status letter of its message; these are unread and must start with
  // N.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(lines->item(i)->text().startsWith('N'));

  // The list is maximized so that it fills the area, since the screenshot is taken of the whole
  // area and not of the list alone.
  list->showMaximized();
  Settle();
  // Saving an image does not create directories, so the folder is made first. The call does
  // nothing when the folder is already there.
  std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);
  const QString shot = QString(ZEB_TEST_ARTIFACTS) + "/mail_list.png";
  EXPECT_TRUE(area_.grab().save(shot));
}

// Mail as the Internet writes it: messages made by Python's email package,
// their names and subjects in RFC 2047 words or in raw UTF-8 (SMTPUTF8),
// delivered by the real zebdeliver; the mail list shows each as written, in
// any script (the summary stored in Windows-1252 where that set holds it,
// else in UTF-8).
constexpr char kMakeMessage[] = R"(
import email.headerregistry, email.message, email.policy, sys
name, address, subject, raw = sys.argv[1:5]
message = email.message.EmailMessage()
message['From'] = email.headerregistry.Address(display_name=name, addr_spec=address)
message['To'] = 'zeb00042@mybbs.example'
message['Subject'] = subject
message.set_content('Hello\n')
policy = email.policy.SMTPUTF8 if raw == 'raw' else email.policy.SMTP
sys.stdout.buffer.write(message.as_bytes(policy=policy.clone(linesep='\n')))
)";

// Compares whole list lines, so the status letter, the single space after it and the two spaces
// between name and subject are checked along with the characters.
TEST_F(TerminalQtTest, MailFromAnywhereReadsRightInTheList) {
  struct Case {
    const char* name;
    const char* address;
    const char* subject;
    const char* form;  // "encoded" (RFC 2047) or "raw" (UTF-8)
    const char* line;  // the list line, UTF-8
  };
  // The first two cases fit into Windows-1252, including the curly quotes, the dash and the euro
  // sign. The third does not, because of the Polish L with stroke and the Chinese characters, so
  // it takes the UTF-8 way. Both header forms occur among the cases.
  const Case cases[] = {
      {"J\u00F6rg M\u00FCller", "jm@example.de",
       "Gr\u00FC\u00DF"
       "e aus K\u00F6ln",
       "encoded",
       "N J\u00F6rg M\u00FCller  Gr\u00FC\u00DF"
       "e aus K\u00F6ln"},
      {"Zo\u00EB Dupr\u00E9", "zoe@example.fr", "Caf\u00E9 \u201Cau lait\u201D \u2013 \u20AC5",
       "raw", "N Zo\u00EB Dupr\u00E9  Caf\u00E9 \u201Cau lait\u201D \u2013 \u20AC5"},
      {"\u0141ukasz", "lk@example.pl", "Na\u00EFve \u2026 \u4F60\u597D", "encoded",
       "N \u0141ukasz  Na\u00EFve \u2026 \u4F60\u597D"},
  };
  for (const Case& c : cases) {
    // With -c, Python puts the arguments after the script into sys.argv from index 1, which is
    // where the script reads its four values. Only the form "raw" selects the SMTPUTF8 policy; any
    // other word gives encoded headers.
    const testing::CommandResult made = testing::RunCommand(
        "/usr/bin/python3", {"-c", kMakeMessage, c.name, c.address, c.subject, c.form});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_EQ(site_.server().DeliverMail("zeb00042", made.out), 0) << made.out;
  }
  QMdiSubWindow* list = OpenMailList();
  ASSERT_NE(list, nullptr);
  auto* lines = list->widget()->findChild<QListWidget*>();
  ASSERT_NE(lines, nullptr);
  // The counts must agree before the loop, because the list's row number is used as an index into
  // the cases. This also relies on the list keeping the order of delivery.
  ASSERT_EQ(lines->count(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < lines->count(); ++i) {
    EXPECT_EQ(lines->item(i)->text(), QString::fromUtf8(cases[i].line)) << cases[i].name;
  }
  list->showMaximized();
  Settle();
  std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);
  EXPECT_TRUE(area_.grab().save(QString(ZEB_TEST_ARTIFACTS) + "/mail_list_charsets.png"));
}

// The reader as a caller sees it, in the partial and then the full view.
TEST_F(TerminalQtTest, TheReaderShowsAMessageInBothViews) {
  // The message carries Received and Message-ID headers so that the two views can be told apart:
  // the partial view must leave out Message-ID, and the full view must begin with Received.
  ASSERT_EQ(site_.server().DeliverMail(
                "zeb00042",
                "Received: from mail.example.org by bbs\nFrom: Ann Lee <ann@example.org>\n"
                "To: zeb00042@mybbs.example\nSubject: Lunch on Friday\n"
                "Date: Fri, 18 Dec 2026 09:30:00 +0000\nMessage-ID: <1@example.org>\n\n"
                "Hello,\n\nshall we meet at noon at the harbour cafe?\n\nAnn\n"),
            0);
  QMdiSubWindow* list = OpenMailList();
  ASSERT_NE(list, nullptr);
  Buttons(list->widget())[2]->click();  // "Read current mail"
  site_.Run();
  Settle();
  QMdiSubWindow* reader = SubWindowTitled(area_, "Internet e-mail: 1 of 1");
  ASSERT_NE(reader, nullptr);
  auto* text = reader->widget()->findChild<QPlainTextEdit*>();
  ASSERT_NE(text, nullptr);
  // The partial view opens with a rule of 42 equals signs, where the full view opens with the
  // first header line.
  EXPECT_TRUE(text->toPlainText().startsWith(QString(42, '=')));
  EXPECT_FALSE(text->toPlainText().contains("Message-ID"));
  reader->showMaximized();
  Settle();
  std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);
  EXPECT_TRUE(area_.grab().save(QString(ZEB_TEST_ARTIFACTS) + "/reader_partial.png"));

  // The command is sent straight to the reader's window. The checks below go on using the same
  // text widget, so the toggle has to refill that field and may not replace it.
  ui::SendCommand(ui_.WindowOf(reader->widget()), 318);  // "Toggle Full/Partial headers"
  Settle();
  EXPECT_TRUE(text->toPlainText().startsWith("Received: from mail.example.org"));
  EXPECT_TRUE(text->toPlainText().contains("Message-ID"));
  EXPECT_TRUE(area_.grab().save(QString(ZEB_TEST_ARTIFACTS) + "/reader_full.png"));

  // The shortcuts act in the real read-only field too.
  text->setFocus();
  // The key goes to the text field itself, so it passes through the field's own key handling
  // before it can act as a shortcut. The reader must stay open after the deletion, since the same
  // field receives the next key.
  QTest::keyClick(text, Qt::Key_Delete);
  site_.Run();
  Settle();
  auto* lines = list->widget()->findChild<QListWidget*>();
  EXPECT_TRUE(lines->item(0)->text().startsWith('D')) << "Del marked the message";
  // Only Settle follows here, without a Run of the site: the composer is expected to open with no
  // exchange with the server.
  QTest::keyClick(text, Qt::Key_R, Qt::ControlModifier);
  Settle();
  EXPECT_NE(SubWindowTitled(area_, "Internet E-Mail Composer"), nullptr) << "Ctrl+R replied";
}

// The address book with a few entries and its "Add Address" dialog, and
// the signature editor, as a caller sees them.
TEST_F(TerminalQtTest, TheAddressBookAndTheSignatureEditor) {
  // The address book file is simply the encoded records one after another, so it can be built by
  // appending the bytes of each entry. Both files are written before the session opens.
  std::vector<std::uint8_t> book;
  const terminal::AddressRecord entries[] = {{0, "Ann Lee", "ann@example.org"},
                                             {1, "Bob Stone", "bob@example.org"},
                                             {2, "Harbour Lights sysop", "sysop@harbour.example"}};
  for (const auto& entry : entries) {
    const auto bytes = terminal::EncodeAddressRecord(entry);
    book.insert(book.end(), bytes.begin(), bytes.end());
  }
  testing::WriteBytes(site_.ModuleDir() + "zeb00042.add", book);
  testing::WriteText(site_.ModuleDir() + "zeb00042.sig", "-- \r\nAnn Lee\r\nHarbour Lights BBS");
  site_.Open();
  Settle();
  // These button pointers are used again for the signature editor further down, so the option
  // window has to stay open through the whole test.
  const std::vector<QPushButton*> option = Buttons(SubWindowTitled(area_, "ZEB Mail")->widget());
  option[3]->click();  // the address book
  Settle();
  QMdiSubWindow* window = SubWindowTitled(area_, "E-Mail Address Book");
  ASSERT_NE(window, nullptr);
  auto* lines = window->widget()->findChild<QListWidget*>();
  ASSERT_EQ(lines->count(), 3);
  EXPECT_EQ(lines->item(0)->text(), "Ann Lee <ann@example.org>");
  std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);
  EXPECT_TRUE(area_.grab().save(QString(ZEB_TEST_ARTIFACTS) + "/address_book.png"));

  bool dialogShown = false;
  // The timer is armed before the click because a modal dialog can run its own event loop and hold
  // up the click until it is closed. The callback then runs inside that loop, fills in the dialog
  // and closes it. If no dialog is up when it fires, dialogShown stays false and the check after
  // the click fails.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    dialogShown = true;
    const auto fields = dialog->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2);
    fields[0]->setText("Cy Vance");
    fields[1]->setText("cy@example.net");
    // The picture is taken after the fields are filled and before "Add" is pressed, while the
    // dialog is still on the screen.
    dialog->grab().save(QString(ZEB_TEST_ARTIFACTS) + "/address_add_dialog.png");
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() == "Add") b->click();
    }
  });
  Buttons(window->widget())[0]->click();  // "Add a new address"
  Settle();
  EXPECT_TRUE(dialogShown);
  // Three entries came from the file and the dialog added one. The list already open must show it
  // without being opened again.
  EXPECT_EQ(lines->count(), 4);

  option[2]->click();  // the signature editor
  Settle();
  QMdiSubWindow* editor = SubWindowTitled(area_, "Signature Editor");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->widget()->findChild<QPlainTextEdit*>()->toPlainText().contains("Ann Lee"));
  EXPECT_TRUE(area_.grab().save(QString(ZEB_TEST_ARTIFACTS) + "/signature_editor.png"));
}

// Today's mail in the reader, as a caller sees it: messages written by
// Python's email package — a Cyrillic and Chinese text with an HTML
// alternative, an HTML-only newsletter, a message with attached files —
// read decoded, and the detach dialog listing the files. Screenshots of each
// go to the build's artifacts.
constexpr char kTodaysMail[] = R"(
import sys
from email.message import EmailMessage
from email.policy import SMTP
out = sys.argv[1]
m = EmailMessage()
m['From'] = 'Анна Ли <anna@example.ru>'
m['To'] = 'zeb00042@mybbs.example'
m['Subject'] = 'Отчёт за неделю · 本周报告'
m['Date'] = 'Tue, 05 Jan 2027 10:00:00 +0300'
m.set_content('Добрый день!\n\nОтчёт готов: все суда в порту.\n\n'
              '你好！本周的报告已经完成。\n\nАнна\n', cte='quoted-printable')
m.add_alternative('<p>Добрый день!</p>', subtype='html')
open(out + '/utf8', 'wb').write(m.as_bytes(policy=SMTP))
n = EmailMessage()
n['From'] = 'Harbour News <news@harbour.example>'
n['To'] = 'zeb00042@mybbs.example'
n['Subject'] = 'Harbour News: January'
n['Date'] = 'Mon, 04 Jan 2027 08:00:00 +0000'
n.set_content('<html><head><style>p{color:red}</style></head><body>'
              '<h1>Harbour News</h1><p>The <b>winter regatta</b> is on Saturday.'
              ' Boats gather at the <a href="https://harbour.example/map">east quay</a>.</p>'
              '<ul><li>Start: 10:00</li><li>Prizes at the club house</li></ul>'
              '<p><img src="https://tracker.example/pixel.gif" alt="logo"></p></body></html>',
              subtype='html')
open(out + '/html', 'wb').write(n.as_bytes(policy=SMTP))
f = EmailMessage()
f['From'] = 'Bob Stone <bob@example.org>'
f['To'] = 'zeb00042@mybbs.example'
f['Subject'] = 'Photos and the minutes'
f.set_content('Here are the photos and the minutes.\n')
f.add_attachment(bytes(range(256)) * 40, maintype='image', subtype='png', filename='quay.png')
f.add_attachment(b'%PDF-1.4\n' + b'x' * 5000, maintype='application', subtype='pdf',
                 filename='minutes.pdf')
f.add_attachment('Заметки\n'.encode(), maintype='text', subtype='plain', filename='заметки.txt')
open(out + '/files', 'wb').write(f.as_bytes(policy=SMTP))
)";

// The script writes three files, and they are delivered in the order utf8, html, files, so they
// become rows 0, 1 and 2 of the list. The row numbers passed to read below depend on that order.
TEST_F(TerminalQtTest, TodaysMailReadsAsWrittenAndItsFilesAreListed) {
  testing::TempDir made;
  const testing::CommandResult run =
      testing::RunCommand("/usr/bin/python3", {"-c", kTodaysMail, made.path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : {"utf8", "html", "files"}) {
    ASSERT_EQ(site_.server().DeliverMail("zeb00042", testing::ReadText(made / name)), 0) << name;
  }
  QMdiSubWindow* list = OpenMailList();
  ASSERT_NE(list, nullptr);
  auto* lines = list->widget()->findChild<QListWidget*>();
  ASSERT_EQ(lines->count(), 3);
  EXPECT_TRUE(lines->item(0)->text().contains(QString::fromUtf8("本周报告")));
  std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);

  // Selects a row, presses the read button and finds the reader by its title, which counts from 1:
  // read(0) looks for "1 of 3". It returns nullptr if that title is not found, so a reader still
  // showing another message is not mistaken for the right one.
  const auto read = [&](int line) -> QPlainTextEdit* {
    lines->setCurrentRow(line);
    Buttons(list->widget())[2]->click();  // "Read current mail"
    site_.Run();
    Settle();
    QMdiSubWindow* reader = SubWindowTitled(area_, QString("Internet e-mail: %1 of 3").arg(line + 1));
    if (reader == nullptr) return nullptr;
    reader->showMaximized();
    Settle();
    return reader->widget()->findChild<QPlainTextEdit*>();
  };
  QPlainTextEdit* text = read(0);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().contains(QString::fromUtf8("Отчёт готов: все суда в порту.")));
  EXPECT_TRUE(text->toPlainText().contains(QString::fromUtf8("你好！本周的报告已经完成。")));
  // In quoted-printable a Cyrillic capital O is written =D0=9E, so "=D0" in the text would mean
  // that the body was shown undecoded.
  EXPECT_FALSE(text->toPlainText().contains("=D0")) << "no quoted-printable left";
  EXPECT_TRUE(area_.grab().save(QString(ZEB_TEST_ARTIFACTS) + "/reader_cyrillic_cjk.png"));

  text = read(1);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().contains("winter regatta")) << text->toPlainText().toStdString();
  EXPECT_TRUE(text->toPlainText().contains("<https://harbour.example/map>")) << "the link as text";
  EXPECT_FALSE(text->toPlainText().contains("<p>")) << "no HTML tags";
  // Removing the tags alone would leave the text between the style tags behind, so the content of
  // the style element is checked separately.
  EXPECT_FALSE(text->toPlainText().contains("color:red")) << "no style sheet";
  EXPECT_TRUE(area_.grab().save(QString(ZEB_TEST_ARTIFACTS) + "/reader_html_newsletter.png"));

  text = read(2);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().contains("quay.png"));
  QStringList listed;
  // Armed before the command for the same reason as in the address book test. The item texts are
  // copied into listed while the dialog exists, because its widgets may be gone once "Close" has
  // been pressed. With no dialog, listed stays empty and the size check below fails.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    if (auto* files = dialog->findChild<QListWidget*>()) {
      for (int i = 0; i < files->count(); ++i) listed << files->item(i)->text();
    }
    dialog->grab().save(QString(ZEB_TEST_ARTIFACTS) + "/detach_dialog.png");
    area_.window()->grab().save(QString(ZEB_TEST_ARTIFACTS) + "/detach_dialog_over_reader.png");
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() == "Close") b->click();
    }
  });
  ui::SendCommand(ui_.WindowOf(text->parentWidget()), 324);  // "Detach attached file"
  Settle();
  ASSERT_EQ(listed.size(), 3) << "one dialog lists every file";
  // A line holds the number, the file name and the type, separated by two spaces. Only the start
  // is compared, so what follows the type is left open. The third entry shows that a file name
  // outside ASCII is decoded too.
  EXPECT_TRUE(listed[0].startsWith("1  quay.png  (image/png")) << listed[0].toStdString();
  EXPECT_TRUE(listed[2].startsWith(QString::fromUtf8("3  заметки.txt  (text/plain")));
}

// A message printed from the reader into a PDF file through Qt's print
// support, read back with poppler's pdftotext: its lines in order, one
// page for a short message.
TEST_F(TerminalQtTest, PrintingAMessageWritesItsLinesToThePdf) {
  std::string body;
  for (int i = 1; i <= 8; ++i) body += "paragraph line " + std::to_string(i) + "\n";
  ASSERT_EQ(site_.server().DeliverMail(
                "zeb00042", "From: Ann Lee <ann@example.org>\nSubject: Printed\n\n" + body), 0);
  site_.Open();
  Settle();
  Buttons(SubWindowTitled(area_, "ZEB Mail")->widget())[0]->click();
  site_.Run();
  Settle();
  Buttons(SubWindowTitled(area_, "Internet E-Mail Folder")->widget())[2]->click();
  site_.Run();
  Settle();
  QMdiSubWindow* reader = SubWindowTitled(area_, "Internet e-mail: 1 of 1");
  ASSERT_NE(reader, nullptr);

  std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);
  const QString pdf = QString(ZEB_TEST_ARTIFACTS) + "/printed_message.pdf";
  // A PDF left by an earlier run would satisfy the exists check below, so it is removed first.
  // Removing a file that is not there is no error.
  std::filesystem::remove(pdf.toStdString());
  // The PDF target must be set before the print button is pressed, so that the print goes to this
  // file.
  ui_.SetPrintToPdf(pdf);
  Buttons(reader->widget())[4]->click();  // "Print current mail"
  Settle();
  ASSERT_TRUE(std::filesystem::exists(pdf.toStdString()));
  // The final "-" makes pdftotext write to its standard output, where RunCommand collects the
  // text.
  const testing::CommandResult text =
      testing::RunCommand("/usr/bin/pdftotext", {"-layout", pdf.toStdString(), "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::size_t at = text.out.find("From: Ann Lee <ann@example.org>");
  ASSERT_NE(at, std::string::npos) << text.out;
  for (int i = 1; i <= 8; ++i) {
    // Each search starts where the previous line was found, so a line that is printed too early is
    // not found and the test fails. The first search starts at the From line, which ties the body
    // to a place below the header.
    const std::size_t next = text.out.find("paragraph line " + std::to_string(i), at);
    ASSERT_NE(next, std::string::npos) << "line " << i << " in order\n" << text.out;
    at = next;
  }
  const testing::CommandResult info = testing::RunCommand("/usr/bin/pdfinfo", {pdf.toStdString()});
  const std::size_t pages = info.out.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info.out;
  // "Pages:" is six characters long. std::stoi skips the blanks after it and stops at the first
  // character that is not a digit, so "Pages:     1" gives 1.
  EXPECT_EQ(std::stoi(info.out.substr(pages + 6)), 1) << info.out;
}

}  // namespace
}  // namespace zeb

// The tests need their own main because a QApplication must exist before the first widget, and the
// fixture creates a QMdiArea for each test.
int main(int argc, char** argv) {
  // Qt reads the platform name when the QApplication is constructed, so it has to be set before
  // that. The offscreen platform needs no display; a value already in the environment is kept,
  // which allows a run with visible windows.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
