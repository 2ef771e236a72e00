// The Window menu; see window_menu.h.
#include "hosts/terminal/bbsterm/window_menu.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

namespace zeb::bbsterm {

// Keeps the first entries fixed and rebuilds the rest from the area's subwindows on each Refresh,
// which either signal connected here triggers.
WindowMenu::WindowMenu(QMenu* menu, QMdiArea* area) : QObject(menu), menu_(menu), area_(area) {
  menu_->addAction(tr("&Cascade"), area_, &QMdiArea::cascadeSubWindows);
  menu_->addAction(tr("&Tile"), area_, &QMdiArea::tileSubWindows);
  menu_->addSeparator();
  fixed_ = static_cast<int>(menu_->actions().size());
  connect(menu_, &QMenu::aboutToShow, this, &WindowMenu::Refresh);
  connect(area_, &QMdiArea::subWindowActivated, this, &WindowMenu::Refresh);
}

void WindowMenu::Refresh() {
  const QList<QAction*> actions = menu_->actions();
  for (qsizetype i = fixed_; i < actions.size(); ++i) {
    menu_->removeAction(actions[i]);
    // Choosing an entry activates a window, which can call Refresh while that entry is still
    // emitting triggered; deleting it directly would destroy the sender.
    actions[i]->deleteLater();
  }
  int number = 0;
  for (QMdiSubWindow* window : area_->subWindowList()) {
    if (!window->isVisible()) continue;
    ++number;
    // Hidden windows take no number; the ninth visible one gets "&9 ", the tenth no prefix.
    const QString prefix = number < 10 ? QStringLiteral("&%1 ").arg(number) : QString();
    QAction* entry = menu_->addAction(prefix + window->windowTitle());
    entry->setCheckable(true);
    entry->setChecked(window == area_->activeSubWindow());
    // The window may be closed before its entry is chosen; the QPointer is null then.
    connect(entry, &QAction::triggered, area_, [this, target = QPointer(window)] {
      if (target) area_->setActiveSubWindow(target);
    });
  }
}

}  // namespace zeb::bbsterm
