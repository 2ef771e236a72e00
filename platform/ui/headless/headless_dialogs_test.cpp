// Dialogs, message boxes and file dialogs in the headless backend: modal
// dialogs built from their templates and run by the test's scripts to the
// result EndDialog gave, dialogs nobody scripted (recorded, never waited
// for), modeless dialogs driven later and closed with their owner, the
// dialog's share of the message queue, and file dialogs answered from the
// queue into the caller's fixed buffer, folder choosers from the same queue.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/headless/test_toys.h"
#include "platform/ui/ui.h"

namespace zeb::ui {
namespace {

using toys::kAddressDialog;
using toys::kCancel;
using toys::kCheck;
using toys::kChoiceList;
using toys::kChooserDialog;
using toys::kNameField;
using toys::kOk;
using toys::kProgressDialog;
using toys::kQuietList;
using toys::kRemarkField;
using toys::kResources;
using toys::MessageLog;
using Names = std::vector<std::string>;

// Passed as the init parameter, this reaches AddressProc as message->param and makes it fill in
// the name; the log then shows InitDialog(5).
constexpr std::intptr_t kPreset = 5;

std::string g_name;  // what the address dialog read when OK was pressed

// Returns 1 for the message kinds it handles and 0 for the rest. A Command counts as handled even
// when its id matches no branch, such as the edit field's own notifications. Tests also run it on
// the chooser and progress templates, so the name lookup at the top happens for those dialogs too.
std::intptr_t AddressProc(Window dialog, const Message* message) {
  toys::Log(dialog, message);
  const Window name = GetControl(dialog, kNameField);
  switch (message->kind) {
    case MessageKind::InitDialog:
      if (message->param == kPreset) SetText(name, "preset");
      return 1;
    case MessageKind::Close:
      EndDialog(dialog, kCancel);
      return 1;
    case MessageKind::Command:
      if (message->id == kOk) {
        // The text is copied out before the dialog ends, because the dialog and its controls are
        // gone by the time DialogBox returns to the test.
        g_name = GetText(name);
        EndDialog(dialog, kOk);
      } else if (message->id == kCancel) {
        EndDialog(dialog, kCancel);
      } else if (message->id == kCheck && GetTextLength(name) == 0) {
        // Nothing ends the dialog on this path, so it is still open after the message box and the
        // script can go on driving it.
        MessageBox(dialog, "Give a name first.", "Address", MessageBoxStyle::Ok);
      }
      return 1;
    default:
      return 0;
  }
}

// Fills its list unsorted; ends with 100 + the line chosen, on OK or a
// double click.
std::intptr_t ChooserProc(Window dialog, const Message* message) {
  toys::Log(dialog, message);
  const Window list = GetControl(dialog, kChoiceList);
  if (message->kind == MessageKind::InitDialog) {
    for (const char* line : {"zeta", "Alpha", "beta"}) ListAdd(list, line);
    ListAdd(GetControl(dialog, kQuietList), "quiet");
    return 1;
  }
  if (message->kind != MessageKind::Command) return 0;
  if (message->id == kOk ||
      (message->id == kChoiceList && message->notification == kListDoubleClick)) {
    EndDialog(dialog, 100 + ListGetSelection(list));
  }
  return 1;
}

// Logs the message first and leaves the behaviour to DefaultChildProc, so closing the owner window
// in these tests takes the default path.
std::intptr_t ToyProc(Window window, const Message* message) {
  toys::Log(window, message);
  return DefaultChildProc(window, message);
}

// Each test gets a fresh backend with one MDI child to own its dialogs. Members are initialised in
// declaration order, so ui_ must stay above client_, whose initialiser calls it, and log_ already
// exists when the constructor body creates the owner.
class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() {
    // The class has to be registered before MdiCreate asks for it by name.
    RegisterWindowClass({.name = "Toy", .proc = ToyProc});
    owner_ = MdiCreate(client_, {.className = "Toy", .title = "Composer"});
    // This is a global that outlives the fixture, so a name left by an earlier test must be
    // removed here.
    g_name.clear();
  }

  // Gives back what DialogBox returned: the value passed to EndDialog, or -1 when no script
  // answered or the script left the dialog open. With the default parameter the name field starts
  // empty.
  std::intptr_t RunAddress(std::intptr_t param = 0) {
    return DialogBox(kResources, kAddressDialog, owner_, AddressProc, param);
  }

