// The window layer's own part: every call goes to the backend installed at
// the time, a headless backend installs itself for its lifetime and puts
// back the one before, calls without a backend are inert, the code page is
// the layer's own, resource tables are searched by id, and a dialog's first
// focus is found in its template.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/headless/test_toys.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui.h"

namespace zeb::ui {
namespace {

// Calls the ui.h functions against whichever backend fills one shared slot, which a HeadlessUi
// takes on construction and gives back on destruction. The slot and the code page carry over from
// test to test, so each test must leave both as it found them. The first test needs the slot empty
// and stops at once if it is not. Later ones build a HeadlessUi where a call needs windows, and
// the resource tests search their tables with no backend at all.
TEST(UiForwarding, WithoutABackendEveryCallIsInert) {
  ASSERT_EQ(InstalledBackend(), nullptr);
  // Starts out true, so the check below proves that the call writes false through the pointer even
  // with no backend to ask.
  bool maximized = true;
  EXPECT_EQ(MdiGetActive(1, &maximized), 0u);
  EXPECT_FALSE(maximized);
  EXPECT_EQ(MdiCreate(1, {.className = "Toy"}), 0u);
  EXPECT_FALSE(IsWindow(1));
  EXPECT_EQ(GetText(1), "");
  EXPECT_EQ(GetTextLength(1), 0u);
  // List calls that answer with an index use -1 for none, since 0 is a valid line; a count is
  // simply 0.
  EXPECT_EQ(ListAdd(1, "x"), -1);
  EXPECT_EQ(ListGetSelection(1), -1);
  EXPECT_EQ(ListCount(1), 0);
  EXPECT_EQ(CreatePopupMenu(), 0u);
  EXPECT_EQ(DialogBox(toys::kResources, toys::kAddressDialog, 0, nullptr), -1);
  EXPECT_EQ(MessageBox(0, "text", "caption", MessageBoxStyle::Ok), 0);
  FileDialog file;
  EXPECT_FALSE(GetOpenFileName(file));
  FolderDialog folder;
  EXPECT_FALSE(BrowseForFolder(folder));
  PrintDialog print;
  EXPECT_FALSE(PrintDialogBox(print));
  // StartDoc fails with anything below 1 and EndPage with a negative number, so these checks test
  // a range, not one value.
  EXPECT_LT(StartDoc(1, "doc"), 1);
  EXPECT_LT(EndPage(1), 0);
  EXPECT_EQ(LoadBitmap(toys::kResources, toys::kLogo), 0u);
  QueuedMessage queued;
  EXPECT_FALSE(PeekMessage(&queued));
  SetText(1, "nothing happens");
  DispatchMessage(queued);
}

TEST(UiForwarding, CallsGoToTheBackendInstalledNow) {
  HeadlessUi outer;
  EXPECT_EQ(InstalledBackend(), &outer);
  const Window outerClient = outer.CreateMdiClient();
  Window innerClient = 0;
  {
    HeadlessUi inner;
    EXPECT_EQ(InstalledBackend(), &inner);
    innerClient = inner.CreateMdiClient();
    EXPECT_TRUE(IsWindow(innerClient));
    // This holds only because the two backends hand out different handles; with equal numbers,
    // inner would claim outer's window.
    EXPECT_FALSE(IsWindow(outerClient));
  }
  EXPECT_EQ(InstalledBackend(), &outer);
  EXPECT_TRUE(IsWindow(outerClient));
  EXPECT_FALSE(IsWindow(innerClient));
  // InstallBackend returns the backend it replaces, so outer is taken out and put back here before
  // its scope ends.
  EXPECT_EQ(InstallBackend(nullptr), &outer);
  EXPECT_FALSE(IsWindow(outerClient));
  EXPECT_EQ(InstallBackend(&outer), nullptr);
}

TEST(UiForwarding, TheCodePageIsTheLayersOwnSettingAndOutlivesBackends) {
  EXPECT_EQ(GetCodePage(), CodePage::Windows1252);  // the default
  {
    const ScopedCodePage utf8(CodePage::Utf8);
    EXPECT_EQ(GetCodePage(), CodePage::Utf8);
    {
      HeadlessUi ui;
      EXPECT_EQ(GetCodePage(), CodePage::Utf8);
      SetCodePage(CodePage::Windows1252);
      // Ends on Utf8, not the default, so a reset to Windows1252 when the backend dies would show
      // in the next check.
      SetCodePage(CodePage::Utf8);
    }
    EXPECT_EQ(GetCodePage(), CodePage::Utf8);
  }
  EXPECT_EQ(GetCodePage(), CodePage::Windows1252);
}

TEST(UiForwarding, ListAddIsAnInsertAtTheEnd) {
  HeadlessUi ui;
  // MdiCreate names the class below, so it has to be registered first.
  RegisterWindowClass(
      {.name = "Plain", .proc = [](Window w, const Message* m) { return DefaultChildProc(w, m); }});
  const Window window = MdiCreate(ui.CreateMdiClient(), {.className = "Plain"});
  const Window list = CreateControl(window, {.kind = ControlKind::ListBox, .id = 1});
  EXPECT_EQ(ListAdd(list, "b"), 0);
  EXPECT_EQ(ListAdd(list, "a"), 1);
  // Inserting at 0 moves the others down: b, a becomes c, b, a, which puts "a" at index 2.
  EXPECT_EQ(ListInsert(list, 0, "c"), 0);
  EXPECT_EQ(ListGetText(list, 2), "a");
  SetText(window, "Mail List");
  EXPECT_EQ(GetTextLength(window), 9u);
}

TEST(Resources, EntriesAreFoundByIdFirstFirst) {
  using toys::kResources;
  // Comparing addresses shows that the search returns the table's own entry, not a copy.
  EXPECT_EQ(FindBitmap(kResources, toys::kFace), &toys::kBitmaps[1]);
  EXPECT_EQ(FindIcon(kResources, toys::kIcon), &toys::kIcons[0]);
  EXPECT_EQ(FindDialog(kResources, toys::kProgressDialog), &toys::kDialogs[1]);
  EXPECT_EQ(FindBitmap(kResources, toys::kIcon), nullptr);  // icons are not bitmaps
  EXPECT_EQ(FindDialog(kResources, 0), nullptr);
  const Resources empty;
  EXPECT_EQ(FindBitmap(empty, 0), nullptr);
  EXPECT_EQ(FindIcon(empty, 0), nullptr);
  EXPECT_EQ(FindDialog(empty, 0), nullptr);
  // Both entries carry id 7, so only their order can decide which is found.
  const Picture twice[] = {{7, 1, 1, toys::kPalette, toys::kFacePixels},
                           {7, 2, 2, toys::kPalette, toys::kFacePixels}};
  const Resources doubled{.bitmaps = twice, .bitmapCount = 2};
  EXPECT_EQ(FindBitmap(doubled, 7), &twice[0]);
}

TEST(Resources, TheFirstFocusIsTheFirstTabStopElseTheFirstField) {
  using Kind = DialogItemKind;
  const DialogItem text{.kind = Kind::LeftText, .text = "Name:"};
  const DialogItem edit{.kind = Kind::Edit, .id = 5};
  const DialogItem list{.kind = Kind::ListBox, .id = 6};
  const DialogItem stopButton{.kind = Kind::PushButton, .id = 1, .style = kItemTabStop};
  const DialogItem stopList{.kind = Kind::ListBox, .id = 7, .style = kItemTabStop};
  // A button without a tab stop is no field: in {text, button, edit, list} it is passed over and
  // the answer is 2, an index and not an id.
  const DialogItem button{.kind = Kind::DefaultPushButton, .id = 1};
  struct Case {
    const char* name;
    std::vector<DialogItem> items;
    int first;
  };
  const Case cases[] = {
      {"a TABSTOP button before a field", {text, stopButton, edit}, 1},
      {"a TABSTOP list after a field", {edit, text, stopList}, 2},
      {"no TABSTOP: the first edit field", {text, button, edit, list}, 2},
      {"no TABSTOP: the first list", {text, list, edit}, 1},
      {"neither", {text, button}, -1},
      {"no items", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The template points into the case's vector. With no items data() may be null, so the count
    // of 0 must keep it from being read.
    const DialogTemplate form{.items = c.items.data(), .itemCount = c.items.size()};
    EXPECT_EQ(FirstFocusItem(form), c.first);
  }
}

}  // namespace
}  // namespace zeb::ui
