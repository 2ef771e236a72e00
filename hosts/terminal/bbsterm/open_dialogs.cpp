// Closing the dialogs that hold the event loop; see open_dialogs.h.
#include "hosts/terminal/bbsterm/open_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace zeb::bbsterm {

// A menu's loop is always the innermost: a dialog under it waits for it.
bool CloseInnermostDialog() {
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    return true;
  }
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return false;
  if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  } else {
    modal->close();
  }
  return true;
}

}  // namespace zeb::bbsterm