  HeadlessUi ui_;
  Window client_ = ui_.CreateMdiClient();
  Window owner_ = 0;
  MessageLog log_;
};

TEST_F(DialogsTest, ScriptTypesAndPressesUntilEndDialogGivesTheResult) {
  Window seen = 0;
  // The script is only queued here. It runs inside DialogBox, after InitDialog has been handled,
  // which is why the preset name is already in the field.
  ui_.ExpectDialog(kAddressDialog, [&](RunningDialog& dialog) {
    // The handle is kept because the log is read by it after the dialog has been destroyed.
    seen = dialog.handle();
    EXPECT_EQ(dialog.Caption(), "Address");
    EXPECT_EQ(dialog.Text(-1), "Name:");
    EXPECT_EQ(dialog.Text(kNameField), "preset");
    EXPECT_EQ(dialog.ui().OpenDialogs(), (std::vector<Window>{dialog.handle()}));
    EXPECT_TRUE(dialog.Replace(kNameField, "Sam Jones"));
    EXPECT_FALSE(dialog.ended());
    EXPECT_TRUE(dialog.Press(kOk));
    EXPECT_TRUE(dialog.ended());
    // Input after EndDialog is reported as a test failure and does not reach the procedure: the
    // log below holds a single Command(1,0).
    EXPECT_NONFATAL_FAILURE(dialog.Press(kOk), "already ended");
  });
  EXPECT_EQ(RunAddress(kPreset), kOk);
  EXPECT_EQ(g_name, "Sam Jones");
  // The name is set twice, by the preset during InitDialog and by Replace, yet just one
  // Command(101,3) is logged.
  EXPECT_EQ(log_.Of(seen), (Names{"InitDialog(5)", "Command(101,3)", "Command(1,0)"}));
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_TRUE(ui_.OpenDialogs().empty());
  EXPECT_EQ(GetFocus(), owner_);
  ASSERT_EQ(ui_.Dialogs().size(), 1u);
  const DialogRecord& record = ui_.Dialogs()[0];
  EXPECT_EQ(record.templateId, kAddressDialog);
  EXPECT_EQ(record.owner, owner_);
  EXPECT_TRUE(record.modal && record.scripted && record.ended);
  EXPECT_EQ(record.result, kOk);
  EXPECT_TRUE(ui_.Unexpected().empty()) << ui_.TranscriptText();
}

TEST_F(DialogsTest, TemplateBecomesPixelsWithTheDialogFont) {
  ui_.ExpectDialog(kAddressDialog, [&](RunningDialog& dialog) {
    const auto info = dialog.ui().Info(dialog.handle());
    // A failing ASSERT returns from the script alone, not from the test. The dialog would then
    // still be open, so a second failure about that would follow and RunAddress would give -1.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, WindowType::Dialog);
    EXPECT_EQ(info->rect.left, 15);  // 10 quarters of 6 pixels
    EXPECT_EQ(info->rect.top, 33);   // 20 eighths of 13 pixels, rounded
    // Sizes use the same units as positions: 160 * 6 / 4 is 240 wide, and 60 * 13 / 8 is 97.5,
    // rounded up to 98 high.
    EXPECT_EQ(info->rect.width(), 240);
    EXPECT_EQ(info->rect.height(), 98);
    EXPECT_EQ(info->parent, owner_);

    const auto name = dialog.ui().Control(dialog.handle(), kNameField);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->kind, ControlKind::Edit);
    EXPECT_EQ(name->rect.left, 60);
    // Halves round up here too: 4 * 13 / 8 is 6.5 and becomes 7, and the height of 12 units is
    // 19.5 and becomes 20.
    EXPECT_EQ(name->rect.top, 7);
    EXPECT_EQ(name->rect.width(), 120);
    EXPECT_EQ(name->rect.height(), 20);
    EXPECT_EQ(name->style, kStyleBorder);
    EXPECT_NE(name->font, StockFixedFont());
    EXPECT_EQ(dialog.ui().Control(dialog.handle(), kOk)->style, kStyleDefault);
    EXPECT_EQ(dialog.ui().Control(dialog.handle(), -1)->style, kStyleAlignLeft);

    // 120 pixels of 6-pixel characters: 20 fit; the scrolling field takes all.
    dialog.Type(kNameField, "abcdefghijklmnopqrstuvwxyz");
    dialog.Type(kRemarkField, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(dialog.Text(kNameField), "abcdefghijklmnopqrst");
    EXPECT_EQ(dialog.Text(kRemarkField), "abcdefghijklmnopqrstuvwxyz");
    // A script has to end its modal dialog before it returns, or the backend reports a failure.
    dialog.Press(kCancel);
  });
  EXPECT_EQ(RunAddress(), kCancel);
}

TEST_F(DialogsTest, AListInADialogIsSelectedAndDoubleClickedAsAWindowsList) {
  Window seen = 0;
  ui_.ExpectDialog(kChooserDialog, [&](RunningDialog& dialog) {
    seen = dialog.handle();
    const Window list = GetControl(dialog.handle(), kChoiceList);
    const auto info = dialog.ui().Control(list);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, ControlKind::ListBox);
    EXPECT_EQ(info->style, kStyleNotify | kStyleVScroll | kStyleBorder | kStyleSorted);
    EXPECT_EQ(info->rect.height(), 65);        // 40 eighths of 13 pixels
    EXPECT_EQ(ListGetText(list, 0), "Alpha");  // the procedure added it second: sorted
    EXPECT_EQ(ListCount(list), 3);
    EXPECT_TRUE(dialog.Select(kQuietList, 0));  // reports nothing
    EXPECT_EQ(ListGetSelection(GetControl(dialog.handle(), kQuietList)), 0);
    EXPECT_TRUE(dialog.Select(kChoiceList, 1));
    EXPECT_FALSE(dialog.ended());
    // A double click selects first and then reports itself, so it logs Command(104,1) followed by
    // Command(104,2). The second one ends the dialog with 100 + 2.
    EXPECT_TRUE(dialog.DoubleClick(kChoiceList, 2));
    EXPECT_TRUE(dialog.ended());
  });
  EXPECT_EQ(DialogBox(kResources, kChooserDialog, owner_, ChooserProc), 102);
  EXPECT_EQ(log_.Of(seen),
            (Names{"InitDialog(0)", "Command(104,1)", "Command(104,1)", "Command(104,2)"}));
}

