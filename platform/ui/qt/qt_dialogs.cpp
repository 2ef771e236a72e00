// The Qt backend's dialogs, message boxes, file dialogs, the folder chooser
// and popup menus.
//
// A dialog is a TemplateDialog laid out from its template: its client size
// and every item's place converted from dialog units with the template
// font's metrics (qt_dialog_units.h); its place is in its owner's client
// coordinates. Items are controls of the dialog, so they report to the
// dialog procedure as controls report to a window (a list item's selection
// changes and double clicks too, with NOTIFY). A modal dialog opens with the
// focus on its first TABSTOP item, else its first edit field or list
// (FirstFocusItem, resources.h). DialogBox sends InitDialog(param) and runs
// the dialog in a nested event loop until EndDialog; CreateDialog sends
// InitDialog(0) and shows it modeless until DestroyWindow or its owner's
// destruction. Message boxes, file dialogs, the
// folder chooser (a QFileDialog in directory mode) and popup menus are Qt's
// own, each run in its nested loop; the item chosen from a popup menu
// reaches the owner as a Command before TrackPopupMenu returns.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <cstring>
#include <string>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_dialog_units.h"
#include "platform/ui/qt/qt_widgets.h"

namespace zeb::ui::qt {
namespace {

// Turns dialog templates and requests for message boxes, files and menus into Qt widgets, keeping
// each template dialog's state in a window entry found by handle. BuildDialog registers the entry
// and creates the items; DialogBox and CreateDialog then send InitDialog, and EndDialog leaves its
// result in the entry, where DialogBox reads it after the nested loop. A handler can end or
// destroy the dialog while a message is being sent, so entries are looked up again afterwards and
// widgets are watched through QPointer. Popup menus are kept apart, in menus_, from
// CreatePopupMenu to DestroyMenu.
constexpr int kIdCancel = 2;

ControlSpec ItemSpec(const DialogItem& item, const DialogBaseUnits& base) {
  const QRect place = DialogToPixels(item.x, item.y, item.width, item.height, base);
  ControlSpec control{.id = item.id,
                      .text = item.text,
                      .x = place.x(),
                      .y = place.y(),
                      .width = place.width(),
                      .height = place.height()};
  switch (item.kind) {
    case DialogItemKind::PushButton:
      control.kind = ControlKind::Button;
      break;
    case DialogItemKind::DefaultPushButton:
      control.kind = ControlKind::Button;
      control.style = kStyleDefault;
      break;
    case DialogItemKind::LeftText:
      control.kind = ControlKind::Static;
      control.style = kStyleAlignLeft;
      break;
    case DialogItemKind::CentredText:
      control.kind = ControlKind::Static;
      control.style = kStyleAlignCentre;
      break;
    case DialogItemKind::RightText:
      control.kind = ControlKind::Static;
      control.style = kStyleAlignRight;
      break;
    case DialogItemKind::Edit:
      control.kind = ControlKind::Edit;
      if ((item.style & kItemReadOnly) != 0) control.style |= kStyleReadOnly;
      if ((item.style & kItemAutoHScroll) != 0) control.style |= kStyleAutoHScroll;
      if ((item.style & kItemBorder) != 0) control.style |= kStyleBorder;
      break;
    case DialogItemKind::ListBox:
      control.kind = ControlKind::ListBox;
      if ((item.style & kItemNotify) != 0) control.style |= kStyleNotify;
      if ((item.style & kItemVScroll) != 0) control.style |= kStyleVScroll;
      if ((item.style & kItemSort) != 0) control.style |= kStyleSorted;
      if ((item.style & kItemBorder) != 0) control.style |= kStyleBorder;
      break;
  }
  return control;
}

Qt::WindowFlags DialogFlags(std::uint32_t style) {
  // CustomizeWindowHint turns off Qt's default title bar hints, so the caption, system menu and
  // close button appear only when the template's style asks for them.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if ((style & kDialogCaption) != 0) flags |= Qt::WindowTitleHint;
  if ((style & kDialogSystemMenu) != 0)
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  return flags;
}

// "All Files(*.*)" with "*.*": on this system a name need not have a dot,
// so "*.*" is offered as "*".
QString NameFilter(const FileDialog& dialog) {
  QString pattern = ToQt(dialog.filterPattern != nullptr ? dialog.filterPattern : "");
  if (pattern.isEmpty() || pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
  pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
  const QString name = ToQt(dialog.filterName != nullptr ? dialog.filterName : "");
  return name + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

// The path in the file system's bytes into a fixed buffer, terminated. A
// path that does not fit is no path: the dialog fails rather than name
// another file.
bool CopyPath(const QString& chosen, char* buffer, std::size_t size) {
  const QByteArray path = QFile::encodeName(chosen);
  if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= size) return false;
  std::memcpy(buffer, path.constData(), static_cast<std::size_t>(path.size()));
  buffer[path.size()] = '\0';
  return true;
}

void ProposeFile(QFileDialog& fileDialog, const char* proposed) {
  QString name =
      QFile::decodeName(QByteArray(proposed, static_cast<qsizetype>(::strnlen(proposed, 256))));
  // A proposed name in the platform's form keeps only its last part.
  const qsizetype backslash = name.lastIndexOf(QLatin1Char('\\'));
  if (backslash >= 0) name = name.mid(backslash + 1);
  // A name that ends in a backslash is also empty by now, and nothing is proposed.
  if (name.isEmpty()) return;
  const QFileInfo info(name);
  // "/tmp/a.txt" opens the dialog in "/tmp" with "a.txt" selected; a bare "a.txt" leaves the
  // starting directory to Qt.
  if (name.contains(QLatin1Char('/'))) fileDialog.setDirectory(info.absolutePath());
  fileDialog.selectFile(info.fileName());
}

}  // namespace

// --- Dialogs from templates ---------------------------------------------------------

QWidget* QtBackend::DialogParent(Window owner) {
  // An owner without a widget falls back to the top-level window around area_, so that the dialog
  // still has a parent to stay above.
  QWidget* widget = WidgetOf(owner);
  if (widget != nullptr) return widget;
  return area_->window();
}

// Stores the new handle in *handle and leaves the InitDialog message and the showing to the
// caller, since the modal and modeless paths differ there.
TemplateDialog* QtBackend::BuildDialog(const DialogTemplate& tmpl, Window owner, DialogProc proc,
                                       bool modal, Window* handle) {
  *handle = NextHandle();
  auto* dialog = new TemplateDialog(this, *handle, DialogParent(owner));
  dialog->setWindowFlags(DialogFlags(tmpl.style));
  dialog->setWindowTitle(ToQt(tmpl.caption != nullptr ? tmpl.caption : ""));
  const QFont font = DialogFont(tmpl.fontName, tmpl.fontPoints);
  dialog->setFont(font);
  // The units are measured from the same font the dialog is given, so the items keep their
  // proportion to the text. With base units of 6 by 13, a template of 165 by 60 units becomes 248
  // by 98 pixels.
  const DialogBaseUnits base = BaseUnitsOf(font);
  const QRect place = DialogToPixels(tmpl.x, tmpl.y, tmpl.width, tmpl.height, base);
  dialog->setFixedSize(place.size());
  const QWidget* ownerWidget = WidgetOf(owner);
  // A top-level widget is moved in screen coordinates, so a place relative to the owner has to be
  // mapped first. Without an owner widget the template's place is taken as a screen position.
  dialog->move(ownerWidget != nullptr ? ownerWidget->mapToGlobal(place.topLeft())
                                      : place.topLeft());

  WindowEntry entry{.type = WindowType::Dialog,
                    .widget = dialog,
                    .parent = owner,
                    .dialogProc = proc,
                    .modal = modal};
  // The default button's id is kept for DialogKey, which sends it on Enter. If several items are
  // marked as default, the last one wins.
  for (std::size_t i = 0; i < tmpl.itemCount && tmpl.items != nullptr; ++i) {
    if (tmpl.items[i].kind == DialogItemKind::DefaultPushButton) {
      entry.defaultButton = tmpl.items[i].id;
    }
  }
  // The entry is moved away here, so its fields must be complete by now; it has to be registered
  // before the items, which are created with this handle as their parent.
  Register(*handle, std::move(entry));
  for (std::size_t i = 0; i < tmpl.itemCount && tmpl.items != nullptr; ++i) {
    const DialogItem& item = tmpl.items[i];
    QWidget* widget = WidgetOf(CreateControl(*handle, ItemSpec(item, base)));
    if (widget == nullptr) continue;
    // An auto-default button that has the focus is pressed by Enter itself.
    if (auto* button = qobject_cast<QPushButton*>(widget)) button->setAutoDefault(true);
    if (widget->focusPolicy() != Qt::NoFocus) {
      // Without the tab stop style an item can still be focused by a click, but the Tab key passes
      // it by. Items that take no focus, such as plain labels, are left as they are.
      widget->setFocusPolicy((item.style & kItemTabStop) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    }
  }
  return dialog;
}

std::intptr_t QtBackend::DialogBox(const Resources& resources, int templateId, Window owner,
                                   DialogProc proc, std::intptr_t param) {
  const DialogTemplate* tmpl = FindDialog(resources, templateId);
  if (tmpl == nullptr) return -1;
  Window handle = 0;
  QPointer<TemplateDialog> dialog = BuildDialog(*tmpl, owner, proc, true, &handle);
  dialog->setWindowModality(Qt::ApplicationModal);
  if (const int item = FirstFocusItem(*tmpl); item >= 0) {
    dialog->SetFirstFocus(WidgetOf(GetControl(handle, tmpl->items[item].id)));
  }
  Send(handle, {.kind = MessageKind::InitDialog, .param = param});
  const WindowEntry* entry = Find(handle);
  if (entry != nullptr && !entry->ended && dialog != nullptr) dialog->exec();
  entry = Find(handle);
  const std::intptr_t result = entry != nullptr && entry->ended ? entry->result : -1;
  if (dialog != nullptr) {
    ForgetTree(dialog);
    delete dialog.data();
  }
  return result;
}

Window QtBackend::CreateDialog(const Resources& resources, int templateId, Window owner,
                               DialogProc proc) {
  const DialogTemplate* tmpl = FindDialog(resources, templateId);
  if (tmpl == nullptr) return 0;
  Window handle = 0;
  QPointer<TemplateDialog> dialog = BuildDialog(*tmpl, owner, proc, false, &handle);
  Send(handle, {.kind = MessageKind::InitDialog, .param = 0});
  // The InitDialog handler may have destroyed the dialog, in which case there is no handle to give
  // back.
  if (Find(handle) == nullptr || dialog == nullptr) return 0;
  dialog->show();
  return handle;
}

void QtBackend::EndDialog(Window dialog, std::intptr_t result) {
  WindowEntry* entry = Find(dialog);
  if (entry == nullptr || entry->type != WindowType::Dialog) return;
  entry->ended = true;
  // The result travels in the entry, not through Qt: the Accepted passed to done() only ends the
  // loop in exec(), and DialogBox ignores it. A later call before DialogBox reads the entry
  // replaces the result.
  entry->result = result;
  auto* widget = static_cast<QDialog*>(entry->widget.data());
  if (entry->modal) {
    widget->done(QDialog::Accepted);
  } else {
    // A modeless dialog is only hidden; its handle and controls stay until it is destroyed.
    widget->hide();
  }
}

void QtBackend::DialogKey(Window dialog, bool escape) {
  const WindowEntry* entry = Find(dialog);
  if (entry == nullptr || entry->type != WindowType::Dialog) return;
  // Escape sends the cancel id whether or not the template has such an item. The dialog stays open
  // unless its procedure answers the Command with EndDialog.
  const int id = escape ? kIdCancel : entry->defaultButton;
  SendInput(dialog, {.kind = MessageKind::Command, .id = id, .notification = kNotifyNone});
}

// --- Message boxes and file dialogs ---------------------------------------------------

int QtBackend::MessageBox(Window owner, const char* text, const char* caption,
                          MessageBoxStyle style) {
  const bool question = style == MessageBoxStyle::YesNo;
  QMessageBox box(QMessageBox::NoIcon, ToQt(caption != nullptr ? caption : ""),
                  ToQt(text != nullptr ? text : ""),
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  DialogParent(owner));
  if (question) {
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
  }
  const int pressed = box.exec();
  if (!question) return kMessageBoxOk;
  return pressed == QMessageBox::Yes ? kMessageBoxYes : kMessageBoxNo;
}

bool QtBackend::RunFileDialog(FileDialog& dialog, bool save) {
  QFileDialog fileDialog(DialogParent(dialog.owner),
                         ToQt(dialog.title != nullptr ? dialog.title : ""));
  fileDialog.setNameFilter(NameFilter(dialog));
  if (save) {
    fileDialog.setAcceptMode(QFileDialog::AcceptSave);
    fileDialog.setFileMode(QFileDialog::AnyFile);
  } else {
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog.setFileMode((dialog.flags & kFileMustExist) != 0 ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile);
  }
  fileDialog.setOption(QFileDialog::DontConfirmOverwrite,
                       (dialog.flags & kFileOverwritePrompt) == 0);
  ProposeFile(fileDialog, dialog.file);
  if (fileDialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = fileDialog.selectedFiles();
  return !chosen.isEmpty() && CopyPath(chosen.first(), dialog.file, sizeof dialog.file);
}

bool QtBackend::GetOpenFileName(FileDialog& dialog) {
  return RunFileDialog(dialog, false);
}
bool QtBackend::GetSaveFileName(FileDialog& dialog) {
  return RunFileDialog(dialog, true);
}

bool QtBackend::BrowseForFolder(FolderDialog& dialog) {
  QFileDialog fileDialog(DialogParent(dialog.owner),
                         ToQt(dialog.title != nullptr ? dialog.title : ""));
  fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
  fileDialog.setFileMode(QFileDialog::Directory);
  fileDialog.setOption(QFileDialog::ShowDirsOnly, true);
  const QString start = QFile::decodeName(QByteArray(
      dialog.folder, static_cast<qsizetype>(::strnlen(dialog.folder, sizeof dialog.folder))));
  if (!start.isEmpty() && QFileInfo(start).isDir()) fileDialog.setDirectory(start);
  if (fileDialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = fileDialog.selectedFiles();
  // cleanPath drops a trailing separator (and keeps "/").
  return !chosen.isEmpty() &&
         CopyPath(QDir::cleanPath(chosen.first()), dialog.folder, sizeof dialog.folder);
}

// --- Popup menus ------------------------------------------------------------------------

Menu QtBackend::CreatePopupMenu() {
  const Menu handle = NextHandle();
  // The menu has no Qt parent, so it lives until DestroyMenu releases it.
  menus_[handle] = new QMenu();
  return handle;
}

void QtBackend::AppendMenuItem(Menu menu, int id, const char* text) {
  const auto it = menus_.find(menu);
  if (it == menus_.end() || it->second == nullptr) return;
  // Null or empty text means a separator, and the id is then ignored.
  if (text == nullptr || *text == '\0') {
    it->second->addSeparator();
    return;
  }
  QAction* action = it->second->addAction(ToQt(text));
  action->setData(id);
}

void QtBackend::DestroyMenu(Menu menu) {
  const auto it = menus_.find(menu);
  if (it == menus_.end()) return;
  // Deletion is deferred because a handler may destroy the menu while its own exec() is still
  // running.
  if (it->second != nullptr) it->second->deleteLater();
  menus_.erase(it);
}

void QtBackend::TrackPopupMenu(Menu menu, Window owner, Point screen) {
  const auto it = menus_.find(menu);
  if (it == menus_.end() || it->second == nullptr) return;
  // Taken out of the map because the nested loop may erase the entry and invalidate the iterator.
  const QPointer<QMenu> popup = it->second;
  const QAction* chosen = popup->exec(QPoint(screen.x, screen.y));
  // The chosen action belongs to the menu, so it is read only if the menu still exists. A null
  // choice means the menu was dismissed, and the owner hears nothing.
  if (chosen == nullptr || popup == nullptr) return;
  const int id = chosen->data().toInt();
  SendInput(owner, {.kind = MessageKind::Command, .id = id, .notification = kNotifyNone});
}

}  // namespace zeb::ui::qt
