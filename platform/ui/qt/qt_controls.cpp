// The Qt backend's controls: buttons (plain or drawn by their parent), list
// boxes, one- and multi-line edit fields and static texts, and the list and
// edit calls.
//
// Controls report to their parent window's procedure: a button's click is
// Command(id); a list with kStyleNotify reports each selection the user makes
// (a click on a line, even the selected one; a key that moves the selection)
// and each double click; an edit field reports each change the user makes.
// What code changes reports nothing. Sorted lists keep their lines in byte
// order without regard to ASCII case, a new line after its equals; deleting
// the selected line leaves no line selected. Multi-line fields keep CR LF
// line ends on the module's side and '\n' in Qt.
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_widgets.h"

namespace zeb::ui::qt {
namespace {

// The byte order of sorted lists: ASCII letters compare without case.
bool SortsBefore(const std::string& a, const std::string& b) {
  // Two strings that differ in letter case alone sort neither way: for "Alpha" and "ALPHA" both
  // calls return false, which is how ListInsert recognises equals. A string that is a prefix of
  // the other sorts first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The cast matters for bytes from 0x80 up: where char is signed they would reach tolower as
    // negative numbers, which is undefined.
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The lines of a multi-line field, split on its line ends alone.
QStringList EditLines(const QPlainTextEdit& edit) {
  QStringList lines;
  // A block ends at a paragraph break, and a line separator inside a block is a line end too.
  // Wrapping on screen adds no lines. The split keeps empty parts, so a blank block still yields
  // one empty line: "a\n\nb" gives "a", "" and "b".
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
    lines += block.text().split(QChar::LineSeparator);
  }
  // Keeps the result at one line or more, so an empty field counts as one empty line.
  if (lines.isEmpty()) lines += QString();
  return lines;
}

// Centre is tested before right and wins if both bits are set; with neither the text goes left.
// The top flag is given in each case because a QLabel otherwise centres its text vertically.
Qt::Alignment StaticAlignment(std::uint32_t style) {
  if ((style & kStyleAlignCentre) != 0) return Qt::AlignHCenter | Qt::AlignTop;
  if ((style & kStyleAlignRight) != 0) return Qt::AlignRight | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

Qt::ScrollBarPolicy ScrollBar(std::uint32_t style, std::uint32_t bit) {
  return (style & bit) != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
}

}  // namespace

// --- Creating controls ------------------------------------------------------------

Window QtBackend::CreateControl(Window parent, const ControlSpec& control) {
  // Controls can sit in an MDI child or a dialog. For another parent, or an unknown handle,
  // nothing is created and 0 is returned.
  const WindowEntry* owner = Find(parent);
  if (owner == nullptr ||
      (owner->type != WindowType::MdiChild && owner->type != WindowType::Dialog)) {
    return 0;
  }
  QWidget* host = owner->widget;
  // The handle is taken before the widget exists because the signal handlers connected in
  // MakeControl capture it. The entry they look up is added further down, by Register.
  const Window handle = NextHandle();
  QWidget* widget = MakeControl(host, handle, control);
  // A negative size becomes 0, so a width of -5 gives an empty widget; the position is passed on
  // as it is.
  widget->setGeometry(control.x, control.y, std::max(0, control.width),
                      std::max(0, control.height));
  // The kind, id and style stored here drive the later calls: FindControl compares the kind,
  // reports carry the id, and kStyleNotify and kStyleSorted are read back from the style.
  Register(handle, {.type = WindowType::Control,
                    .widget = widget,
                    .parent = parent,
                    .controlKind = control.kind,
                    .id = control.id,
                    .style = control.style});
  // Qt keeps a child hidden when it is added to a parent that is already on screen, so it has to
  // be shown explicitly.
  widget->show();
  return handle;
}

QWidget* QtBackend::MakeControl(QWidget* parent, Window handle, const ControlSpec& control) {
  switch (control.kind) {
    case ControlKind::Button:
      return MakeButton(parent, handle, control);
    case ControlKind::ListBox:
      return MakeList(parent, handle, control);
    case ControlKind::Edit:
      return MakeEdit(parent, handle, control);
    case ControlKind::ComboBox:
      return MakeCombo(parent, handle, control);
    // Static leaves the switch and is built below, which gives the function a return value on each
    // path.
    case ControlKind::Static:
      break;
  }
  auto* label = new QLabel(ToQt(control.text != nullptr ? control.text : ""), parent);
  // Left to itself a QLabel guesses the format from the content, and a text such as "<b>x</b>"
  // would be shown as markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(StaticAlignment(control.style));
  label->setWordWrap(true);
  if ((control.style & kStyleBorder) != 0) label->setFrameShape(QFrame::Box);
  return label;
}

QWidget* QtBackend::MakeButton(QWidget* parent, Window handle, const ControlSpec& control) {
  QPushButton* button = nullptr;
  if ((control.style & kStyleOwnerDraw) != 0) {
    button = new OwnerDrawButton(this, handle, parent);
  } else {
    button = new QPushButton(parent);
    button->setDefault((control.style & kStyleDefault) != 0);
  }
  button->setText(ToQt(control.text != nullptr ? control.text : ""));
  // The handler holds the handle and not the widget, and ButtonClicked looks it up afresh on each
  // click. With anchor_ as context, Qt drops the connection when either the button or anchor_ is
  // destroyed.
  QObject::connect(button, &QAbstractButton::clicked, &anchor_,
                   [this, handle] { ButtonClicked(handle); });
  return button;
}

QWidget* QtBackend::MakeList(QWidget* parent, Window handle, const ControlSpec& control) {
  auto* list = new ListBoxWidget(this, handle, parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setUniformItemSizes(true);
  list->setVerticalScrollBarPolicy(ScrollBar(control.style, kStyleVScroll));
  list->setHorizontalScrollBarPolicy(ScrollBar(control.style, kStyleHScroll));
  if ((control.style & kStyleBorder) == 0) list->setFrameShape(QFrame::NoFrame);
  // This signal also fires when code moves the selection, and during a mouse press;
  // ListSelectionChanged filters out both.
  QObject::connect(list, &QListWidget::itemSelectionChanged, &anchor_,
                   [this, handle] { ListSelectionChanged(handle); });
  QObject::connect(list, &QAbstractItemView::doubleClicked, &anchor_,
                   [this, handle] { ListDoubleClicked(handle); });
  return list;
}

QWidget* QtBackend::MakeEdit(QWidget* parent, Window handle, const ControlSpec& control) {
  const bool readOnly = (control.style & kStyleReadOnly) != 0;
  const bool border = (control.style & kStyleBorder) != 0;
  if ((control.style & kStyleMultiLine) != 0) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly(readOnly);
    // With kStyleHScroll long lines run on to the right; without it they wrap at the field's
    // width, and the horizontal bar stays off.
    edit->setLineWrapMode((control.style & kStyleHScroll) != 0 ? QPlainTextEdit::NoWrap
                                                               : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(ScrollBar(control.style, kStyleVScroll));
    edit->setHorizontalScrollBarPolicy(ScrollBar(control.style, kStyleHScroll));
    if (!border) edit->setFrameShape(QFrame::NoFrame);
    // Unlike a line edit's textEdited, textChanged fires for changes made by code as well, so
    // EditChanged depends on codeChange_ to tell them apart.
    QObject::connect(edit, &QPlainTextEdit::textChanged, &anchor_,
                     [this, handle] { EditChanged(handle); });
    // Covers the initial text, which must not be reported as typing.
    ScopedCodeChange code(this);
    QString text = ToQt(control.text != nullptr ? control.text : "");
    // Pairs alone are replaced: "a\r\nb" becomes "a\nb", two blocks in the document.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit->setPlainText(text);
    return edit;
  }
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(readOnly);
  edit->setFrame(border);
  // Without kStyleAutoHScroll typing must stop at what the field can show. The validator is a
  // child of the edit and is deleted with it.
  if ((control.style & kStyleAutoHScroll) == 0) edit->setValidator(new WidthLimit(edit));
  // textEdited fires for the user's edits and not for setText, so the next call needs no
  // ScopedCodeChange.
  QObject::connect(edit, &QLineEdit::textEdited, &anchor_, [this, handle] { EditChanged(handle); });
  edit->setText(ToQt(control.text != nullptr ? control.text : ""));
  return edit;
}

// Returns null for an unknown handle, for a window that is no control and for a control of another
// kind. The callers' static_casts rest on this check.
WindowEntry* QtBackend::FindControl(Window window, ControlKind kind) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr || entry->type != WindowType::Control || entry->controlKind != kind) {
    return nullptr;
  }
  return entry;
}

// --- What controls report -----------------------------------------------------------

void QtBackend::ButtonClicked(Window button) {
  const WindowEntry* entry = Find(button);
  if (entry == nullptr || !TakesInput(button)) return;
  // Parent and id are copied before the repaint, which can run the parent's drawing code. That
  // code may destroy the button, and the entry must not be read after that.
  const Window parent = entry->parent;
  const int id = entry->id;
  // The face goes back up before the command runs, as the person saw it.
  auto* drawn = dynamic_cast<OwnerDrawButton*>(entry->widget.data());
  // repaint() draws at once, whereas update() would queue the drawing until after the command had
  // run.
  if (drawn != nullptr && drawn->faceIsStale()) drawn->repaint();
  // If the button went away while it was being drawn, no command is sent for it.
  if (Find(button) == nullptr) return;
  SendInput(parent, {.kind = MessageKind::Command, .id = id, .notification = kNotifyNone});
}

// Sends the report without asking whether the selection changed, so a click on the selected line
// counts too. Key moves arrive here through ListSelectionChanged.
void QtBackend::ListClicked(Window list) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr || (entry->style & kStyleNotify) == 0 || !TakesInput(list)) return;
  SendInput(entry->parent,
            {.kind = MessageKind::Command, .id = entry->id, .notification = kListSelectionChange});
}