TEST_F(DialogsTest, AModalDialogOpensWithTheFocusOnItsFirstField) {
  struct Case {
    int templateId;
    int focused;  // the item's id; 0: the dialog itself
  };
  const Case cases[] = {
      {kAddressDialog, kNameField},   // its first TABSTOP item
      {kChooserDialog, kChoiceList},  // TABSTOP, though an edit field comes before it
      {kProgressDialog, 0},           // no TABSTOP, no field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateId);
    Window focused = 0;
    Window expected = 0;
    ui_.ExpectDialog(c.templateId, [&](RunningDialog& dialog) {
      focused = GetFocus();
      expected = c.focused == 0 ? dialog.handle() : GetControl(dialog.handle(), c.focused);
      // Ending the dialog directly makes the script independent of which buttons the template has.
      EndDialog(dialog.handle(), kCancel);
    });
    DialogBox(kResources, c.templateId, owner_, AddressProc);
    // Both variables start at 0, so without this check a script that never ran, or a missing
    // control, would pass the comparison below as 0 == 0.
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(focused, expected);
    EXPECT_EQ(GetFocus(), owner_);  // given back
  }
}

TEST_F(DialogsTest, ScriptsAnswerTheirOwnTemplateInTurn) {
  // Scripts are matched by template id, so this one at the front of the queue does not block the
  // two behind it. It is still pending at the end.
  ui_.ExpectDialog(kProgressDialog, [](RunningDialog&) { ADD_FAILURE() << "not this one"; });
  ui_.ExpectDialog(kAddressDialog, [](RunningDialog& dialog) { dialog.Press(kCancel); });
  ui_.ExpectDialog(kAddressDialog, [](RunningDialog& dialog) {
    dialog.Type(kNameField, "Lee");
    dialog.Press(kOk);
  });
  EXPECT_EQ(RunAddress(), kCancel);
  EXPECT_EQ(RunAddress(), kOk);
  EXPECT_EQ(g_name, "Lee");
  EXPECT_EQ(ui_.PendingDialogScripts(), 1u);
}

TEST_F(DialogsTest, CloseBoxAndMessageBoxInsideADialog) {
  ui_.ExpectDialog(kAddressDialog, [](RunningDialog& dialog) {
    dialog.Press(kCheck);  // the name is empty: the dialog says so
    // The close box sends Close, which AddressProc turns into EndDialog with kCancel; that is the
    // 2 in the transcript.
    EXPECT_TRUE(dialog.ui().PressCloseBox(dialog.handle()));
  });
  EXPECT_EQ(RunAddress(), kCancel);
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  const MessageBoxRecord& box = ui_.MessageBoxes()[0];
  // The record keeps the handle after the dialog is gone, so the message box can still be traced
  // to it.
  EXPECT_EQ(box.owner, ui_.Dialogs()[0].handle);
  EXPECT_EQ(box.text, "Give a name first.");
  EXPECT_EQ(box.caption, "Address");
  EXPECT_EQ(MessageBox(owner_, "Done.", "Mail", MessageBoxStyle::Ok), 1);
  const std::string transcript = ui_.TranscriptText();
  EXPECT_NE(transcript.find("message box 'Address': Give a name first."), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("dialog 200 'Address' ended with 2"), std::string::npos) << transcript;
}

