// The headless backend's windows: the MDI client and its children, window
// classes, controls (lists, edit fields, buttons, static texts), focus and
// enabling, popup menus, the message queue, the person's actions on all of
// them, and the transcript. The semantics are the ones written down in
// headless_ui.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <utility>

#include "platform/text/utf8.h"
#include "platform/ui/headless/headless_state.h"
#include "platform/ui/headless/headless_ui.h"

namespace zeb::ui {

using headless::ClassData;
using headless::MenuData;
using headless::SameNoCase;
using headless::State;
using headless::WindowData;

namespace headless {

// The pre-increment makes 1 the first handle ever issued, so 0 stays free to mean "no window", "no
// menu" or "no object" throughout the backend. Handles grow with creation order, and one counter
// for the whole process keeps two HeadlessUi instances from issuing the same number.
std::uint32_t NextHandle() {
  static std::atomic<std::uint32_t> last{0};
  return ++last;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  // Comparing lengths first is what makes b[i] valid in the loop below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values, and a plain char above 0x7F may be negative,
    // hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

State::State() {
  // Stock objects draw handles from the shared counter like any other object, so their numbers
  // differ from one State to the next; reach them through the stock member, never by value.
  auto stockObject = [this](ObjectData data) {
    data.stock = true;
    return AddObject(std::move(data));
  };
  stock.lightGrayBrush = stockObject({.kind = ObjectKind::Brush, .color = kLightGray});
  stock.whiteBrush = stockObject({.kind = ObjectKind::Brush, .color = kWhite});
  stock.blackPen = stockObject({.kind = ObjectKind::Pen, .color = kBlack});
  stock.systemFont = stockObject({.kind = ObjectKind::Font, .font = kSystemFont});
  stock.dialogFont = stockObject({.kind = ObjectKind::Font, .font = kDialogFont});
  stock.fixedFont = stockObject({.kind = ObjectKind::Font, .font = kFixedFont});
  stock.defaultBitmap = stockObject(
      {.kind = ObjectKind::Bitmap, .bitmap = std::make_shared<const Canvas>(1, 1, kBlack)});
}

// The pointer goes into the windows table and dies when that window is destroyed. Any procedure
// reached through Send may destroy windows, so code that continues after a Send has to look the
// handle up again. Handle 0 is never issued and therefore finds nothing.
WindowData* State::Find(Window window) {
  auto it = windows.find(window);
  return it == windows.end() ? nullptr : &it->second;
}

const WindowData* State::Find(Window window) const {
  auto it = windows.find(window);
  return it == windows.end() ? nullptr : &it->second;
}

// A window of another type counts as not found, so callers can check existence and type with a
// single null test.
WindowData* State::Find(Window window, WindowType type) {
  WindowData* found = Find(window);
  return found != nullptr && found->type == type ? found : nullptr;
}

WindowData* State::FindControl(Window window, ControlKind kind) {
  WindowData* found = Find(window, WindowType::Control);
  return found != nullptr && found->kind == kind ? found : nullptr;
}

// Gives Type and ReplaceText one lookup for both kinds of field that hold typed text; a list,
// button or static text yields null.
WindowData* State::FindEditable(Window window) {
  WindowData* found = FindControl(window, ControlKind::Edit);
  return found != nullptr ? found : FindControl(window, ControlKind::ComboBox);
}

// Lookup for the test-facing actions: a missing control is a non-fatal test failure and returns 0,
// whereas GetControl returns 0 silently for the module. The action name only goes into the failure
// message. If two controls share an id, the one created first wins.
Window State::ControlOrFail(Window parent, int id, const char* action) {
  if (const WindowData* owner = Find(parent)) {
    for (Window control : owner->controls) {
      // The lookup is dereferenced without a check because a parent's controls list holds only
      // live handles: CreateControl adds the handle and its window together, and Destroy removes
      // both.
      if (Find(control)->id == id) return control;
    }
  }
  ADD_FAILURE() << action << ": " << Describe(parent) << " has no control " << id;
  return 0;
}

// Runs the procedure synchronously and returns its result. The target is not touched after the
// call, since the procedure may have destroyed its own window. Controls and the MDI client have no
// procedure here, so messages to them, like messages to a vanished window, give 0.
std::intptr_t State::Send(Window window, const Message& message) {
  const WindowData* target = Find(window);
  if (target == nullptr) return 0;
  if (target->type == WindowType::MdiChild && target->proc != nullptr) {
    return target->proc(window, &message);
  }
  if (target->type == WindowType::Dialog && target->dialogProc != nullptr) {
    return target->dialogProc(window, &message);
  }
  return 0;
}

std::intptr_t State::SendCommand(Window window, int id, int notification) {
  return Send(window,
              Message{.kind = MessageKind::Command, .id = id, .notification = notification});
}

// The size comes from ClientRect, which depends on the client's maximized flag and activation
// list, so callers update both before calling this. With an 800 x 600 MDI client, a 600 x 450
// child hears 800 x 600 while shown maximised and 600 x 450 once it no longer is.
void State::SendSize(Window window) {
  WindowData* target = Find(window);
  if (target == nullptr) return;
  const Rect client = ClientRect(*target);
  // Marked before the message goes out, because the procedure may destroy the window and leave
  // target dangling.
  target->dirty = true;
  Send(window,
       Message{.kind = MessageKind::Size, .width = client.width(), .height = client.height()});
}

// Walks from the window up through its parents, and one disabled link is enough to refuse input.
// The walk stops at a dialog, so the state of the dialog's owner has no influence, and a dialog
// stops taking input as soon as EndDialog has marked it ended, even though its window still
// exists.
bool State::TakesInput(Window window) const {
  const WindowData* at = Find(window);
  if (at == nullptr) return false;
  while (at != nullptr) {
    if (!at->enabled) return false;
    if (at->type == WindowType::Dialog) return !at->ended;
    if (at->type == WindowType::MdiClient) return true;
    at = Find(at->parent);
  }
  return true;
}

// The activation list holds children from least to most recently active, so its last entry is the
// active one. Removing that entry makes the previously active child current again without further
// bookkeeping.
Window State::ActiveChild(const WindowData& client) const {
  return client.activation.empty() ? 0 : client.activation.back();
}

// Being maximised is a flag on the MDI client, not on the child. It follows whichever child is
// active, so moving a child to the end of the activation list also changes which child is shown
// maximised.
bool State::ShownMaximized(const WindowData& window) const {
  if (window.type != WindowType::MdiChild) return false;
  const WindowData* client = Find(window.parent);
  return client != nullptr && client->maximized && ActiveChild(*client) == window.handle;
}

Rect State::ClientRect(const WindowData& window) const {
  // ShownMaximized has already proved that the parent exists, so the dereference holds. The
  // recursion goes one level only, as an MDI client is itself never shown maximised.
  if (ShownMaximized(window)) return ClientRect(*Find(window.parent));
  return Rect{0, 0, window.rect.width(), window.rect.height()};
}

// Adds up origins along the parent chain. With the MDI client at (0, 40), a child at (20, 20) and
// a control at (10, 5) inside it, the control's origin is (30, 65). When the child is shown
// maximised its own offset counts as zero and the result is (10, 45).
Point State::ScreenOrigin(const WindowData& window) const {
  Point origin{window.rect.left, window.rect.top};
  if (window.type == WindowType::MdiClient) return origin;
  if (ShownMaximized(window)) origin = Point{0, 0};
  if (const WindowData* parent = Find(window.parent)) {
    const Point base = ScreenOrigin(*parent);
    origin.x += base.x;
    origin.y += base.y;
  }
  return origin;
}

void State::Note(std::string line) {
  transcript.push_back(std::move(line));
}

void State::NoteUnexpected(std::string line) {
  // The transcript takes its copy first, because the next statement moves the line away.
  transcript.push_back("UNEXPECTED " + line);
  unexpected.push_back(std::move(line));
}

// Works for handles that are already gone, so failure messages can use it freely. A control is
// described through its parent, which is why Destroy writes its notes while the window and its
// links are still in place.
std::string State::Describe(Window window) const {
  const WindowData* w = Find(window);
  if (w == nullptr) return "window " + std::to_string(window) + " (gone)";
  switch (w->type) {
    case WindowType::MdiClient:
      return "the MDI client";
    case WindowType::MdiChild:
      return "window '" + w->text + "' (" + w->className + ")";
    case WindowType::Dialog:
      return "dialog " + std::to_string(w->templateId) + " '" + w->text + "'";
    case WindowType::Control:
      return "control " + std::to_string(w->id) + " of " + Describe(w->parent);
  }
  return "window";
}

Object State::AddObject(ObjectData data) {
  const Object handle = NextHandle();
  objects.emplace(handle, std::move(data));
  return handle;
}

Context State::AddContext(ContextData data) {
  const Context handle = NextHandle();
  contexts.emplace(handle, std::move(data));
  return handle;
}

// Removes a window with everything under it, deepest first, and sends no messages. Choosing and
// activating a successor is left to MdiDestroy, so an MDI child should normally go through that
// instead.
void State::Destroy(Window window) {
  WindowData* w = Find(window);
  if (w == nullptr) return;
  // The lists are copied because each nested Destroy erases its handle from the very vectors being
  // walked.
  const std::vector<Window> controls = w->controls;
  const std::vector<Window> children = w->children;
  std::vector<Window> owned;
  // Owned dialogs appear in no list of their owner, so they are found by scanning the table. They
  // are collected first, as destroying them inside the loop would erase entries from the table
  // under iteration.
  for (const auto& [handle, other] : windows) {
    if (other.type == WindowType::Dialog && other.parent == window) owned.push_back(handle);
  }
  for (Window child : children) Destroy(child);
  for (Window control : controls) Destroy(control);
  for (Window dialog : owned) Destroy(dialog);

  // The nested calls changed the table, so the window is looked up afresh before it is used again.
  w = Find(window);
  if (w == nullptr) return;
  if (w->type == WindowType::MdiChild) Note("closed " + Describe(window));
  if (w->type == WindowType::Dialog) {
    DialogRecord& record = dialogs[w->record];
    if (!w->modal) Note(Describe(window) + " closed");
    // A modal dialog torn down before EndDialog reports -1; one that had already ended keeps the
    // result it was given.
    if (w->modal && !w->ended) record.result = -1;
    record.ended = true;
  }
  // A window can only be in the lists that fit its type, and erasing an absent handle does
  // nothing, so all three are cleaned without asking for the type. This keeps the rule that parent
  // lists contain only live handles.
  if (WindowData* parent = Find(w->parent)) {
    std::erase(parent->controls, window);
    std::erase(parent->children, window);
    std::erase(parent->activation, window);
  }
  // Comparing with this one handle is enough: controls and owned dialogs were destroyed above and
  // have cleared the focus themselves if they held it.
  if (focus == window) focus = 0;
  windows.erase(window);
}

// Takes a snapshot that does not follow later changes. The rect is the window's own rectangle even
// while it is shown maximised; GetClientRect gives the size actually shown.
WindowInfo MakeInfo(const State& state, const WindowData& window) {
  WindowInfo info{.handle = window.handle,
                  .type = window.type,
                  .parent = window.parent,
                  .className = window.className,
                  .title = window.text,
                  .rect = window.rect,
                  .style = window.style,
                  .enabled = window.enabled,
                  .takesInput = state.TakesInput(window.handle),
                  .maximized = state.ShownMaximized(window),
                  .focused = state.focus == window.handle,
                  .icon = window.icon,
                  .background = window.background,
                  .templateId = window.templateId,
                  .modal = window.modal,
                  .accelerators = window.accelerators};
  // Only an MDI child can be active; for the other types the field keeps its default, false.
  if (window.type == WindowType::MdiChild) {
    if (const WindowData* client = state.Find(window.parent)) {
      info.active = state.ActiveChild(*client) == window.handle;
    }
  }
  return info;
}

ControlInfo MakeControlInfo(const State& state, const WindowData& control) {
  return ControlInfo{.handle = control.handle,
                     .parent = control.parent,
                     .kind = control.kind,
                     .id = control.id,
                     .text = control.text,
                     .style = control.style,
                     .rect = control.rect,
                     .font = control.font,
                     .enabled = control.enabled,
                     .takesInput = state.TakesInput(control.handle),
                     .focused = state.focus == control.handle,
                     .redraw = control.redraw,
                     .lines = control.lines,
                     .selection = control.selection,
                     .toolTip = control.toolTip};
}

}  // namespace headless

namespace {

// Gives the window the focus; a child or dialog hears of it.
void GiveFocus(State& state, Window window) {
  // Without this early return, a window that already has the focus would hear SetFocus again on
  // each activation.
  if (state.focus == window) return;
  // Set before the message goes out, so that the procedure sees itself as focused and may pass the
  // focus on to one of its controls without having that overwritten afterwards.
  state.focus = window;
  state.Send(window, Message{.kind = MessageKind::SetFocus});
}

// Shared by MdiActivate, MdiCreate and Focus. A child that is already active keeps its place and
// only gets the focus back. alreadySized is true when the caller has sent the child its Size, as
// MdiCreate has, so that it does not hear it twice.
void Activate(State& state, Window client, Window child, bool alreadySized) {
  WindowData* mdi = state.Find(client, WindowType::MdiClient);
  WindowData* target = state.Find(child, WindowType::MdiChild);
  if (mdi == nullptr || target == nullptr || target->parent != client) return;
  const Window previous = state.ActiveChild(*mdi);
  if (previous != child) {
    // Erasing before appending keeps each child in the list at most once. The move has to come
    // before the Size messages, since it decides which of the two children counts as maximised.
    std::erase(mdi->activation, child);
    mdi->activation.push_back(child);
    if (mdi->maximized) {
      if (previous != 0) state.SendSize(previous);  // restored to its own size
      if (!alreadySized) state.SendSize(child);
    }
  }
  // The Size handlers above may have destroyed the child, and the focus must not land on a dead
  // handle.
  if (state.Find(child) != nullptr) GiveFocus(state, child);
}

// A strict "less than", as std::upper_bound in ListInsert needs. When one text is a prefix of the
// other, the shorter one comes first.
bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Counts one more than the number of CR LF pairs, so "a\r\nb" has two lines, and so has "a\r\n",
// whose second line is empty. A lone CR or LF does not split.
int LineCount(const std::string& text) {
  int lines = 1;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos;
       at = text.find("\r\n", at + 2)) {
    ++lines;
  }
  return lines;
}

// The bytes of the character that starts at `at`: one in Windows-1252, a
// whole UTF-8 sequence (or one stray byte) in Utf8.
std::size_t CharacterSize(std::string_view text, std::size_t at) {
  if (GetCodePage() != CodePage::Utf8) return 1;
  char32_t ignored = 0;
  return DecodeUtf8At(text, at, &ignored);
}

std::size_t CharacterCount(std::string_view text) {
  return GetCodePage() == CodePage::Utf8 ? Utf8Length(text) : text.size();
}

// What typing the text into the field leaves in it.
std::string Typed(const State& state, const WindowData& edit, std::string text,
                  std::string_view typed) {
  const bool multiLine = (edit.style & kStyleMultiLine) != 0;
  // npos stands for no limit; it stays in force for multi-line fields and for those with
  // kStyleAutoHScroll.
  std::size_t room = std::string::npos;
  if (!multiLine && (edit.style & kStyleAutoHScroll) == 0) {
    const int width = state.MetricsOf(edit.font).averageCharWidth;
    // Integer division drops a partly visible character: a field 75 pixels wide in the system font
    // (7 per character) takes 10. A font without a width gives no room at all, which also avoids
    // dividing by zero.
    room = width > 0 ? static_cast<std::size_t>(std::max(0, edit.rect.width() / width)) : 0;
  }
  // Text already in the field uses up room. If code has put in more than fits, that text stays,
  // but nothing can be typed after it.
  std::size_t characters = CharacterCount(text);
  for (std::size_t i = 0; i < typed.size();) {
    const std::size_t size = CharacterSize(typed, i);
    const char c = typed[i];
    // Only the LF produces a line end and a CR is dropped, so typing "\r\n" or "\n" gives the same
    // single CR LF.
    if (c == '\n' && multiLine) text += "\r\n";
    if (c != '\r' && c != '\n') {
      // Tested before the append and against whole characters, so a multi-byte character is taken
      // complete or not at all. The break discards the rest of the typed text too.
      if (characters >= room) break;
      text.append(typed.substr(i, size));
      ++characters;
    }
    i += size;
  }
  return text;
}

}  // namespace

HeadlessUi::HeadlessUi() : state_(std::make_unique<State>()) {
  // The replaced backend is remembered, so instances can nest: an inner one covers an outer one
  // until it is destroyed.
  previous_ = InstallBackend(this);
}

HeadlessUi::~HeadlessUi() {
  // If another backend has been installed over this one in the meantime, it is left in place,
  // since restoring previous_ would push it out.
  if (InstalledBackend() == this) InstallBackend(previous_);
}

// --- The MDI client and what is open -----------------------------------------

Window HeadlessUi::CreateMdiClient(int width, int height) {
  const Window handle = headless::NextHandle();
  WindowData client{.handle = handle,
                    .type = WindowType::MdiClient,
                    .rect = Rect{kMdiClientOrigin.x, kMdiClientOrigin.y, kMdiClientOrigin.x + width,
                                 kMdiClientOrigin.y + height},
                    .background = Background::LightGray};
  state_->windows.emplace(handle, std::move(client));
  return handle;
}

// The top left corner stays where it is. Children keep their own rectangles; only the active child
// of a maximised client sees its size change.
void HeadlessUi::ResizeMdiClient(Window client, int width, int height) {
  WindowData* mdi = state_->Find(client, WindowType::MdiClient);
  if (mdi == nullptr) return;
  mdi->rect.right = mdi->rect.left + width;
  mdi->rect.bottom = mdi->rect.top + height;
  const Window active = state_->ActiveChild(*mdi);
  if (mdi->maximized && active != 0) state_->SendSize(active);
}

// Returns a copy, so a test can close children while it loops over the result.
std::vector<Window> HeadlessUi::MdiChildren(Window client) const {
  const WindowData* mdi = state_->Find(client);
  return mdi == nullptr ? std::vector<Window>{} : mdi->children;
}

Window HeadlessUi::FindWindow(std::string_view className) const {
  for (const auto& [handle, window] : state_->windows) {
    if (window.type == WindowType::MdiChild && SameNoCase(window.className, className)) {
      return handle;
    }
  }
  return 0;
}

// Unlike class names, titles are compared byte for byte, case included.
Window HeadlessUi::FindWindowByTitle(std::string_view title) const {
  for (const auto& [handle, window] : state_->windows) {
    if (window.type == WindowType::MdiChild && window.text == title) return handle;
  }
  return 0;
}

std::optional<WindowInfo> HeadlessUi::Info(Window window) const {
  const WindowData* found = state_->Find(window);
  if (found == nullptr) return std::nullopt;
  return headless::MakeInfo(*state_, *found);
}

std::vector<ControlInfo> HeadlessUi::Controls(Window parent) const {
  std::vector<ControlInfo> controls;
  if (const WindowData* owner = state_->Find(parent)) {
    for (Window control : owner->controls) {
      controls.push_back(headless::MakeControlInfo(*state_, *state_->Find(control)));
    }
  }
  return controls;
}

std::optional<ControlInfo> HeadlessUi::Control(Window parent, int id) const {
  if (const WindowData* owner = state_->Find(parent)) {
    for (Window control : owner->controls) {
      const WindowData* found = state_->Find(control);
      if (found->id == id) return headless::MakeControlInfo(*state_, *found);
    }
  }
  return std::nullopt;
}

std::optional<ControlInfo> HeadlessUi::Control(Window control) const {
  const WindowData* found = state_->Find(control);
  if (found == nullptr || found->type != WindowType::Control) return std::nullopt;
  return headless::MakeControlInfo(*state_, *found);
}

std::vector<Window> HeadlessUi::OpenDialogs() const {
  std::vector<Window> dialogs;
  for (const auto& [handle, window] : state_->windows) {
    if (window.type == WindowType::Dialog) dialogs.push_back(handle);
  }
  return dialogs;
}

// Keeps overwriting the result, so the last match wins; that is the newest because handles grow
// and the table is walked in handle order.
Window HeadlessUi::FindDialog(int templateId) const {
  Window newest = 0;
  for (const auto& [handle, window] : state_->windows) {
    if (window.type == WindowType::Dialog && window.templateId == templateId) newest = handle;
  }
  return newest;
}

// --- A person's actions ---------------------------------------------------------

bool HeadlessUi::PressButton(Window parent, int id) {
  const Window button = state_->ControlOrFail(parent, id, "PressButton");
  return button != 0 && PressButton(button);
}

bool HeadlessUi::PressButton(Window button) {
  const WindowData* found = state_->FindControl(button, ControlKind::Button);
  if (found == nullptr) {
    ADD_FAILURE() << "PressButton: " << state_->Describe(button) << " is no button";
    return false;
  }
  // A disabled button is not a test failure: false tells the test that the press had no effect,
  // while ADD_FAILURE is kept for presses that make no sense.
  if (!state_->TakesInput(button)) return false;
  // Parent and id are copied out because drawing runs the parent's procedure, which may destroy
  // the button and leave found dangling.
  const Window parent = found->parent;
  const int id = found->id;
  if ((found->style & kStyleOwnerDraw) != 0) {
    state_->DrawButton(button, DrawAction::Select, true);
    state_->DrawButton(button, DrawAction::Select, false);
  }
  state_->SendCommand(parent, id, kNotifyNone);
  return true;
}

// True means the message was delivered, not that a menu appeared. A menu shown in response takes
// the next queued popup choice, if there is one.
bool HeadlessUi::RightClick(Window window, Point client) {
  if (!state_->TakesInput(window)) return false;
  state_->Send(window, Message{.kind = MessageKind::RightButtonDown, .point = client});
  return true;
}

bool HeadlessUi::ChoosePopupItem(Window window, Point client, int id) {
  if (!state_->TakesInput(window)) return false;
  // TrackPopupMenu adds one record per menu, so the count before the click tells whether a menu
  // came up and which record belongs to it.
  const std::size_t before = state_->popups.size();
  // Queued before the click, because the menu is tracked synchronously while RightClick is still
  // running.
  state_->popupChoices.push_back(id);
  RightClick(window, client);
  if (state_->popups.size() == before) {
    // Takes the unused choice back, so that it cannot answer some later, unrelated menu.
    state_->popupChoices.pop_back();
    ADD_FAILURE() << "ChoosePopupItem(" << id << "): " << state_->Describe(window)
                  << " showed no popup menu";
    return false;
  }
  // Indexed by the old count rather than taken from the end, since the command handler may itself
  // have shown further menus, which are recorded after this one.
  return state_->popups[before].chosen == id;
}

void HeadlessUi::QueuePopupChoice(int id) {
  state_->popupChoices.push_back(id);
}

bool HeadlessUi::SelectLine(Window parent, int id, int index) {
  const Window list = state_->ControlOrFail(parent, id, "SelectLine");
  return list != 0 && SelectLine(list, index);
}

bool HeadlessUi::SelectLine(Window list, int index) {
  WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  if (found == nullptr) {
    ADD_FAILURE() << "SelectLine: " << state_->Describe(list) << " is no list";
    return false;
  }
  // Input is checked before the index, so a disabled list returns false without a test failure
  // even when the line does not exist.
  if (!state_->TakesInput(list)) return false;
  if (index < 0 || index >= static_cast<int>(found->lines.size())) {
    ADD_FAILURE() << "SelectLine: " << state_->Describe(list) << " has no line " << index
                  << " (it has " << found->lines.size() << ")";
    return false;
  }
  // Stored before the notification, so a handler that calls ListGetSelection sees the new line.
  found->selection = index;
  if ((found->style & kStyleNotify) != 0) {
    state_->SendCommand(found->parent, found->id, kListSelectionChange);
  }
  return true;
}

bool HeadlessUi::DoubleClickLine(Window parent, int id, int index) {
  const Window list = state_->ControlOrFail(parent, id, "DoubleClickLine");
  return list != 0 && DoubleClickLine(list, index);
}

bool HeadlessUi::DoubleClickLine(Window list, int index) {
  if (!SelectLine(list, index)) return false;
  // The selection handler may have closed the window that holds the list, so the list is looked up
  // again. The double click is then left out, yet the result stays true because the input did
  // arrive.
  const WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  if (found != nullptr && (found->style & kStyleNotify) != 0) {
    state_->SendCommand(found->parent, found->id, kListDoubleClick);
  }
  return true;
}

bool HeadlessUi::Type(Window parent, int id, std::string_view text) {
  const Window edit = state_->ControlOrFail(parent, id, "Type");
  return edit != 0 && Type(edit, text);
}

bool HeadlessUi::Type(Window edit, std::string_view text) {
  WindowData* found = state_->FindEditable(edit);
  if (found == nullptr) {
    ADD_FAILURE() << "Type: " << state_->Describe(edit) << " is no edit field";
    return false;
  }
  if (!state_->TakesInput(edit) || (found->style & kStyleReadOnly) != 0) return false;
  std::string after = Typed(*state_, *found, found->text, text);
  // Nothing changed, for example because the field is full or only a line end was typed into a
  // one-line field. The input still reached the field, hence true, but no change is reported.
  if (after == found->text) return true;
  // The new text is in place before the parent hears of it, so the handler can read it with
  // GetText. After the command found may dangle and is not used.
  found->text = std::move(after);
  state_->SendCommand(found->parent, found->id, kEditChange);
  return true;
}

bool HeadlessUi::ReplaceText(Window parent, int id, std::string_view text) {
  const Window edit = state_->ControlOrFail(parent, id, "ReplaceText");
  return edit != 0 && ReplaceText(edit, text);
}

bool HeadlessUi::ReplaceText(Window edit, std::string_view text) {
  WindowData* found = state_->FindEditable(edit);
  if (found == nullptr) {
    ADD_FAILURE() << "ReplaceText: " << state_->Describe(edit) << " is no edit field";
    return false;
  }
  if (!state_->TakesInput(edit) || (found->style & kStyleReadOnly) != 0) return false;
  // Starting from an empty text makes clearing and typing a single step: the parent hears one
  // kEditChange, not two, and none if the outcome equals the old text.
  std::string after = Typed(*state_, *found, std::string(), text);
  if (after == found->text) return true;
  found->text = std::move(after);
  state_->SendCommand(found->parent, found->id, kEditChange);
  return true;
}

// Only delivers Close; whether the window goes away is up to its procedure, so true does not mean
// closed. Check IsWindow for that.
bool HeadlessUi::PressCloseBox(Window window) {
  const WindowData* found = state_->Find(window);
  if (found == nullptr ||
      (found->type != WindowType::MdiChild && found->type != WindowType::Dialog)) {
    ADD_FAILURE() << "PressCloseBox: " << state_->Describe(window) << " has no close box";
    return false;
  }
  if (!state_->TakesInput(window)) return false;
  state_->Send(window, Message{.kind = MessageKind::Close});
  return true;
}

bool HeadlessUi::Focus(Window window) {
  const WindowData* found = state_->Find(window);
  if (found == nullptr || !state_->TakesInput(window)) return false;
  if (found->type == WindowType::MdiChild) {
    Activate(*state_, found->parent, window, false);
    return true;
  }
  if (found->type == WindowType::Control) {
    const WindowData* owner = state_->Find(found->parent);
    if (owner != nullptr && owner->type == WindowType::MdiChild) {
      // Activating the child gives the child itself the focus, so this has to come before the
      // focus is moved to the control; the other way round, the control would lose it again.
      Activate(*state_, owner->parent, owner->handle, false);
    }
    // The activation ran procedures that may have destroyed the control.
    if (state_->Find(window) != nullptr) state_->focus = window;
    return true;
  }
  GiveFocus(*state_, window);
  return true;
}

// --- Records, the queue and the transcript ------------------------------------

const std::vector<DialogRecord>& HeadlessUi::Dialogs() const {
  return state_->dialogs;
}
const std::vector<MessageBoxRecord>& HeadlessUi::MessageBoxes() const {
  return state_->messageBoxes;
}
const std::vector<FileDialogRecord>& HeadlessUi::FileDialogs() const {
  return state_->fileDialogs;
}
const std::vector<PopupRecord>& HeadlessUi::Popups() const {
  return state_->popups;
}
const std::vector<std::string>& HeadlessUi::Unexpected() const {
  return state_->unexpected;
}
const std::vector<std::string>& HeadlessUi::Transcript() const {
  return state_->transcript;
}

std::string HeadlessUi::TranscriptText() const {
  std::string text;
  for (const std::string& line : state_->transcript) text += line + "\n";
  return text;
}

// The window is not checked here. Should it be gone by the time the message is dispatched, Send
// drops the message.
void HeadlessUi::PostMessage(Window window, const Message& message) {
  state_->queue.push_back(QueuedMessage{window, message});
}

void HeadlessUi::PostCommand(Window window, int id, int notification) {
  PostMessage(window,
              Message{.kind = MessageKind::Command, .id = id, .notification = notification});
}

std::size_t HeadlessUi::QueuedMessages() const {
  return state_->queue.size();
}

int HeadlessUi::LiveMenus() const {
  return static_cast<int>(state_->menus.size());
}

// --- Backend: classes and the MDI client ----------------------------------------

std::intptr_t HeadlessUi::DefaultChildProc(Window window, const Message* message) {
  if (message == nullptr || message->kind != MessageKind::Close) return 0;
  if (const WindowData* child = state_->Find(window, WindowType::MdiChild)) {
    // Goes through MdiDestroy rather than State::Destroy so that the next child is activated.
    // After the call the window no longer exists, and a procedure that forwarded Close here must
    // not use it.
    MdiDestroy(child->parent, window);
  }
  return 0;
}

// Refuses an empty name, a class without a procedure, and a name already registered in any mix of
// upper and lower case, because MdiCreate looks classes up without regard to case.
bool HeadlessUi::RegisterWindowClass(const WindowClass& windowClass) {
  if (windowClass.name == nullptr || *windowClass.name == '\0' || windowClass.proc == nullptr) {
    return false;
  }
  for (const ClassData& known : state_->classes) {
    if (SameNoCase(known.name, windowClass.name)) return false;
  }
  int icon = 0;
  // An icon id absent from the resources becomes 0, so a test reading WindowInfo::icon sees a
  // nonzero id only when the icon can be found.
  if (windowClass.resources != nullptr && FindIcon(*windowClass.resources, windowClass.icon)) {
    icon = windowClass.icon;
  }
  state_->classes.push_back(
      ClassData{windowClass.name, windowClass.proc, icon, windowClass.background});
  return true;
}

// Open children are unaffected, since MdiCreate copied the procedure, name, icon and background
// into each of them.
bool HeadlessUi::UnregisterWindowClass(const char* name) {
  if (name == nullptr) return false;
  return std::erase_if(state_->classes,
                       [name](const ClassData& known) { return SameNoCase(known.name, name); }) > 0;
}

Window HeadlessUi::MdiCreate(Window client, const MdiCreateRecord& record) {
  WindowData* mdi = state_->Find(client, WindowType::MdiClient);
  if (mdi == nullptr || record.className == nullptr) return 0;
  auto known =
      std::find_if(state_->classes.begin(), state_->classes.end(),
                   [&](const ClassData& c) { return SameNoCase(c.name, record.className); });
  if (known == state_->classes.end()) return 0;

  // The counter goes up for each child created, even one with an explicit place, and does not go
  // back when children close. The ninth child therefore starts at offset 0 again.
  const int step = kCascadeStep * (mdi->created++ % 8);
  const Rect area = state_->ClientRect(*mdi);
  const int x = record.x == kDefaultPlace ? step : record.x;
  const int y = record.y == kDefaultPlace ? step : record.y;
  // Multiplying first matters, as 3 / 4 alone would be 0 in integers. An 800 x 600 client gives
  // 600 x 450. Each of the four values takes its default independently of the others.
  const int width = record.width == kDefaultPlace ? area.width() * 3 / 4 : record.width;
  const int height = record.height == kDefaultPlace ? area.height() * 3 / 4 : record.height;
  const Window handle = headless::NextHandle();
  WindowData child{.handle = handle,
                   .type = WindowType::MdiChild,
                   .parent = client,
                   .className = known->name,
                   .text = record.title == nullptr ? "" : record.title,
                   .proc = known->proc,
                   .rect = Rect{x, y, x + width, y + height},
                   .style = record.style,
                   .background = known->background,
                   .icon = known->icon};
  // The handle enters the parent's list and the window enters the table with no message in
  // between, so no procedure can meet a listed child that cannot be found.
  mdi->children.push_back(handle);
  const bool maximized = mdi->maximized;
  state_->windows.emplace(handle, std::move(child));
  state_->Note("opened " + state_->Describe(handle));

  state_->Send(handle, Message{.kind = MessageKind::Create, .param = record.param});
  // A child that destroyed itself while handling Create gets no further messages. The returned
  // handle is then already invalid, and the caller has to ask IsWindow to notice.
  if (state_->Find(handle) == nullptr) return handle;
  // SendSize cannot be used here: the child is not active yet, so ClientRect would give its own
  // size even in a maximised client. The size it is about to be shown with is worked out by hand
  // instead.
  const Rect size = maximized ? area : Rect{0, 0, width, height};
  state_->Send(handle,
               Message{.kind = MessageKind::Size, .width = size.width(), .height = size.height()});
  // Passing true holds back a second Size for the new child; in a maximised client the child
  // active until now is still told its restored size.
  Activate(*state_, client, handle, true);
  return handle;
}

void HeadlessUi::MdiActivate(Window client, Window child) {
  Activate(*state_, client, child, false);
}

// Does not go through Activate, which sends no Size to a child that is already active; maximising
// the active child for the first time does change its size.
void HeadlessUi::MdiMaximize(Window client, Window child) {
  WindowData* mdi = state_->Find(client, WindowType::MdiClient);
  const WindowData* target = state_->Find(child, WindowType::MdiChild);
  if (mdi == nullptr || target == nullptr || target->parent != client) return;
  const bool wasMaximized = mdi->maximized;
  const Window previous = state_->ActiveChild(*mdi);
  if (wasMaximized && previous == child) return;
  // The flag and the activation list are both updated before the first SendSize, since the sizes
  // are derived from them.
  mdi->maximized = true;
  std::erase(mdi->activation, child);
  mdi->activation.push_back(child);
  // Only a child that was shown maximised has a size to go back to. On the first maximise, the
  // previous child had its own size all along.
  if (wasMaximized && previous != 0) state_->SendSize(previous);
  state_->SendSize(child);
  if (state_->Find(child) != nullptr) GiveFocus(*state_, child);
}

void HeadlessUi::MdiDestroy(Window client, Window child) {
  WindowData* mdi = state_->Find(client, WindowType::MdiClient);
  const WindowData* target = state_->Find(child, WindowType::MdiChild);
  if (mdi == nullptr || target == nullptr || target->parent != client) return;
  // Has to be read before the destruction, which takes the child out of the activation list.
  const bool wasActive = state_->ActiveChild(*mdi) == child;
  state_->Destroy(child);
  // Destroy clears the focus when the child or anything inside it held it, so a handle that finds
  // nothing means that the focus needs a new home.
  const bool focusLost = state_->Find(state_->focus) == nullptr;
  mdi = state_->Find(client, WindowType::MdiClient);
  if (mdi == nullptr) return;
  if (mdi->children.empty()) mdi->maximized = false;
  const Window next = state_->ActiveChild(*mdi);
  if (next == 0) return;
  // The successor now fills the client in place of the destroyed child. Closing an inactive child
  // changes no other child's size.
  if (wasActive && mdi->maximized) state_->SendSize(next);
  // The Size handler may have destroyed the successor, so it is looked up once more before it gets
  // the focus.
  if ((wasActive || focusLost) && state_->Find(next) != nullptr) GiveFocus(*state_, next);
}

Window HeadlessUi::MdiGetActive(Window client, bool* maximized) {
  const WindowData* mdi = state_->Find(client, WindowType::MdiClient);
  const Window active = mdi == nullptr ? 0 : state_->ActiveChild(*mdi);
  // A nonzero active child implies that mdi was found, so the short circuit guards the
  // dereference.
  if (maximized != nullptr) *maximized = active != 0 && mdi->maximized;
  return active;
}

// --- Backend: windows and controls ----------------------------------------------

Window HeadlessUi::CreateControl(Window parent, const ControlSpec& spec) {
  WindowData* owner = state_->Find(parent);
  if (owner == nullptr ||
      (owner->type != WindowType::MdiChild && owner->type != WindowType::Dialog)) {
    return 0;
  }
  const Window handle = headless::NextHandle();
  owner->controls.push_back(handle);
  WindowData control{.handle = handle,
                     .type = WindowType::Control,
                     .parent = parent,
                     .text = spec.text == nullptr ? "" : spec.text,
                     .rect = Rect{spec.x, spec.y, spec.x + spec.width, spec.y + spec.height},
                     .style = spec.style,
                     .kind = spec.kind,
                     .id = spec.id,
                     .font = state_->stock.systemFont};
  state_->windows.emplace(handle, std::move(control));
  return handle;
}

Window HeadlessUi::GetControl(Window parent, int id) {
  if (const WindowData* owner = state_->Find(parent)) {
    for (Window control : owner->controls) {
      if (state_->Find(control)->id == id) return control;
    }
  }
  return 0;
}

Window HeadlessUi::GetParent(Window window) {
  const WindowData* found = state_->Find(window);
  return found == nullptr ? 0 : found->parent;
}

bool HeadlessUi::IsWindow(Window window) {
  return state_->Find(window) != nullptr;
}

// Stores the text as it is, without the width limit or the line end handling that typing applies.
void HeadlessUi::SetText(Window window, std::string_view text) {
  if (WindowData* found = state_->Find(window)) {
    found->text = std::string(text);
    found->dirty = true;
  }
}

std::string HeadlessUi::GetText(Window window) {
  const WindowData* found = state_->Find(window);
  return found == nullptr ? std::string() : found->text;
}

void HeadlessUi::MoveWindow(Window window, int x, int y, int width, int height, bool repaint) {
  WindowData* found = state_->Find(window);
  if (found == nullptr) return;
  // For the MDI client x and y are ignored and only the size is taken over, so that a maximised
  // child hears of the change.
  if (found->type == WindowType::MdiClient) {
    ResizeMdiClient(window, width, height);
    return;
  }
  // Client rectangles are compared instead of the window's own, so a plain move sends no Size. Nor
  // does resizing a maximised child, whose new rectangle is stored and shows once it is restored.
  const Rect before = state_->ClientRect(*found);
  found->rect = Rect{x, y, x + width, y + height};
  if (repaint) found->dirty = true;
  if (found->type == WindowType::Control) {
    // The parent is marked as well, because moving the control uncovers part of the parent's area.
    if (WindowData* parent = state_->Find(found->parent); parent != nullptr && repaint) {
      parent->dirty = true;
    }
    return;
  }
  const Rect after = state_->ClientRect(*found);
  if (before.width() != after.width() || before.height() != after.height()) {
    // SendSize marks the window for painting even when repaint is false.
    state_->SendSize(window);
  }
}

Rect HeadlessUi::GetClientRect(Window window) {
  const WindowData* found = state_->Find(window);
  return found == nullptr ? Rect{} : state_->ClientRect(*found);
}

Point HeadlessUi::ClientToScreen(Window window, Point point) {
  const WindowData* found = state_->Find(window);
  if (found == nullptr) return point;
  const Point origin = state_->ScreenOrigin(*found);
  return Point{origin.x + point.x, origin.y + point.y};
}

void HeadlessUi::Invalidate(Window window) {
  if (WindowData* found = state_->Find(window)) found->dirty = true;
}

void HeadlessUi::SetFocus(Window window) {
  // Handle 0 takes the focus away from everything, whereas an unknown handle is ignored and leaves
  // the focus where it is.
  if (window == 0) {
    state_->focus = 0;
    return;
  }
  const WindowData* found = state_->Find(window);
  if (found == nullptr) return;
  // Unlike the test action Focus, this neither activates the MDI child around the control nor asks
  // whether the control takes input.
  if (found->type == WindowType::Control) {
    state_->focus = window;
    return;
  }
  GiveFocus(*state_, window);
}

Window HeadlessUi::GetFocus() {
  return state_->Find(state_->focus) == nullptr ? 0 : state_->focus;
}

// Changes only the window's own flag. TakesInput combines it with the flags further up, so
// controls of a disabled dialog still report themselves as enabled.
void HeadlessUi::EnableWindow(Window window, bool enabled) {
  if (WindowData* found = state_->Find(window)) {
    found->enabled = enabled;
    found->dirty = true;
  }
}

bool HeadlessUi::IsWindowEnabled(Window window) {
  const WindowData* found = state_->Find(window);
  return found != nullptr && found->enabled;
}

void HeadlessUi::SendClose(Window window) {
  state_->Send(window, Message{.kind = MessageKind::Close});
}

std::intptr_t HeadlessUi::SendCommand(Window window, int id, int notification) {
  return state_->SendCommand(window, id, notification);
}

void HeadlessUi::DestroyWindow(Window window) {
  const WindowData* found = state_->Find(window);
  if (found == nullptr) return;
  // An MDI child takes the longer way so that its successor is activated, sized and focused; a
  // dialog or control is simply removed.
  if (found->type == WindowType::MdiChild) {
    MdiDestroy(found->parent, window);
    return;
  }
  state_->Destroy(window);
}

Object HeadlessUi::StockFixedFont() {
  return state_->stock.fixedFont;
}

void HeadlessUi::SetFont(Window control, Object font, bool redraw) {
  WindowData* found = state_->Find(control, WindowType::Control);
  const headless::ObjectData* object = state_->FindObject(font);
  // Refusing anything but a live font keeps the control's old one, whose metrics Typed uses for
  // the width limit.
  if (found == nullptr || object == nullptr || object->kind != headless::ObjectKind::Font) return;
  found->font = font;
  if (redraw) found->dirty = true;
}

// --- Backend: lists and edit fields ---------------------------------------------

void HeadlessUi::ListReset(Window list) {
  if (WindowData* found = state_->FindControl(list, ControlKind::ListBox)) {
    found->lines.clear();
    // The selection has to be -1 or a valid index into lines, so it goes when the lines go.
    found->selection = -1;
    found->dirty = true;
  }
}

int HeadlessUi::ListInsert(Window list, int index, std::string_view text) {
  WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  if (found == nullptr) return -1;
  auto& lines = found->lines;
  const int count = static_cast<int>(lines.size());
  int at = index;
  // Index -1 means "let the list decide": by order in a sorted list, at the end otherwise. An
  // explicit index is used as given, even in a sorted list.
  if (index == -1 && (found->style & kStyleSorted) != 0) {
    // upper_bound finds the first line greater than the text, which puts a new line after its
    // equals: "ALPHA" added to Alpha, beta lands at index 1. It relies on the lines being in that
    // order already.
    auto after = std::upper_bound(
        lines.begin(), lines.end(), text,
        [](std::string_view value, const ListLine& line) { return LessNoCase(value, line.text); });
    at = static_cast<int>(after - lines.begin());
  } else if (index == -1) {
    at = count;
  } else if (index < 0 || index > count) {
    return -1;
  }
  lines.insert(lines.begin() + at, ListLine{std::string(text), 0});
  if (found->selection >= at) ++found->selection;
  found->dirty = true;
  return at;
}

void HeadlessUi::ListDelete(Window list, int index) {
  WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  if (found == nullptr || index < 0 || index >= static_cast<int>(found->lines.size())) return;
  found->lines.erase(found->lines.begin() + index);
  if (found->selection == index) {
    found->selection = -1;
  } else if (found->selection > index) {
    --found->selection;
  }
  found->dirty = true;
}

int HeadlessUi::ListCount(Window list) {
  const WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  return found == nullptr ? 0 : static_cast<int>(found->lines.size());
}

// An index out of range gives an empty text, just as an empty line does; use ListCount to tell
// them apart.
std::string HeadlessUi::ListGetText(Window list, int index) {
  const WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  if (found == nullptr || index < 0 || index >= static_cast<int>(found->lines.size())) return {};
  return found->lines[index].text;
}

void HeadlessUi::ListSetSelection(Window list, int index) {
  WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  if (found == nullptr) return;
  const bool inRange = index >= 0 && index < static_cast<int>(found->lines.size());
  found->selection = inRange ? index : -1;
  found->dirty = true;
}

int HeadlessUi::ListGetSelection(Window list) {
  const WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  return found == nullptr ? -1 : found->selection;
}

// The value travels with its line when others are inserted or deleted around it. A new line starts
// with 0, which is also what reading an invalid index returns. The list is not marked for
// painting, as its texts have not changed.
void HeadlessUi::ListSetItemData(Window list, int index, std::int32_t data) {
  WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  if (found == nullptr || index < 0 || index >= static_cast<int>(found->lines.size())) return;
  found->lines[index].data = data;
}

std::int32_t HeadlessUi::ListGetItemData(Window list, int index) {
  const WindowData* found = state_->FindControl(list, ControlKind::ListBox);
  if (found == nullptr || index < 0 || index >= static_cast<int>(found->lines.size())) return 0;
  return found->lines[index].data;
}

void HeadlessUi::SetRedraw(Window window, bool redraw) {
  if (WindowData* found = state_->Find(window)) {
    found->redraw = redraw;
    // Turning redraw back on marks the window, so that changes made while it was off get painted;
    // turning it off marks nothing.
    if (redraw) found->dirty = true;
  }
}

int HeadlessUi::EditLineCount(Window edit) {
  const WindowData* found = state_->FindControl(edit, ControlKind::Edit);
  return found == nullptr ? 0 : LineCount(found->text);
}

std::string HeadlessUi::EditGetLine(Window edit, int line) {
  const WindowData* found = state_->FindControl(edit, ControlKind::Edit);
  if (found == nullptr || line < 0) return {};
  const std::string& text = found->text;
  std::size_t start = 0;
  for (int i = 0; i < line; ++i) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) return {};
    start = end + 2;
  }
  const std::size_t end = text.find("\r\n", start);
  // After a trailing CR LF start equals the text's length, which substr accepts, returning the
  // empty last line.
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// --- Backend: menus ---------------------------------------------------------------