void QtBackend::ListSelectionChanged(Window list) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr || codeChange_ > 0) return;
  // A click reports itself (ListClicked), also when it changed nothing.
  if (static_cast<const ListBoxWidget*>(entry->widget.data())->inMousePress()) return;
  ListClicked(list);
}

// The first press of a double click has already been reported as a selection change, so the parent
// gets that first and this one second.
void QtBackend::ListDoubleClicked(Window list) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr || (entry->style & kStyleNotify) == 0 || !TakesInput(list)) return;
  SendInput(entry->parent,
            {.kind = MessageKind::Command, .id = entry->id, .notification = kListDoubleClick});
}

// Serves edit fields and combo boxes alike, trying the edit kind first. The codeChange_ test is
// what silences a multi-line field while code sets its text.
void QtBackend::EditChanged(Window edit) {
  const WindowEntry* entry = FindControl(edit, ControlKind::Edit);
  if (entry == nullptr) entry = FindControl(edit, ControlKind::ComboBox);
  if (entry == nullptr || codeChange_ > 0 || !TakesInput(edit)) return;
  SendInput(entry->parent,
            {.kind = MessageKind::Command, .id = entry->id, .notification = kEditChange});
}

// --- Fonts ----------------------------------------------------------------------------

void QtBackend::SetFont(Window control, Object font, bool redraw) {
  QWidget* widget = WidgetOf(control);
  const std::shared_ptr<ObjectData> data = FindObject(font);
  // A handle that names no font, or no known window, leaves the control as it was.
  if (widget == nullptr || data == nullptr || data->type != ObjectType::Font) return;
  widget->setFont(data->font);
  if (redraw) widget->update();
}