TEST_F(DialogsTest, UnscriptedDialogIsRecordedAndReturnsAtOnce) {
  EXPECT_EQ(RunAddress(), -1);
  // A template id that matches no template behaves the same way: -1 and an entry in Unexpected,
  // here naming only the number.
  EXPECT_EQ(DialogBox(kResources, 999, owner_, AddressProc, 0), -1);
  ASSERT_EQ(ui_.Unexpected().size(), 2u);
  EXPECT_NE(ui_.Unexpected()[0].find("dialog 200 'Address'"), std::string::npos);
  EXPECT_NE(ui_.Unexpected()[1].find("dialog 999"), std::string::npos);
  EXPECT_TRUE(ui_.OpenDialogs().empty());
  EXPECT_FALSE(ui_.Dialogs()[0].scripted);
  EXPECT_NE(ui_.TranscriptText().find("UNEXPECTED"), std::string::npos);
}

TEST_F(DialogsTest, ScriptThatLeavesItsDialogOpenFails) {
  ui_.ExpectDialog(kAddressDialog, [](RunningDialog& dialog) { dialog.Type(kNameField, "x"); });
  // Starts at 0 so that the -1 checked below must have come from DialogBox.
  std::intptr_t result = 0;
  EXPECT_NONFATAL_FAILURE(result = RunAddress(), "left it open");
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(ui_.OpenDialogs().empty());
}

TEST_F(DialogsTest, ModelessDialogStaysUntilDestroyedOrItsOwnerCloses) {
  // No script is queued: a modeless dialog returns to the caller right after InitDialog and is
  // driven through ui_ afterwards.
  const Window progress = CreateDialog(kResources, kProgressDialog, owner_, AddressProc);
  ASSERT_NE(progress, 0u);
  EXPECT_EQ(log_.Of(progress), (Names{"InitDialog(0)"}));
  EXPECT_EQ(ui_.FindDialog(kProgressDialog), progress);
  EXPECT_FALSE(ui_.Info(progress)->modal);
  // AddressProc does call EndDialog for this Command, but the window survives it; DestroyWindow is
  // what closes a modeless dialog and marks its record ended.
  EXPECT_TRUE(ui_.PressButton(progress, kCancel));  // EndDialog is for modal dialogs
  EXPECT_TRUE(IsWindow(progress));
  EXPECT_EQ(log_.Of(progress).back(), "Command(2,0)");
  DestroyWindow(progress);
  EXPECT_FALSE(IsWindow(progress));
  EXPECT_TRUE(ui_.Dialogs()[0].ended);

  const Window second = CreateDialog(kResources, kProgressDialog, owner_, AddressProc);
  SendClose(owner_);
  EXPECT_FALSE(IsWindow(owner_));
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(ui_.FindDialog(kProgressDialog), 0u);
  const std::string transcript = ui_.TranscriptText();
  EXPECT_NE(transcript.find("dialog 300 'Printing' shown (modeless)"), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("dialog 300 'Printing' closed"), std::string::npos) << transcript;
}

