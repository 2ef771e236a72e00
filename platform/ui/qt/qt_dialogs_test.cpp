// The Qt backend's dialogs, message boxes, file dialogs and popup menus,
// each answered from within its nested event loop as a person would answer
// it: a dialog laid out in pixels from its template's dialog units and ended
// by a press, Escape and Enter, a list line double-clicked, a message box
// dismissed, a file chosen, a popup item picked, a folder chosen.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/qt/qt_dialog_units.h"
#include "platform/ui/qt/qt_test_support.h"

#include "tests/support/test_support.h"

namespace zeb::ui::qt::toys {
namespace {

// --- Dialog units ---------------------------------------------------------------------

TEST(DialogUnits, ScaleRoundsHalfAwayFromZero) {
  // Each pixels value is units * base / divisor rounded half away from zero: 1 x 6 / 4 is 1.5 and
  // gives 2, and 12 x 13 / 8 is 19.5 and gives 20. The negative rows fix the direction of
  // rounding: -1 x 6 / 4 must be -2, where adding half the divisor and truncating, (-6 + 2) / 4,
  // would give -1.
  struct Case {
    int units, base, divisor, pixels;
  };
  const Case cases[] = {
      {0, 6, 4, 0},    {4, 6, 4, 6},   {1, 6, 4, 2},   {3, 5, 4, 4},   {2, 5, 4, 3},
      {12, 13, 8, 20}, {8, 13, 8, 13}, {-1, 6, 4, -2}, {-3, 5, 4, -4}, {160, 7, 4, 280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.units << " x " << c.base << " / " << c.divisor);
    EXPECT_EQ(ScaleUnits(c.units, c.base, c.divisor), c.pixels);
  }
}

TEST(DialogUnits, BaseUnitsComeFromTheFiftyTwoLetters) {
  // The named family need not be installed, since DialogFont may fall back on the sans-serif font.
  // So only the point size is compared with a fixed number, and the metrics are taken from the
  // font actually returned.
  const QFont font = DialogFont("MS Sans Serif", 8);
  EXPECT_EQ(font.pointSize(), 8);
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const DialogBaseUnits base = BaseUnitsOf(font);
  // letters / 26 is twice the mean advance of the 52 letters, and adding 1 before halving rounds
  // it. A total of 338 gives 13, then 14 / 2 = 7 for a mean of 6.5.
  EXPECT_EQ(base.x, (letters / 26 + 1) / 2);
  EXPECT_EQ(base.y, metrics.height());
  // A base of zero would collapse every converted width to nothing.
  EXPECT_GT(base.x, 0);
}

// --- Modal dialogs ----------------------------------------------------------------------

using DialogTest = QtUiTest;

// Finds the button by its exact label, searching nested children too, and gives null when no
// button bears it.
QPushButton* ButtonOf(QWidget* dialog, const char* text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == QLatin1String(text)) return button;
  }
  return nullptr;
}

