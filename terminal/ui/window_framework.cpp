// The window framework; see window_framework.h.
#include "terminal/ui/window_framework.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/ui/command_ids.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

// Runs the terminal's MDI child windows from tables indexed by window kind. RegisterWindowClasses
// must come first, since it fills the records that opening a window reads. The window's create
// handler then builds its buttons and menu and reports the handle through NoteCreated, and the
// other functions find it in the session's state for that kind. One dispatcher takes the messages:
// it paints the band, draws buttons and lays out the main control itself, and passes commands to
// the window's handlers. Closing clears the state before the window is destroyed.
struct ClassInfo {
  const char* name;
  ui::WindowProc proc;
  int icon;
  ui::Background background;
  const char* title;  // null: the session's caption ("ZEB Mail")
};

// The rows must stand in the order of the WindowKind values, because registration and the create
// records index by kind; a row out of place would open another window under that kind.
const std::array<ClassInfo, kWindowKinds> kClasses = {{
    {"Option", &OPTIONWINDOWPROC, 1, ui::Background::LightGray, nullptr},
    {"MailList", &MAILLISTWINDOWPROC, 2, ui::Background::White, "Internet E-Mail Folder"},
    {"MailRead", &MAILREADWINDOWPROC, 2, ui::Background::White, "Internet E-Mail Reader"},
    {"MailCompose", &MAILCOMPOSEWINDOWPROC, 2, ui::Background::White, "Internet E-Mail Composer"},
    {"Signature", &SIGNATUREWINDOWPROC, 4, ui::Background::White, "Signature Editor"},
    {"AddressBook", &ADDRESSBOOKWINDOWPROC, 5, ui::Background::White, "E-Mail Address Book"},
}};

// Filled by RegisterWindowClasses and read through CreateRecord when a window opens.
std::array<ui::MdiCreateRecord, kWindowKinds> g_records;

// Set while the MDI client destroys one of the module's windows: the window
// it activates instead has not been brought forward by the caller.
int g_destroying = 0;

// Ties a button's command id to the bitmap resources for its released and held-down look.
struct Face {
  int command;
  int normal;
  int pressed;
};

constexpr Face FaceFor(int command, ButtonFace face) { return {command, face.normal, face.pressed}; }

// FaceOf takes the first row with a matching command. Reply shares the composer's bitmaps; the
// signature switch has no row, because its face depends on the session.
constexpr Face kFaces[] = {
    FaceFor(kOpenFolder, kFaceOpenFolder),
    FaceFor(kChangeNetId, kFaceNetId),
    FaceFor(kEditSignature, kFaceSignatureOn),
    FaceFor(kEditAddressBook, kFaceAddressBook),
    FaceFor(kClose, kFaceClose),
    FaceFor(kPrevious, kFacePrevious),
    FaceFor(kNext, kFaceNext),
    FaceFor(kRead, kFaceRead),
    FaceFor(kDelete, kFaceDelete),
    FaceFor(kCompose, kFaceCompose),
    FaceFor(kReply, kFaceCompose),
    FaceFor(kPrint, kFacePrint),
    FaceFor(kPost, kFacePost),
    FaceFor(kAddAddress, kFaceAddAddress),
    FaceFor(kAttach, kFaceAttach),
};
constexpr Face kSignatureOn = FaceFor(kSignatureSwitch, kFaceSignatureOn);
constexpr Face kSignatureOff = FaceFor(kSignatureSwitch, kFaceSignatureOff);

const Face* FaceOf(int command) {
  // The flag is read at each draw, so invalidating the button after a change is enough to show the
  // new state.
  if (command == kSignatureOn.command) {
    return Session().signatureOn ? &kSignatureOn : &kSignatureOff;
  }
  for (const Face& face : kFaces) {
    if (face.command == command) return &face;
  }
  return nullptr;
}