TEST_F(DialogsTest, DialogMessagesGoToTheDialogProcedure) {
  const Window progress = CreateDialog(kResources, kProgressDialog, owner_, AddressProc);
  const Window cancel = GetControl(progress, kCancel);
  struct Case {
    const char* what;
    Window window;
    bool taken;
  };
  const Case cases[] = {{"the dialog", progress, true},
                        {"its item", cancel, true},
                        {"another window", owner_, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log gathers messages across cases, so it is emptied to show just what this one
    // delivered.
    log_.Clear();
    const QueuedMessage queued{c.window, Message{.kind = MessageKind::Command, .id = 77}};
    EXPECT_EQ(IsDialogMessage(progress, queued), c.taken);
    // A message addressed to the Cancel button is also logged under the dialog, since the dialog's
    // procedure receives it rather than the button.
    EXPECT_EQ(log_.Of(progress), c.taken ? Names{"Command(77,0)"} : Names{});
  }
  EXPECT_FALSE(IsDialogMessage(owner_, QueuedMessage{owner_, {}}));  // no dialog
}

// --- File dialogs ---

TEST_F(DialogsTest, FileDialogsAreAnsweredFromTheQueue) {
  ui_.QueueFileAnswer("/home/sam/mail.txt");
  ui_.QueueFileCancel();
  // Longer than the caller's buffer: a file answer is cut to its first 255 characters and still
  // counts as chosen.
  ui_.QueueFileAnswer(std::string(300, 'p'));
  struct Case {
    FileDialogKind kind;
    bool chosen;
    std::string file;  // after the dialog
    bool unexpected;
  };
  const Case cases[] = {
      {FileDialogKind::Save, true, "/home/sam/mail.txt", false},
      {FileDialogKind::Open, false, "zeb.txt", false},
      {FileDialogKind::Open, true, std::string(255, 'p'), false},
      {FileDialogKind::Save, false, "zeb.txt", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    FileDialog dialog{.owner = owner_, .title = "Save Message", .flags = kFileOverwritePrompt};
    // This is the proposed name. A cancelled or unanswered dialog must leave it in the buffer
    // untouched.
    std::strcpy(dialog.file, "zeb.txt");
    const bool chosen =
        c.kind == FileDialogKind::Open ? GetOpenFileName(dialog) : GetSaveFileName(dialog);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(std::string(dialog.file), c.file);
    // Unexpected entries add up over the loop, so the case that finds the queue empty has to be
    // the last one.
    EXPECT_EQ(ui_.Unexpected().size(), c.unexpected ? 1u : 0u);
    ASSERT_EQ(ui_.FileDialogs().size(), i + 1);
    const FileDialogRecord& record = ui_.FileDialogs()[i];
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(record.owner, owner_);
    EXPECT_EQ(record.title, "Save Message");
    EXPECT_EQ(record.proposed, "zeb.txt");
    EXPECT_EQ(record.flags, kFileOverwritePrompt);
    EXPECT_EQ(record.filterPattern, "*.*");
    // A cancel and an empty queue both leave the answer unset; they differ only in the Unexpected
    // entry.
    EXPECT_EQ(record.answer.has_value(), c.chosen);
  }
}

TEST_F(DialogsTest, TheFolderChooserIsAnsweredFromTheSameQueue) {
  const std::string letters = "/home/sam/\u041F\u0438\u0441\u044C\u043C\u0430";
  // The trailing slash is dropped from the folder handed back, but the lone "/" queued below is
  // kept whole, as removing its slash would leave nothing.
  ui_.QueueFileAnswer(letters + "/");
  ui_.QueueFileCancel();
  ui_.QueueFileAnswer("/");
  // One character more than the buffer's size, before the terminator. Unlike a long file name it
  // is not cut: the chooser reports nothing chosen, keeps the starting folder and adds no
  // Unexpected entry.
  ui_.QueueFileAnswer("/" + std::string(sizeof(FolderDialog::folder), 'd'));  // does not fit
  struct Case {
    const char* start;
    bool chosen;
    std::string folder;  // after the chooser
    bool unexpected;
  };
  const Case cases[] = {
      {"/home/sam", true, letters, false},
      {"/home/sam", false, "/home/sam", false},
      {"", true, "/", false},
      {"/srv", false, "/srv", false},
      {"/srv", false, "/srv", true},  // nothing queued
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    FolderDialog dialog{.owner = owner_, .title = "Save attachments in"};
    std::strcpy(dialog.folder, c.start);
    EXPECT_EQ(BrowseForFolder(dialog), c.chosen);
    EXPECT_EQ(std::string(dialog.folder), c.folder);
    EXPECT_EQ(ui_.Unexpected().size(), c.unexpected ? 1u : 0u);
    ASSERT_EQ(ui_.FileDialogs().size(), i + 1);
    const FileDialogRecord& record = ui_.FileDialogs()[i];
    EXPECT_EQ(record.kind, FileDialogKind::Folder);
    EXPECT_EQ(record.owner, owner_);
    EXPECT_EQ(record.title, "Save attachments in");
    EXPECT_EQ(record.proposed, c.start);
  }
  // The transcript shows the answer as it was queued, with the slash that the folder buffer no
  // longer has.
  const std::string asked =
      "folder dialog 'Save attachments in' starting in '/home/sam': chose '" + letters + "/'";
  EXPECT_NE(ui_.TranscriptText().find(asked), std::string::npos) << ui_.TranscriptText();

  // The one queue answers file and folder dialogs in the order they come up.
  ui_.QueueFileAnswer("/tmp/a.txt");
  ui_.QueueFileAnswer("/tmp");
  FileDialog file{.owner = owner_};
  FolderDialog folder{.owner = owner_};
  EXPECT_TRUE(GetSaveFileName(file));
  EXPECT_TRUE(BrowseForFolder(folder));
  EXPECT_EQ(std::string(file.file), "/tmp/a.txt");
  EXPECT_EQ(std::string(folder.folder), "/tmp");
}

}  // namespace
}  // namespace zeb::ui