// --- Lists ------------------------------------------------------------------------------

void QtBackend::ListReset(Window list) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr) return;
  // Clearing takes the selection away with the lines, and that must not reach the parent as a
  // user's choice.
  ScopedCodeChange code(this);
  static_cast<QListWidget*>(entry->widget.data())->clear();
}

int QtBackend::ListInsert(Window list, int index, std::string_view text) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr) return -1;
  auto* widget = static_cast<QListWidget*>(entry->widget.data());
  const int count = widget->count();
  if (index < -1 || index > count) return -1;
  int row = index;
  if (row == -1 && (entry->style & kStyleSorted) != 0) {
    // After the last line that does not sort after the new one.
    const std::string line(text);
    // Lines before low do not sort after the new one, and lines from high on do. Adding "ALPHA" to
    // "Alpha", "beta", "zeta" tries row 1, which lowers high to 1, then row 0, an equal, which
    // raises low to 1. It lands at row 1, behind its equal.
    int low = 0;
    int high = count;
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (SortsBefore(line, FromQt(widget->item(middle)->text()))) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    row = low;
  } else if (row == -1) {
    row = count;
  }
  ScopedCodeChange code(this);
  // The widget takes ownership of the new item.
  widget->insertItem(row, new QListWidgetItem(ToQt(text)));
  return row;
}