// The controls that take the fixed-pitch font when a window opens.
std::span<const int> FixedFontControls(WindowKind kind) {
  // These arrays are static because the returned span owns nothing and would otherwise point at
  // storage gone after the return.
  static constexpr int kListControl[] = {kList};
  static constexpr int kTextControl[] = {kText};
  static constexpr int kComposerFields[] = {kTo, kSubject, kBody};
  switch (kind) {
    case kMailListWindow:
    case kAddressBookWindow:
      return kListControl;
    case kMailReadWindow:
    case kSignatureWindow:
      return kTextControl;
    case kMailComposeWindow:
      return kComposerFields;
    default:
      return {};
  }
}

// Copies a bitmap through a memory context to (x, y), w x h pixels.
void Blit(ui::Context target, ui::Object bitmap, int x, int y, int width, int height) {
  const ui::Context memory = ui::CreateCompatibleContext(target);
  const ui::Object previous = ui::SelectObject(memory, bitmap);
  ui::BitBlt(target, x, y, width, height, memory, 0, 0);
  // The bitmap is taken out of the memory context before that context goes, so the caller can
  // delete it afterwards, as DrawBitmapButton does.
  ui::SelectObject(memory, previous);
  ui::DeleteContext(memory);
}

// A menu text as a caption: without the '&' that marks its mnemonic.
std::string Caption(std::string_view text) {
  std::string caption;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A single '&' is dropped, a doubled one gives one '&', and one at the very end stays: "Save
    // && &Quit" becomes "Save & Quit".
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    caption += text[i];
    if (text[i] == '&') ++i;
  }
  return caption;
}

}  // namespace

WindowState& StateOf(WindowKind kind) { return Session().windows[kind]; }
bool IsOpen(WindowKind kind) { return StateOf(kind).open != 0; }
ui::Window HandleOf(WindowKind kind) { return StateOf(kind).handle; }

bool RegisterWindowClasses() {
  bool all = true;
  for (int kind = 0; kind < kWindowKinds; ++kind) {
    const ClassInfo& info = kClasses[kind];
    // The call stands left of the && so that one failed class does not keep the later ones from
    // being registered; the result still turns false.
    all = ui::RegisterWindowClass({.name = info.name,
                                   .proc = info.proc,
                                   .resources = &kResources,
                                   .icon = info.icon,
                                   .background = info.background}) &&
          all;
    g_records[kind] = ui::MdiCreateRecord{
        .className = info.name,
        .title = info.title != nullptr ? info.title : Session().caption,
        .resources = &kResources};
  }
  return all;
}

std::int16_t UnregisterWindowClasses() {
  bool last = false;
  for (const ClassInfo& info : kClasses) last = ui::UnregisterWindowClass(info.name);
  return last ? 1 : 0;
}

const ui::MdiCreateRecord& CreateRecord(WindowKind kind) { return g_records[kind]; }

bool OpenOrActivate(WindowKind kind) {
  TerminalSession& s = Session();
  // An open window is brought forward and the answer is false, so true means that a new window was
  // made.
  if (IsOpen(kind)) {
    ui::MdiActivate(s.mdiClient, HandleOf(kind));
    return false;
  }
  bool maximized = false;
  // Asked before the creation, while the previous window is still the active one, so that the new
  // window can take over its maximized state.
  ui::MdiGetActive(s.mdiClient, &maximized);
  const ui::Window window = ui::MdiCreate(s.mdiClient, CreateRecord(kind));
  if (maximized) ui::MdiMaximize(s.mdiClient, window);
  // The fonts come after the creation because the create handler makes these controls.
  for (const int id : FixedFontControls(kind)) {
    ui::SetFont(ui::GetControl(window, id), s.fixedFont, false);
  }
  return window != 0;
}

void OpenOptionWindow() {
  // There is no IsOpen test here: NoteCreated leaves this kind's open flag at 0, so the test could
  // not tell whether the window exists.
  TerminalSession& s = Session();
  bool maximized = false;
  ui::MdiGetActive(s.mdiClient, &maximized);
  const ui::Window window = ui::MdiCreate(s.mdiClient, CreateRecord(kOptionWindow));
  if (maximized) ui::MdiMaximize(s.mdiClient, window);
}