TEST_F(DialogTest, ADialogIsLaidOutFromDialogUnitsAndEndedByAPress) {
  const Window owner = OpenToy();
  const DialogBaseUnits base = BaseUnitsOf(DialogFont("MS Sans Serif", 8));
  QRect nameField;
  QSize clientSize;
  QString caption;
  // DialogBox blocks until the dialog ends, so the answer must be set up before the call. It runs
  // inside the nested loop, while the captured locals are still alive.
  WhenModal([&](QWidget* dialog) {
    // The values are copied out here because DialogBox deletes the dialog before it returns.
    caption = dialog->windowTitle();
    clientSize = dialog->size();
    nameField = dialog->findChild<QLineEdit*>()->geometry();
    QTest::mouseClick(ButtonOf(dialog, "OK"), Qt::LeftButton);
  });
  // The 55 is handed through as the param of InitDialog, checked below in the log.
  const std::intptr_t result = DialogBox(kResources, kDialog, owner, &ToyDialogProc, 55);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(caption, QStringLiteral("Address"));
  // The template is 165 x 60 units. With a base of 6 x 13 pixels that would be 247.5 x 97.5,
  // rounded to 248 x 98.
  EXPECT_EQ(clientSize, QSize(ScaleUnits(165, base.x, 4), ScaleUnits(60, base.y, 8)));
  // The name field: x 40, y 4, 80 x 12 units.
  EXPECT_EQ(nameField, QRect(ScaleUnits(40, base.x, 4), ScaleUnits(4, base.y, 8),
                             ScaleUnits(80, base.x, 4), ScaleUnits(12, base.y, 8)));
  std::vector<Message> messages;
  // DialogBox does not give out the dialog's handle, so its messages are picked out as those that
  // did not go to the owner.
  for (const Seen& seen : g_log) {
    if (seen.window != owner) messages.push_back(seen.message);
  }
  // Stops here when too little was logged, because front() and back() need a vector that is not
  // empty.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front().kind, MessageKind::InitDialog);
  EXPECT_EQ(messages.front().param, 55);
  EXPECT_EQ(messages.back().kind, MessageKind::Command);
  EXPECT_EQ(messages.back().id, kOk);
  // A modal widget left behind would go on blocking input to the owner.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// DialogKey turns Escape into a Command with the cancel id, and Enter into one with the id of the
// template's default push button. The result shows which of the two the procedure received.
TEST_F(DialogTest, EscapeIsCancelAndEnterTheDefaultButton) {
  struct Case {
    Qt::Key key;
    std::intptr_t result;
  };
  // Qt tells the main Return key from the keypad's Enter, and both must press the default button.
  const Case cases[] = {{Qt::Key_Escape, kCancel}, {Qt::Key_Return, kOk}, {Qt::Key_Enter, kOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    WhenModal([key = c.key](QWidget* dialog) {
      QLineEdit* field = dialog->findChild<QLineEdit*>();
      // The key goes to the edit field, not to a button, so it works only if it gets from the
      // field to the dialog.
      field->setFocus();
      QTest::keyClick(field, key);
    });
    // Owner 0 names no window, so DialogParent falls back on the window that holds the MDI area.
    EXPECT_EQ(DialogBox(kResources, kDialog, 0, &ToyDialogProc, 0), c.result);
  }
}

TEST_F(DialogTest, ItemsAreControlsOfTheDialog) {
  Window seen = 0;
  g_hook = [&seen](Window dialog, const Message& message) -> std::optional<std::intptr_t> {
    if (message.kind == MessageKind::InitDialog) {
      // The handle is kept for the checks after DialogBox has returned, when it is looked up in
      // the log and must no longer be a window.
      seen = dialog;
      // The field can be filled already, because BuildDialog creates the items before DialogBox
      // sends InitDialog.
      SetText(GetControl(dialog, kNameField), "Ann");
      return 1;
    }
    if (message.kind == MessageKind::Command && message.id == kCheck) {
      // The result carries the length of the field's text: "Ann" with "ie" typed after it has 5
      // characters, giving 105. Had the typing replaced the text, it would be 102.
      EndDialog(dialog,
                100 + static_cast<std::intptr_t>(GetText(GetControl(dialog, kNameField)).size()));
      return 1;
    }
    return std::nullopt;
  };
  WhenModal([](QWidget* dialog) {
    QLineEdit* field = dialog->findChild<QLineEdit*>();
    EXPECT_EQ(field->text(), QStringLiteral("Ann"));
    field->setFocus();
    QTest::keyClicks(field, "ie");
    QTest::mouseClick(ButtonOf(dialog, "Check"), Qt::LeftButton);
  });
  EXPECT_EQ(DialogBox(kResources, kDialog, 0, &ToyDialogProc, 0), 105);
  // DialogBox forgets the dialog and its controls before it returns, so the handle is dead
  // although its messages are still in the log.
  EXPECT_FALSE(IsWindow(seen));
  bool sawEditChange = false;
  for (const Message& message : MessagesOf(seen, MessageKind::Command)) {
    // One report of a change is enough; how many the field sends is not tested.
    sawEditChange |= message.id == kNameField && message.notification == kEditChange;
  }
  EXPECT_TRUE(sawEditChange);
}

TEST_F(DialogTest, EndedDuringInitDialogItNeverShows) {
  g_hook = [](Window dialog, const Message& message) -> std::optional<std::intptr_t> {
    // EndDialog marks the entry as ended before exec has been called. DialogBox sees the mark
    // after InitDialog, skips exec and still returns the 9. No answer is set up here, since no
    // dialog should come up.
    if (message.kind == MessageKind::InitDialog) EndDialog(dialog, 9);
    return std::nullopt;
  };
  EXPECT_EQ(DialogBox(kResources, kDialog, 0, &ToyDialogProc, 0), 9);
  // An id with no template gives -1 before any dialog is built, so the procedure is not called.
  EXPECT_EQ(DialogBox(kResources, 999, 0, &ToyDialogProc, 0), -1);
}

TEST_F(DialogTest, TheCloseBoxSendsCloseOnly) {
  bool closed = false;
  g_hook = [&closed](Window dialog, const Message& message) -> std::optional<std::intptr_t> {
    if (message.kind == MessageKind::Close) {
      closed = true;
      // Closing only asks: the dialog ends because the procedure calls EndDialog, and it is this 4
      // that DialogBox must return.
      EndDialog(dialog, 4);
      return 1;
    }
    return std::nullopt;
  };
  WhenModal([](QWidget* dialog) { dialog->close(); });
  EXPECT_EQ(DialogBox(kResources, kDialog, 0, &ToyDialogProc, 0), 4);
  EXPECT_TRUE(closed);
}

// Fills its list unsorted; ends with 100 + the line chosen on a double click.
std::intptr_t ChooserProc(Window dialog, const Message* message) {
  // Logged before anything is decided, so the messages the procedure does not handle are on record
  // too.
  g_log.push_back({dialog, *message});
  const Window list = GetControl(dialog, kChoiceList);
  if (message->kind == MessageKind::InitDialog) {
    // The lines go in out of order to show that the list sorts them. They end up as Alpha, beta,
    // zeta, and row numbers elsewhere count in that order.
    for (const char* line : {"zeta", "Alpha", "beta"}) ListAdd(list, line);
    ListAdd(GetControl(dialog, kQuietList), "quiet");
    return 1;
  }
  if (message->kind == MessageKind::Command && message->id == kChoiceList &&
      message->notification == kListDoubleClick) {
    // The selection is a row of the sorted list, so a double click on "zeta", row 2, ends the
    // dialog with 102.
    EndDialog(dialog, 100 + ListGetSelection(list));
  }
  return message->kind == MessageKind::Command ? 1 : 0;
}

// Clicks the line's middle, twice for a double click (as Qt delivers one).
void ClickLine(QListWidget* list, int row, bool twice = false) {
  // visualItemRect is in the coordinates of the viewport, so the mouse events must go to the
  // viewport and not to the list itself.
  const QPoint at = list->visualItemRect(list->item(row)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  if (twice) {
    // The click above was the first press and release. The double-click event stands in for the
    // second press, which is why a release of its own follows.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  }
}

TEST_F(DialogTest, AListInADialogReportsToTheDialogProcedure) {
  Window seen = 0;
  QStringList lines;
  QWidget* focused = nullptr;
  QListWidget* choices = nullptr;
  WhenModal([&](QWidget* dialog) {
    seen = ui_->WindowOf(dialog);
    choices = qobject_cast<QListWidget*>(Widget(GetControl(seen, kChoiceList)));
    auto* quiet = qobject_cast<QListWidget*>(Widget(GetControl(seen, kQuietList)));
    ASSERT_NE(choices, nullptr);
    ASSERT_NE(quiet, nullptr);
    dialog->activateWindow();  // as the window manager does (offscreen, nobody does)
    // Activation takes effect through events, so the test waits for it. Until the dialog is the
    // active window, its item does not have the keyboard focus.
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }));
    focused = Widget(GetFocus());
    for (int i = 0; i < choices->count(); ++i) lines += choices->item(i)->text();
    ClickLine(quiet, 0);  // reports nothing
    ClickLine(choices, 1);
    ClickLine(choices, 2, /*twice=*/true);
  });
  EXPECT_EQ(DialogBox(kResources, kChooserDialog, OpenToy(), &ChooserProc, 0), 102);
  EXPECT_EQ(lines, (QStringList{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(focused, choices);  // its first TABSTOP item, though an edit field comes first
  std::vector<int> notes;
  for (const Message& command : MessagesOf(seen, MessageKind::Command)) {
    // The click on the quiet list must leave no trace: each Command logged comes from the choice
    // list.
    EXPECT_EQ(command.id, kChoiceList);
    notes.push_back(command.notification);
  }
  // Row 1 is clicked, then row 2 twice. Each first click moves the selection and reports it; the
  // second click on row 2 changes no selection and reports only the double click.
  EXPECT_EQ(notes, (std::vector<int>{kListSelectionChange, kListSelectionChange, kListDoubleClick}))
      << DescribeLog(seen);
}

TEST_F(DialogTest, AModalDialogOpensWithTheFocusOnItsFirstTabStopElseItsFirstField) {
  struct Case {
    int templateId;
    int focused;  // the item's id
  };
  // One template for each half of the rule in FirstFocusItem: a TABSTOP item, and the fall back to
  // the first field.
  const Case cases[] = {{kDialog, kNameField}, {kNoteDialog, kNoteField}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateId);
    Window focused = 0;
    Window expected = 0;
    WhenModal([&](QWidget* dialog) {
      dialog->activateWindow();  // as the window manager does (offscreen, nobody does)
      ASSERT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }));
      focused = GetFocus();
      // The control must be looked up while the dialog is open, because its handle is forgotten
      // when DialogBox returns.
      expected = GetControl(ui_->WindowOf(dialog), c.focused);
      QTest::mouseClick(ButtonOf(dialog, "OK"), Qt::LeftButton);
    });
    EXPECT_EQ(DialogBox(kResources, c.templateId, OpenToy(), &ToyDialogProc, 0), kOk);
    // Without this, two failed lookups would both be 0 and pass as equal below.
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(focused, expected);
  }
}

