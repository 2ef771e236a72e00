// What the six terminal windows share: their classes and creation records,
// the rule by which a window is opened or brought forward, the square
// bitmap buttons along the top and their faces, the popup menu offering the
// same commands, the light-gray band with the logo, and the layout of the
// main control below the band.
//
//   command  normal  pressed  button of
//   3        42      41       Option: "Open &mail folder"
//   305      45      46       Option: "Change/Set neti&d"
//   306      47      48       Option: "Edit &signature"
//   307      49      50       Option, MailList: address book
//   301      13      14       every window: close
//   6        1       2        MailList, MailRead: previous
//   7        3       4        MailList, MailRead: next
//   317      7       8        MailList: read
//   303      5       6        MailList, MailRead, AddressBook: delete
//   302      9       10       MailList, AddressBook: compose
//   11       9       10       MailRead: reply
//   316      62      63       MailRead, Signature: print
//   14       16      17       MailCompose: post
//   313      39      40       AddressBook: add
//   325      64      65       MailCompose: attach a file (a paper clip)
//   101      47/60   48/61    Signature: the switch (47/48 while the signature is on)
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/ui/ui.h"
#include "resources/zebterm_resources.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {

// A command of a window's popup menu: its id, the item's text and, when
// key is not 0, the keyboard shortcut that sends it too.
struct MenuEntry {
  int id;
  const char* text;
  int key = 0;
  std::uint8_t modifiers = ui::kModifierNone;
};

inline constexpr int kButtonSize = 36;
inline constexpr int kBandHeight = 42;

// The creation record of a window kind (class name, title, default place).
const ui::MdiCreateRecord& CreateRecord(WindowKind kind);

// Opens the window, or brings it forward when it is open already; true when
// it was created now (the caller then fills it).
bool OpenOrActivate(WindowKind kind);

// The window's buttons, left to right, at y = 3 and x = 5 + 36 i.
void CreateButtons(ui::Window window, std::initializer_list<int> ids);
// The window's popup menu, item by item.
ui::Menu BuildPopupMenu(std::initializer_list<MenuEntry> entries);
// The popup menu with each shortcut shown beside its item ("...\tCtrl+R"),
// the shortcuts set on the window, and each of the window's buttons given
// its command's caption as tooltip ("Reply to current mail (Ctrl+R)").
ui::Menu BuildWindowCommands(ui::Window window, std::initializer_list<MenuEntry> entries);

// Handling shared by all six window procedures; each returns what the
// procedure answers.
void DrawBitmapButton(const ui::DrawItemRequest& request);
void PaintBand(ui::Window window);
void ShowPopupMenu(WindowKind kind, ui::Window window, ui::Point point);
// Moves the main control to (5, 45, w - 10, h - 48) and repaints it.
void LayoutMainControl(ui::Window window, int controlId, int width, int height);

// What a window adds to the framework's handling of its messages.
struct WindowHandlers {
  void (*create)(ui::Window window) = nullptr;
  void (*command)(ui::Window window, const ui::Message& message) = nullptr;
  void (*close)(ui::Window window) = nullptr;  // null: clear the open flag and destroy
  void (*size)(ui::Window window, int width, int height) = nullptr;  // null: main control
  // It got the focus: the caller brought it to the front (not sent when it
  // comes forward because another window of the module closed).
  void (*focus)(ui::Window window) = nullptr;
  int mainControl = -1;   // laid out below the band; -1: none
  int focusControl = -1;  // takes the focus whenever the window gets it; -1: default
};

// A window procedure: paint is the band, draw-item the button faces, the
// right button the popup menu, size the main control's layout, focus goes
// to the focus control; the rest goes to the window's handlers and to the
// default MDI child handling.
std::intptr_t HandleWindowMessage(WindowKind kind, ui::Window window, const ui::Message& message,
                                  const WindowHandlers& handlers);

// Creation and closing of a window kind: handle, open flag and popup menu.
void NoteCreated(WindowKind kind, ui::Window window, ui::Menu popup);
void CloseWindowOf(WindowKind kind);

WindowState& StateOf(WindowKind kind);
bool IsOpen(WindowKind kind);
ui::Window HandleOf(WindowKind kind);

}  // namespace zeb::terminal