void CloseOptionWindow() {
  const ui::Window window = HandleOf(kOptionWindow);
  // Set before the close is sent, so that whatever handles the close already sees it.
  Session().unloading = 1;
  if (window != 0 && ui::IsWindow(window)) ui::SendClose(window);
}

// The order of the ids is the order from left to right: the first button starts at x = 5, the
// second at 5 + kButtonSize. The text is empty because DrawBitmapButton supplies the face. Call
// this before BuildWindowCommands, which looks the buttons up to give them tooltips.
void CreateButtons(ui::Window window, std::initializer_list<int> ids) {
  int i = 0;
  for (const int id : ids) {
    ui::CreateControl(window, {.kind = ui::ControlKind::Button,
                               .id = id,
                               .text = "",
                               .style = ui::kStyleOwnerDraw,
                               .x = 5 + kButtonSize * i++,
                               .y = 3,
                               .width = kButtonSize,
                               .height = kButtonSize});
  }
}

ui::Menu BuildPopupMenu(std::initializer_list<MenuEntry> entries) {
  const ui::Menu menu = ui::CreatePopupMenu();
  for (const MenuEntry& entry : entries) ui::AppendMenuItem(menu, entry.id, entry.text);
  return menu;
}

ui::Menu BuildWindowCommands(ui::Window window, std::initializer_list<MenuEntry> entries) {
  const ui::Menu menu = ui::CreatePopupMenu();
  std::vector<ui::Accelerator> shortcuts;
  for (const MenuEntry& entry : entries) {
    std::string text = entry.text;
    std::string caption = Caption(entry.text);
    // A key of 0 means no shortcut. With Ctrl+R, "&Reply to current mail" gets the shortcut after
    // a tab in the menu, and the tooltip reads "Reply to current mail (Ctrl+R)".
    if (entry.key != 0) {
      const ui::Accelerator shortcut{entry.key, entry.modifiers, entry.id};
      shortcuts.push_back(shortcut);
      text += "\t" + ui::AcceleratorText(shortcut);
      caption += " (" + ui::AcceleratorText(shortcut) + ")";
    }
    ui::AppendMenuItem(menu, entry.id, text.c_str());
    // An entry without a button, such as the reader's detach command, appears in the menu alone.
    if (const ui::Window button = ui::GetControl(window, entry.id)) ui::SetToolTip(button, caption);
  }
  ui::SetAccelerators(window, shortcuts.data(), shortcuts.size());
  return menu;
}

void DrawBitmapButton(const ui::DrawItemRequest& request) {
  if (request.controlKind != ui::ControlKind::Button) return;
  const Face* face = FaceOf(request.controlId);
  if (face == nullptr) return;
  const ui::Object bitmap =
      ui::LoadBitmap(kResources, request.selected ? face->pressed : face->normal);
  if (bitmap == 0) return;
  // Other draw actions, such as a change of focus, leave the picture as it is; the bitmap loaded
  // for this call is released either way.
  if (request.action == ui::DrawAction::DrawEntire || request.action == ui::DrawAction::Select) {
    Blit(request.context, bitmap, request.rect.left, request.rect.top, request.rect.width(),
         request.rect.height());
  }
  ui::DeleteObject(bitmap);
}

void PaintBand(ui::Window window) {
  const ui::Rect client = ui::GetClientRect(window);
  const ui::Context context = ui::BeginPaint(window);
  const ui::Object oldBrush =
      ui::SelectObject(context, ui::GetStockObject(ui::StockObject::LightGrayBrush));
  const ui::Object oldPen = ui::SelectObject(context, ui::GetStockObject(ui::StockObject::BlackPen));
  // Drawn before the region is selected, because the line at y = kBandHeight lies just below the
  // region and would be clipped away.
  ui::MoveTo(context, 0, kBandHeight);
  ui::LineTo(context, client.width(), kBandHeight);
  const ui::Object band = ui::CreateRectRegion({0, 0, client.width(), kBandHeight});
  ui::SelectObject(context, band);
  ui::PaintRegion(context, band);
  ui::SelectObject(context, oldBrush);
  ui::SelectObject(context, oldPen);
  const ui::Object logo = ui::LoadBitmap(kResources, kBitmapLogo);
  if (logo != 0) {
    const ui::Point size = ui::BitmapSize(logo);
    // Right-aligned with a margin of 15: in a client area 600 wide, a logo 100 wide starts at x =
    // 485. The band's region still clips, so a logo reaching below the band is cut.
    Blit(context, logo, client.width() - size.x - 15, 14, size.x, size.y);
  }
  ui::DeleteObject(band);
  ui::DeleteObject(logo);
  ui::EndPaint(window, context);
}

