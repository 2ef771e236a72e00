// The Window menu of the main window: Cascade, Tile, and one checkable
// entry per open MDI window, the active one checked. The entries are made
// anew whenever the menu opens and whenever another window becomes active,
// so they always name the windows as they are.
#pragma once

#include <QObject>

class QMdiArea;
class QMenu;

namespace zeb::bbsterm {

class WindowMenu : public QObject {
  Q_OBJECT

 public:
  // REQUIRES: menu and area outlive this object.
  WindowMenu(QMenu* menu, QMdiArea* area);

  void Refresh();

 private:
  QMenu* menu_;
  QMdiArea* area_;
  int fixed_ = 0;  // the entries that stay: Cascade, Tile, separator
};

}  // namespace zeb::bbsterm