// --- Modeless dialogs -------------------------------------------------------------------

TEST_F(DialogTest, AModelessDialogLivesUntilDestroyedOrItsOwnerGoes) {
  const Window owner = OpenToy();
  // CreateDialog returns with the dialog already shown and runs no loop, so the test drives it
  // directly instead of setting up an answer.
  const Window dialog = CreateDialog(kResources, kDialog, owner, &ToyDialogProc);
  ASSERT_NE(dialog, 0u);
  EXPECT_TRUE(Widget(dialog)->isVisible());
  const std::vector<Message> init = MessagesOf(dialog, MessageKind::InitDialog);
  ASSERT_EQ(init.size(), 1u);
  // CreateDialog takes no param from its caller and sends 0.
  EXPECT_EQ(init[0].param, 0);
  const Window cancel = GetControl(dialog, kCancel);
  EXPECT_EQ(GetParent(cancel), dialog);
  QTest::mouseClick(Widget(cancel), Qt::LeftButton);
  EXPECT_EQ(MessagesOf(dialog, MessageKind::Command).back().id, kCancel);
  // EndDialog merely hides a modeless dialog, so its handle lives until DestroyWindow, which must
  // take the controls with it.
  DestroyWindow(dialog);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(IsWindow(cancel));

  const Window owned = CreateDialog(kResources, kDialog, owner, &ToyDialogProc);
  ASSERT_NE(owned, 0u);
  // This dialog is not destroyed by the test: it must go with its owner, an MDI child and so
  // closed through the client.
  MdiDestroy(client_, owner);
  EXPECT_FALSE(IsWindow(owned));
}