void ShowPopupMenu(WindowKind kind, ui::Window window, ui::Point point) {
  // The click arrives in client coordinates, while the menu is placed in screen coordinates.
  ui::TrackPopupMenu(StateOf(kind).popup, window, ui::ClientToScreen(window, point));
}

void LayoutMainControl(ui::Window window, int controlId, int width, int height) {
  // Leaves 5 pixels on either side, 45 above for the band and 3 below: a client area of 400 x 300
  // gives a control of 390 x 252 that ends at (395, 297).
  ui::MoveWindow(ui::GetControl(window, controlId), 5, 45, width - 10, height - 48, true);
}

std::intptr_t HandleWindowMessage(WindowKind kind, ui::Window window, const ui::Message& message,
                                  const WindowHandlers& handlers) {
  switch (message.kind) {
    case ui::MessageKind::Create:
      if (handlers.create != nullptr) handlers.create(window);
      return 0;
    case ui::MessageKind::Command:
      if (handlers.command != nullptr) handlers.command(window, message);
      return 0;
    case ui::MessageKind::Paint:
      PaintBand(window);
      return 0;
    case ui::MessageKind::DrawItem:
      DrawBitmapButton(message.draw);
      // The default procedure still gets the message after the button has been drawn.
      return ui::DefaultChildProc(window, &message);
    case ui::MessageKind::RightButtonDown:
      ShowPopupMenu(kind, window, message.point);
      return 0;
    case ui::MessageKind::Size:
      // A window's own size handler replaces the standard layout; a negative mainControl means
      // there is nothing to lay out.
      if (handlers.size != nullptr) {
        handlers.size(window, message.width, message.height);
      } else if (handlers.mainControl >= 0) {
        LayoutMainControl(window, handlers.mainControl, message.width, message.height);
      }
      return ui::DefaultChildProc(window, &message);
    case ui::MessageKind::SetFocus:
      // While a window is being destroyed, the MDI client may activate a neighbour; its focus
      // handler is skipped then, but the focus still moves on to its control.
      if (handlers.focus != nullptr && g_destroying == 0) handlers.focus(window);
      if (handlers.focusControl < 0) return ui::DefaultChildProc(window, &message);
      ui::SetFocus(ui::GetControl(window, handlers.focusControl));
      return 0;
    case ui::MessageKind::Close:
      // A close handler takes over completely, so it must call CloseWindowOf itself, as the
      // reader's does, or the window stays.
      if (handlers.close != nullptr) {
        handlers.close(window);
      } else {
        CloseWindowOf(kind);
      }
      return 0;
    default:
      return ui::DefaultChildProc(window, &message);
  }
}

void NoteCreated(WindowKind kind, ui::Window window, ui::Menu popup) {
  WindowState& state = StateOf(kind);
  state.handle = window;
  // The option window keeps its handle but is not counted as open, so IsOpen answers false for it.
  state.open = kind == kOptionWindow ? 0 : 1;
  state.popup = popup;
}

void CloseWindowOf(WindowKind kind) {
  WindowState& state = StateOf(kind);
  // The handle is copied because the state is cleared before the destruction: code that runs
  // during it already finds this kind closed.
  const ui::Window window = state.handle;
  state.open = 0;
  state.handle = 0;
  ui::DestroyMenu(state.popup);
  state.popup = 0;
  // A counter instead of a flag, so that a close nested inside another goes 1, 2, 1 and focus
  // handlers stay off until the outer one ends.
  ++g_destroying;
  ui::MdiDestroy(Session().mdiClient, window);
  --g_destroying;
}

}  // namespace zeb::terminal
