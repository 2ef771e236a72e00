// The headless backend's keyboard and combo boxes: the shortcuts of MDI
// children and dialogs, keys a list takes, the choices of a combo box, and
// tooltips. The semantics are the ones written down in headless_ui.h.
#include <gtest/gtest.h>

#include "platform/ui/headless/headless_state.h"
#include "platform/ui/headless/headless_ui.h"

namespace zeb::ui {

using headless::State;
using headless::WindowData;

namespace {

// The MDI child or dialog a window belongs to (itself, for one of those).
Window OwnerOf(const State& state, Window window) {
  // The walk starts at the window itself and follows parent links. A control yields the child or
  // dialog it sits in, and a handle that finds no window gives 0.
  for (const WindowData* at = state.Find(window); at != nullptr; at = state.Find(at->parent)) {
    if (at->type == WindowType::MdiChild || at->type == WindowType::Dialog) return at->handle;
    // Reaching the client means no child was met on the way, so the answer is 0 instead of a
    // dialog further up.
    if (at->type == WindowType::MdiClient) break;
  }
  return 0;
}

}  // namespace

// --- A person's actions ---------------------------------------------------------

bool HeadlessUi::ChooseComboEntry(Window parent, int id, int index) {
  const Window combo = state_->ControlOrFail(parent, id, "ChooseComboEntry");
  WindowData* found = state_->FindControl(combo, ControlKind::ComboBox);
  // A zero handle gets no message here, so this failure speaks only of a control that exists but
  // is of another kind.
  if (combo != 0 && found == nullptr) {
    ADD_FAILURE() << "ChooseComboEntry: " << state_->Describe(combo) << " is no combo box";
  }
  // Refused input returns false without a test failure, and it is tested before the index, so a
  // bad index on such a combo box also stays quiet.
  if (found == nullptr || !state_->TakesInput(combo)) return false;
  if (index < 0 || index >= static_cast<int>(found->lines.size())) {
    ADD_FAILURE() << "ChooseComboEntry: " << state_->Describe(combo) << " has no choice "
                  << index << " (it has " << found->lines.size() << ")";
    return false;
  }
  // The text changes before the command goes out, so a handler that reads the combo box sees the
  // new choice. Choosing the same entry again still sends the command.
  found->text = found->lines[index].text;
  state_->SendCommand(found->parent, found->id, kEditChange);
  return true;
}

// Returns whether the key was taken. The shortcuts of the owning window are tried first, and only
// a key none of them matches is offered to the window itself as a list.
bool HeadlessUi::PressKey(Window window, int key, std::uint8_t modifiers) {
  if (!state_->TakesInput(window)) return false;
  const Window owner = OwnerOf(*state_, window);
  if (const WindowData* holder = state_->Find(owner)) {
    for (const Accelerator& shortcut : holder->accelerators) {
      // Modifiers must be equal, not merely included: Ctrl+Shift+R does not set off a Ctrl+R
      // shortcut. With duplicate entries the first one wins.
      if (shortcut.key == key && shortcut.modifiers == modifiers) {
        state_->Note("shortcut " + AcceleratorText(shortcut) + " in " + state_->Describe(owner));
        state_->SendCommand(owner, shortcut.id, kNotifyNone);
        // Leaving at once matters, since the command's handler may call SetAccelerators and
        // replace the vector this loop walks.
        return true;
      }
    }
  }
  const WindowData* list = state_->FindControl(window, ControlKind::ListBox);
  if (list == nullptr || (list->style & kStyleWantKeys) == 0) return false;
  // The parent hears of the key under the list's id, with the key in param. The modifiers are not
  // passed on, so Delete and Ctrl+Delete look alike to it.
  state_->Send(list->parent, Message{.kind = MessageKind::Command,
                                     .id = list->id,
                                     .notification = kListKey,
                                     .param = key});
  return true;
}

// --- Backend --------------------------------------------------------------------------

int HeadlessUi::ComboInsert(Window combo, std::string_view text) {
  WindowData* found = state_->FindControl(combo, ControlKind::ComboBox);
  if (found == nullptr) return -1;
  // Entries are appended without sorting or a check for duplicates, so the index returned is the
  // old count: 0 for the first, 1 for the second.
  found->lines.push_back(ListLine{.text = std::string(text)});
  return static_cast<int>(found->lines.size()) - 1;
}

int HeadlessUi::ComboCount(Window combo) {
  const WindowData* found = state_->FindControl(combo, ControlKind::ComboBox);
  return found == nullptr ? 0 : static_cast<int>(found->lines.size());
}

std::string HeadlessUi::ComboGetText(Window combo, int index) {
  const WindowData* found = state_->FindControl(combo, ControlKind::ComboBox);
  // A bad index gives the same empty string as an empty entry; ComboCount tells the two apart.
  if (found == nullptr || index < 0 || index >= static_cast<int>(found->lines.size())) return {};
  return found->lines[index].text;
}

void HeadlessUi::SetToolTip(Window control, std::string_view text) {
  if (WindowData* found = state_->Find(control, WindowType::Control)) {
    found->toolTip = std::string(text);
  }
}

void HeadlessUi::SetAccelerators(Window window, const Accelerator* accelerators,
                                 std::size_t count) {
  WindowData* found = state_->Find(window);
  // Only these two types can own shortcuts, because OwnerOf stops at no other; a table kept
  // elsewhere would not be looked up.
  if (found == nullptr ||
      (found->type != WindowType::MdiChild && found->type != WindowType::Dialog)) {
    return;
  }
  // The new table replaces the old one whole, and a count of 0 clears it.
  found->accelerators.assign(accelerators, accelerators + count);
}

}  // namespace zeb::ui