Menu HeadlessUi::CreatePopupMenu() {
  const Menu handle = headless::NextHandle();
  state_->menus.emplace(handle, MenuData{});
  return handle;
}

void HeadlessUi::AppendMenuItem(Menu menu, int id, const char* text) {
  auto it = state_->menus.find(menu);
  if (it != state_->menus.end()) it->second.items.emplace_back(id, text == nullptr ? "" : text);
}

void HeadlessUi::DestroyMenu(Menu menu) {
  state_->menus.erase(menu);
}

void HeadlessUi::TrackPopupMenu(Menu menu, Window owner, Point screen) {
  auto it = state_->menus.find(menu);
  if (it == state_->menus.end()) return;
  // The items are copied into the record, so the history stays readable after the module destroys
  // the menu.
  PopupRecord record{.owner = owner, .screen = screen, .items = it->second.items};
  std::string line = "popup menu of " + state_->Describe(owner) + " at (" +
                     std::to_string(screen.x) + ", " + std::to_string(screen.y) + "):";
  for (const auto& [id, text] : record.items) line += " [" + std::to_string(id) + " " + text + "]";
  if (!state_->popupChoices.empty()) {
    const int choice = state_->popupChoices.front();
    // Each tracked menu uses up one queued choice, even one it does not offer; in that case the
    // failure is reported and the menu counts as dismissed.
    state_->popupChoices.pop_front();
    const bool offered = std::any_of(record.items.begin(), record.items.end(),
                                     [choice](const auto& item) { return item.first == choice; });
    if (offered) {
      record.chosen = choice;
    } else {
      ADD_FAILURE() << "the popup menu has no item " << choice << ":" << line;
    }
  }
  // Because 0 means dismissed, an item with id 0 cannot be told from no choice at all.
  line += record.chosen == 0 ? " -> dismissed" : " -> chose " + std::to_string(record.chosen);
  state_->Note(std::move(line));
  // Saved before the record is moved into the history.
  const int chosen = record.chosen;
  state_->popups.push_back(std::move(record));
  // The command goes last, after the transcript line and the record, so whatever the handler does,
  // further menus included, is logged after this menu. An owner that takes no input still has its
  // menu recorded but gets no command.
  if (chosen != 0 && state_->TakesInput(owner)) state_->SendCommand(owner, chosen, kNotifyNone);
}

// --- Backend: the message queue ---------------------------------------------------

bool HeadlessUi::PeekMessage(QueuedMessage* queued) {
  // With no place to put the message, the queue is left untouched, so nothing is lost.
  if (state_->queue.empty() || queued == nullptr) return false;
  *queued = state_->queue.front();
  state_->queue.pop_front();
  return true;
}

bool HeadlessUi::IsDialogMessage(Window dialog, const QueuedMessage& queued) {
  if (state_->Find(dialog, WindowType::Dialog) == nullptr) return false;
  const WindowData* target = state_->Find(queued.window);
  // Only direct items of this dialog count. An item that has been destroyed since the message was
  // posted is no longer found, and the message is then not the dialog's.
  const bool forItem =
      target != nullptr && target->type == WindowType::Control && target->parent == dialog;
  if (queued.window != dialog && !forItem) return false;
  // Even a message for an item goes to the dialog, because controls have no procedure of their
  // own.
  state_->Send(dialog, queued.message);
  return true;
}

// Delivers without asking TakesInput, so posted messages also reach a disabled window.
void HeadlessUi::DispatchMessage(const QueuedMessage& queued) {
  state_->Send(queued.window, queued.message);
}

}  // namespace zeb::ui
