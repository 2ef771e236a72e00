// The terminal program's side of the window layer's Qt backend. The program
// creates one QtUi with the QMdiArea of its main window before it loads the
// terminal module: the constructor installs the backend every ui:: call
// forwards to, and MdiClient() is the handle the module is given for that
// area (ExGetMdiClient). The destructor closes whatever module windows,
// dialogs and menus are still open and puts back the backend installed
// before.
//
// The module's windows are Qt widgets in that area: WidgetOf and FrameOf
// give the program (or a test) the widget behind a handle, WindowOf the
// handle of a widget. SetPrintToPdf makes print jobs go into a PDF file
// without the print dialog (so does ZEB_PRINT_TO_PDF in the environment),
// for scripted runs and tests.
//
// Everything runs on the GUI thread; modal dialogs, popup menus and the
// printing abort procedure run nested event loops.
#pragma once

#include <QString>

#include <memory>

#include "platform/ui/ui.h"

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace zeb::ui {

class Backend;

namespace qt {
class QtBackend;
}

class QtUi {
 public:
  // REQUIRES: a QApplication exists; area outlives this object.
  explicit QtUi(QMdiArea* area);
  ~QtUi();
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

  // The MDI client's window handle, for the module.
  Window MdiClient() const;

  // Print jobs go into this PDF file instead of asking with the print dialog
  // (an empty path asks again).
  void SetPrintToPdf(const QString& path);

  // The widget behind a window handle: an MDI child's client widget, a
  // control, a dialog, the MDI area itself; null when the handle is invalid.
  QWidget* WidgetOf(Window window) const;
  // An MDI child's sub-window; null for anything else.
  QMdiSubWindow* FrameOf(Window window) const;
  // The window a widget belongs to (the nearest registered one up its
  // parents), or 0.
  Window WindowOf(const QWidget* widget) const;

 private:
  std::unique_ptr<qt::QtBackend> backend_;
  Backend* previous_ = nullptr;
};

}  // namespace zeb::ui