// --- Message boxes ------------------------------------------------------------------------

TEST_F(DialogTest, AMessageBoxShowsItsTextAndAnswersOk) {
  const Window owner = OpenToy();
  QString title;
  QString text;
  WhenModal([&](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    // The box is a local of MessageBox and is gone after the call, so its texts are copied now.
    title = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  // With the Ok style the answer is kMessageBoxOk however the box was closed.
  EXPECT_EQ(MessageBox(owner, "No mail today.", "ZEB Mail", MessageBoxStyle::Ok), 1);
  EXPECT_EQ(title, QStringLiteral("ZEB Mail"));
  EXPECT_EQ(text, QStringLiteral("No mail today."));
}

TEST_F(DialogTest, InUtf8MessageBoxesMenusAndCaptionsShowEveryScript) {
  // Set before the toy window opens, because the caption's bytes are converted under the code page
  // in force at that time.
  const ScopedCodePage utf8(CodePage::Utf8);
  // Cyrillic, Chinese and an emoji in one string. The emoji lies outside the 16-bit range, so it
  // takes four bytes in UTF-8 and two units in a QString.
  const char* const caption = "\u041F\u043E\u0447\u0442\u0430 \u4FE1 \U0001F4EC";
  const char* const text = "\u039D\u03AD\u03BF \u03BC\u03AE\u03BD\u03C5\u03BC\u03B1";
  const Window owner = OpenToy(0, caption);
  EXPECT_EQ(Frame(owner)->windowTitle(), QString::fromUtf8(caption));
  // Reading the caption back covers the other direction: the same bytes must return.
  EXPECT_EQ(GetText(owner), caption);

  QString title;
  QString shown;
  WhenModal([&](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    shown = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(MessageBox(owner, text, caption, MessageBoxStyle::Ok), 1);
  EXPECT_EQ(title, QString::fromUtf8(caption));
  EXPECT_EQ(shown, QString::fromUtf8(text));

  const Menu menu = CreatePopupMenu();
  // The ampersand marks the mnemonic and the tab sets off the shortcut text. Both must come
  // through the conversion along with the letters.
  AppendMenuItem(menu, 40, "&\u041E\u0442\u0432\u0435\u0442\u0438\u0442\u044C\tCtrl+R");
  QString item;
  WhenPopup([&item](QWidget* widget) {
    auto* popup = qobject_cast<QMenu*>(widget);
    ASSERT_NE(popup, nullptr);
    item = popup->actions()[0]->text();
    // Escape ends the popup's nested loop with nothing chosen; without it TrackPopupMenu would not
    // return.
    QTest::keyClick(widget, Qt::Key_Escape);
  });
  TrackPopupMenu(menu, owner, ClientToScreen(owner, {10, 10}));
  EXPECT_EQ(item, QString::fromUtf8("&\u041E\u0442\u0432\u0435\u0442\u0438\u0442\u044C\tCtrl+R"));
  DestroyMenu(menu);
}

// --- File dialogs ---------------------------------------------------------------------------

class FileDialogTest : public QtUiTest {
 protected:
  zeb::testing::TempDir scratch_;
  // Members are initialised in the order declared, so scratch_ must stay above dir_, which reads
  // its path.
  std::string dir_ = scratch_.path();
};

TEST_F(FileDialogTest, SaveOffersAllFilesAndHandsBackThePathChosen) {
  const std::string chosen = dir_ + "/letter.txt";
  QString title;
  QStringList filters;
  // Starts as the opposite of what is expected, so the test fails if the answer never ran.
  bool confirms = true;
  WhenModal([&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(QString::fromStdString(chosen));
    // QFileDialog makes accept() protected, so it is called through QDialog, where it is public.
    // The call is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
  });
  FileDialog request{.title = "Save Message"};
  // The buffer serves both ways: it brings in the proposed name and takes the chosen path.
  std::snprintf(request.file, sizeof(request.file), "%s", "proposed.txt");
  EXPECT_TRUE(GetSaveFileName(request));
  EXPECT_EQ(std::string(request.file), chosen);
  EXPECT_EQ(title, QStringLiteral("Save Message"));
  // The first bracket belongs to the filter's name. NameFilter changes the pattern "*.*" to "*"
  // and appends it in the second.
  EXPECT_EQ(filters, QStringList{QStringLiteral("All Files(*.*) (*)")});
  // No kFileOverwritePrompt in the flags, so the dialog must not ask before overwriting.
  EXPECT_FALSE(confirms);
}

TEST_F(FileDialogTest, OverwritePromptIsAskedForAndCancelLeavesTheNameAlone) {
  bool confirms = false;
  WhenModal([&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    // On a cancel RunFileDialog returns before CopyPath, which is why the proposed name is still
    // in the buffer.
    dialog->reject();
  });
  FileDialog request{.title = "Save", .flags = kFileOverwritePrompt};
  std::snprintf(request.file, sizeof(request.file), "%s", "keep.txt");
  EXPECT_FALSE(GetSaveFileName(request));
  EXPECT_TRUE(confirms);
  EXPECT_EQ(std::string(request.file), "keep.txt");
}

TEST_F(FileDialogTest, OpenWithMustExistChoosesAnExistingFile) {
  const std::string existing = dir_ + "/sig.txt";
  QFile file(QString::fromStdString(existing));
  // The file has to be there first, since the ExistingFile mode does not accept a missing one.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // AnyFile is also the mode an open dialog has without kFileMustExist, so the check below shows
  // that the flag took effect.
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  WhenModal([&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    mode = dialog->fileMode();
    dialog->selectFile(QString::fromStdString(existing));
    static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
  });
  FileDialog request{.title = "Open", .flags = kFileMustExist};
  EXPECT_TRUE(GetOpenFileName(request));
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
  EXPECT_EQ(std::string(request.file), existing);
}

TEST_F(FileDialogTest, APathInAnyScriptComesBackAsTheFileSystemsBytes) {
  // "Letters" in Cyrillic and Chinese, and an emoji: a name in UTF-8, as the file system has it.
  const std::string name = dir_ + "/\u041F\u0438\u0441\u044C\u043C\u0430 \u4FE1 \U0001F4EC.txt";
  std::ofstream(name) << "x";
  // The path is converted with the file system's encoding and the title with the code page. So the
  // same path must come back on both passes, while the title's bytes differ.
  for (const CodePage page : {CodePage::Windows1252, CodePage::Utf8}) {
    SCOPED_TRACE(static_cast<int>(page));
    const ScopedCodePage scoped(page);
    QString title;
    WhenModal([&](QWidget* widget) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      ASSERT_NE(dialog, nullptr);
      title = dialog->windowTitle();
      dialog->selectFile(QFile::decodeName(QByteArray::fromStdString(name)));
      static_cast<QDialog*>(dialog)->accept();
    });
    // Byte C4 is "Ä" in Windows-1252 but no complete character in UTF-8, so the title is right
    // only if it is read in the code page of the pass.
    FileDialog request{.title = page == CodePage::Utf8
                                    ? "\u041E\u0442\u043A\u0440\u044B\u0442\u044C"
                                    : "Open \xC4",
                       .flags = kFileMustExist};
    EXPECT_TRUE(GetOpenFileName(request));
    EXPECT_EQ(std::string(request.file), name);
    // Opening the path as returned shows that its bytes really name the file.
    EXPECT_TRUE(std::ifstream(request.file).good());
    EXPECT_EQ(title, page == CodePage::Utf8
                         ? QString::fromUtf8("\u041E\u0442\u043A\u0440\u044B\u0442\u044C")
                         : QString::fromUtf8("Open \u00C4"));
  }
}

// --- The folder chooser ------------------------------------------------------------------

// What the chooser showed when it came up.
struct FolderChooserSeen {
  QString title;
  // Starts at a mode other than the Directory expected, so a chooser that never came up is
  // noticed.
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QString directory;
};

// Answers the next folder chooser: accepts it on `choose` (a path), else cancels.
void AnswerFolderChooser(FolderChooserSeen* seen, std::optional<std::string> choose) {
  // The answer runs after this function has returned, so choose is copied into it. What seen
  // points to must live until the chooser has closed.
  WhenModal([seen, choose](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    seen->title = dialog->windowTitle();
    seen->mode = dialog->fileMode();
    // Read before the answer moves to another folder, so it is the folder the chooser started in.
    seen->directory = dialog->directory().absolutePath();
    if (!choose) {
      dialog->reject();
      return;
    }
    // Into the folder, as a person goes there before pressing Choose.
    dialog->setDirectory(QFile::decodeName(QByteArray::fromStdString(*choose)));
    static_cast<QDialog*>(dialog)->accept();  // as the Choose button does
  });
}

TEST_F(FileDialogTest, TheFolderChooserStartsInTheFolderGivenAndHandsBackTheOneChosen) {
  const ScopedCodePage utf8(CodePage::Utf8);
  const std::string mail = dir_ + "/\u041F\u043E\u0447\u0442\u0430";  // "Mail" in Cyrillic
  // The chooser hands back only folders that exist, so the one to be chosen is created first.
  std::filesystem::create_directory(mail);
  FolderChooserSeen seen;
  AnswerFolderChooser(&seen, mail);
  FolderDialog request{
      .title = "\u0412\u044B\u0431\u0435\u0440\u0438\u0442\u0435 \u043F\u0430\u043F\u043A\u0443"};
  std::snprintf(request.folder, sizeof request.folder, "%s", dir_.c_str());
  EXPECT_TRUE(BrowseForFolder(request));
  // The path must match without a trailing separator, which BrowseForFolder drops with cleanPath.
  EXPECT_EQ(std::string(request.folder), mail);
  EXPECT_EQ(seen.mode, QFileDialog::Directory);
  EXPECT_EQ(seen.directory, QFile::decodeName(QByteArray::fromStdString(dir_)));
  EXPECT_EQ(seen.title, QString::fromUtf8(request.title));
}

TEST_F(FileDialogTest, ACancelledFolderChooserLeavesTheFolderAlone) {
  const std::string gone = dir_ + "/gone";
  // One start folder exists and the other was never created. BrowseForFolder sets the directory
  // only when the start is a folder, so only the first can be the one shown.
  for (const std::string& start : {dir_, gone}) {
    SCOPED_TRACE(start);
    FolderChooserSeen seen;
    AnswerFolderChooser(&seen, std::nullopt);
    FolderDialog request{.title = "Folder"};
    std::snprintf(request.folder, sizeof request.folder, "%s", start.c_str());
    EXPECT_FALSE(BrowseForFolder(request));
    EXPECT_EQ(std::string(request.folder), start);
    EXPECT_EQ(seen.mode, QFileDialog::Directory);
    // A folder that is not there is not shown: the chooser starts where it would.
    EXPECT_EQ(seen.directory == QFile::decodeName(QByteArray::fromStdString(start)), start == dir_);
  }
}

// --- Popup menus ----------------------------------------------------------------------------

TEST_F(DialogTest, ThePopupItemChosenReachesTheOwner) {
  const Window owner = OpenToy();
  const Menu menu = CreatePopupMenu();
  AppendMenuItem(menu, 40, "&Reply");
  AppendMenuItem(menu, 41, "&Delete");
  WhenPopup([](QWidget* widget) {
    auto* popup = qobject_cast<QMenu*>(widget);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->actions().size(), 2);
    // The second entry is clicked at its middle, in the popup's own coordinates, so item 41 and
    // not 40 must reach the owner.
    QTest::mouseClick(popup, Qt::LeftButton, {},
                      popup->actionGeometry(popup->actions()[1]).center());
  });
  // Drops what opening the window logged, so that the commands counted below come from the menu
  // alone.
  g_log.clear();
  TrackPopupMenu(menu, owner, ClientToScreen(owner, {10, 10}));
  // The Command is sent before TrackPopupMenu returns, so the log can be read without running the
  // event loop.
  const std::vector<Message> commands = MessagesOf(owner, MessageKind::Command);
  ASSERT_EQ(commands.size(), 1u) << DescribeLog(owner);
  EXPECT_EQ(commands[0].id, 41);
  EXPECT_EQ(commands[0].notification, kNotifyNone);

  WhenPopup([](QWidget* widget) { QTest::keyClick(widget, Qt::Key_Escape); });
  TrackPopupMenu(menu, owner, ClientToScreen(owner, {10, 10}));
  // The log was not cleared in between: the one command is still the earlier pick, and the
  // cancelled popup added none.
  EXPECT_EQ(MessagesOf(owner, MessageKind::Command).size(), 1u);
  // TrackPopupMenu leaves the menu in place, which let it be shown twice; the caller has to
  // destroy it.
  DestroyMenu(menu);
}

}  // namespace
}  // namespace zeb::ui::qt::toys
