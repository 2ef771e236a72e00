// The Qt backend's keyboard and combo boxes: shortcuts of MDI children and
// dialogs as QShortcuts that send the window its Command, the keys a list
// that wants them hears of, editable QComboBoxes with their choices, and
// tooltips.
//
// A shortcut lives on the window's widget with the context "the widget and
// its children", so it acts while the focus is anywhere inside the window
// and nowhere else; a disabled window ignores it as it ignores clicks.
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>

#include <algorithm>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_widgets.h"

namespace zeb::ui::qt {
namespace {

constexpr char kShortcutTag[] = "zeb-accelerator";

Qt::Key QtKeyOf(int key) {
  switch (key) {
    case kKeyEnter: return Qt::Key_Return;
    case kKeyPageUp: return Qt::Key_PageUp;
    case kKeyPageDown: return Qt::Key_PageDown;
    case kKeyUp: return Qt::Key_Up;
    case kKeyDown: return Qt::Key_Down;
    case kKeyDelete: return Qt::Key_Delete;
    default: break;
  }
  // Letters and digits are their ASCII codes in both.
  return static_cast<Qt::Key>(key);
}

QKeySequence SequenceOf(const Accelerator& accelerator) {
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  if ((accelerator.modifiers & kModifierCtrl) != 0) modifiers |= Qt::ControlModifier;
  if ((accelerator.modifiers & kModifierShift) != 0) modifiers |= Qt::ShiftModifier;
  if ((accelerator.modifiers & kModifierAlt) != 0) modifiers |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(modifiers, QtKeyOf(accelerator.key)));
}

}  // namespace

QWidget* QtBackend::MakeCombo(QWidget* parent, Window handle, const ControlSpec& control) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setFrame((control.style & kStyleBorder) != 0);
  QLineEdit* edit = combo->lineEdit();
  if ((control.style & kStyleAutoHScroll) == 0) edit->setValidator(new WidthLimit(edit));
  QObject::connect(edit, &QLineEdit::textEdited, &anchor_, [this, handle] { EditChanged(handle); });
  QObject::connect(combo, &QComboBox::activated, &anchor_, [this, handle] { EditChanged(handle); });
  ScopedCodeChange code(this);
  combo->setEditText(ToQt(control.text != nullptr ? control.text : ""));
  return combo;
}

int QtBackend::ComboInsert(Window combo, std::string_view text) {
  const WindowEntry* entry = FindControl(combo, ControlKind::ComboBox);
  if (entry == nullptr) return -1;
  auto* widget = static_cast<QComboBox*>(entry->widget.data());
  ScopedCodeChange code(this);
  // Adding a choice leaves the text the caller sees alone.
  const QString text0 = widget->currentText();
  widget->addItem(ToQt(text));
  widget->setEditText(text0);
  return widget->count() - 1;
}

int QtBackend::ComboCount(Window combo) {
  const WindowEntry* entry = FindControl(combo, ControlKind::ComboBox);
  return entry == nullptr ? 0 : static_cast<QComboBox*>(entry->widget.data())->count();
}

std::string QtBackend::ComboGetText(Window combo, int index) {
  const WindowEntry* entry = FindControl(combo, ControlKind::ComboBox);
  if (entry == nullptr) return {};
  const auto* widget = static_cast<const QComboBox*>(entry->widget.data());
  return index < 0 || index >= widget->count() ? std::string() : FromQt(widget->itemText(index));
}

void QtBackend::SetToolTip(Window control, std::string_view text) {
  const WindowEntry* entry = Find(control);
  if (entry == nullptr || entry->type != WindowType::Control || entry->widget == nullptr) return;
  entry->widget->setToolTip(ToQt(text));
}

void QtBackend::SetAccelerators(Window window, const Accelerator* accelerators,
                                std::size_t count) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr || entry->widget == nullptr ||
      (entry->type != WindowType::MdiChild && entry->type != WindowType::Dialog)) {
    return;
  }
  QWidget* widget = entry->widget;
  for (QShortcut* old : widget->findChildren<QShortcut*>(kShortcutTag, Qt::FindDirectChildrenOnly)) {
    delete old;
  }
  for (std::size_t i = 0; i < count; ++i) {
    auto* shortcut = new QShortcut(SequenceOf(accelerators[i]), widget);
    shortcut->setObjectName(kShortcutTag);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    const int id = accelerators[i].id;
    QObject::connect(shortcut, &QShortcut::activated, &anchor_, [this, window, id] {
      SendInput(window, {.kind = MessageKind::Command, .id = id, .notification = kNotifyNone});
    });
  }
}

bool QtBackend::ListKey(Window list, int key) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr || (entry->style & kStyleWantKeys) == 0 || !TakesInput(list)) return false;
  SendInput(entry->parent, {.kind = MessageKind::Command,
                            .id = entry->id,
                            .notification = kListKey,
                            .param = key});
  return true;
}

}  // namespace zeb::ui::qt