void QtBackend::ListDelete(Window list, int index) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr) return;
  auto* widget = static_cast<QListWidget*>(entry->widget.data());
  if (index < 0 || index >= widget->count()) return;
  ScopedCodeChange code(this);
  // Has to be read before takeItem, as the item is gone afterwards.
  const bool wasSelected = widget->item(index)->isSelected();
  // takeItem removes the item and hands it to the caller, who must delete it.
  delete widget->takeItem(index);
  // Qt may select a neighbour when the current line goes. With "b" selected in "a", "b", "c",
  // deleting it could leave "c" selected without this call.
  if (wasSelected) widget->clearSelection();
}

int QtBackend::ListCount(Window list) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  return entry != nullptr ? static_cast<QListWidget*>(entry->widget.data())->count() : 0;
}

std::string QtBackend::ListGetText(Window list, int index) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr) return {};
  // item() returns null for a row out of range, so a bad index reads as an empty string, just like
  // an empty line.
  const QListWidgetItem* item = static_cast<QListWidget*>(entry->widget.data())->item(index);
  return item != nullptr ? FromQt(item->text()) : std::string();
}

void QtBackend::ListSetSelection(Window list, int index) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr) return;
  auto* widget = static_cast<QListWidget*>(entry->widget.data());
  ScopedCodeChange code(this);
  // Any index out of range clears the selection, whether it is -1 or past the end.
  if (index < 0 || index >= widget->count()) {
    widget->clearSelection();
    return;
  }
  widget->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  widget->scrollToItem(widget->item(index));
}

int QtBackend::ListGetSelection(Window list) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr) return -1;
  const auto* widget = static_cast<const QListWidget*>(entry->widget.data());
  // Asks for the selected items and not for the current row, because clearSelection leaves the
  // current row where it was. In single selection mode the first item is the whole answer.
  const QList<QListWidgetItem*> selected = widget->selectedItems();
  return selected.isEmpty() ? -1 : widget->row(selected.first());
}

void QtBackend::ListSetItemData(Window list, int index, std::int32_t data) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr) return;
  QListWidgetItem* item = static_cast<QListWidget*>(entry->widget.data())->item(index);
  // The number is stored on the item itself, so it moves with its line when others are inserted or
  // deleted above it.
  if (item != nullptr) item->setData(Qt::UserRole, data);
}

std::int32_t QtBackend::ListGetItemData(Window list, int index) {
  const WindowEntry* entry = FindControl(list, ControlKind::ListBox);
  if (entry == nullptr) return 0;
  const QListWidgetItem* item = static_cast<QListWidget*>(entry->widget.data())->item(index);
  // A line that was never given data yields 0, the same as a bad index.
  return item != nullptr ? item->data(Qt::UserRole).toInt() : 0;
}

// --- Edit fields ------------------------------------------------------------------------

int QtBackend::EditLineCount(Window edit) {
  const WindowEntry* entry = FindControl(edit, ControlKind::Edit);
  if (entry == nullptr) return 0;
  // The cast gives null for a one-line field, which is a QLineEdit and has exactly one line, even
  // when empty.
  if (const auto* multi = qobject_cast<const QPlainTextEdit*>(entry->widget.data())) {
    return static_cast<int>(EditLines(*multi).size());
  }
  return 1;
}

std::string QtBackend::EditGetLine(Window edit, int line) {
  const WindowEntry* entry = FindControl(edit, ControlKind::Edit);
  if (entry == nullptr || line < 0) return {};
  if (const auto* multi = qobject_cast<const QPlainTextEdit*>(entry->widget.data())) {
    const QStringList lines = EditLines(*multi);
    // A line past the end gives an empty string, so callers tell it from a blank line by asking
    // EditLineCount.
    return line < lines.size() ? FromQt(lines[line]) : std::string();
  }
  const auto* single = static_cast<const QLineEdit*>(entry->widget.data());
  return line == 0 ? FromQt(single->text()) : std::string();
}

}  // namespace zeb::ui::qt
