// The Qt widgets behind the window layer's windows. Each turns its Qt events
// into calls on the backend, which makes messages of them for the window
// procedures; none of them decides anything on its own (a close request is
// the procedure's to grant, a click on a button is the parent's to act on).
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QValidator>
#include <QWidget>

#include "platform/ui/ui.h"

class QLineEdit;

namespace zeb::ui::qt {

class QtBackend;

// The client area of an MDI child: paints through its procedure, reports
// its size and right clicks.
class MdiChildWidget : public QWidget {
 public:
  MdiChildWidget(QtBackend* backend, Window handle, const QColor& background);

  // Sends Size with the client size, unless that size is the one last sent
  // and force is false.
  void SendSize(bool force);
  int sizesSent() const { return sizesSent_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QtBackend* backend_;
  Window handle_;
  QSize lastSent_;
  int sizesSent_ = 0;
};

// The sub-window around an MDI child: its close box asks the procedure.
class MdiFrame : public QMdiSubWindow {
 public:
  MdiFrame(QtBackend* backend, Window handle) : backend_(backend), handle_(handle) {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QtBackend* backend_;
  Window handle_;
};

// A button its parent draws (kStyleOwnerDraw). Qt starts every paint from a
// cleared area, so every paint asks the parent for the whole face:
// DrawItem(DrawEntire) with the button's state now (pressed, focused), then,
// while it has the focus, DrawItem(Focus) for the focus mark the parent draws
// over the face. A draw of only what changed (Select, Focus alone) would
// leave the rest of the button empty.
class OwnerDrawButton : public QPushButton {
 public:
  OwnerDrawButton(QtBackend* backend, Window handle, QWidget* parent);
  // The face last drawn is not the button's state (a paint is pending).
  bool faceIsStale() const { return drawn_ && lastDown_ != isDown(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QtBackend* backend_;
  Window handle_;
  bool drawn_ = false;
  bool lastDown_ = false;
};

// The right button inside a module window belongs to the window's
// procedure. A right press (or double click) on any widget within an MDI
// child's client area — a control, its viewport, scroll bars or inner line
// edit — becomes RightButtonDown at that point in the client's coordinates,
// and no context menu event reaches a widget there: the module's popup is the
// only menu, and none of Qt's own follows it, also when the popup's choice
// ran a modal dialog while Qt's event was still to come. Installed on the
// application, so that widgets made later are covered too. The client's own
// press stays MdiChildWidget's; dialogs keep Qt's menus.
class ModuleRightButton : public QObject {
 public:
  explicit ModuleRightButton(QtBackend* backend) : backend_(backend) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QtBackend* backend_;
};

// A list box: a left click on a line is a selection, even of the line
// already selected; the right button leaves the selection alone.
class ListBoxWidget : public QListWidget {
 public:
  ListBoxWidget(QtBackend* backend, Window handle, QWidget* parent);
  bool inMousePress() const { return inMousePress_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QtBackend* backend_;
  Window handle_;
  bool inMousePress_ = false;
};

// A dialog from a template: Escape is Command(IDCANCEL), Enter the default
// button's Command, the close box Close; the procedure ends it.
class TemplateDialog : public QDialog {
 public:
  TemplateDialog(QtBackend* backend, Window handle, QWidget* parent);

  // The widget that gets the focus when the dialog shows, unless the focus
  // was put somewhere in it before (by its procedure). Given after QDialog
  // has shown it, so that a field's text is not selected as by a Tab.
  void SetFirstFocus(QWidget* widget) { firstFocus_ = widget; }

 public:
  void reject() override;
  void setVisible(bool visible) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QtBackend* backend_;
  Window handle_;
  QPointer<QWidget> firstFocus_;
};

// A one-line field that takes, when typed into, no more text than its width
// shows. Text set by code may be longer; typing then may only shorten it.
class WidthLimit : public QValidator {
 public:
  explicit WidthLimit(QLineEdit* edit);
  State validate(QString& input, int& position) const override;

  // The width the field shows text in, in pixels.
  static int TextWidth(const QLineEdit& edit);

 private:
  QLineEdit* edit_;
  qsizetype length_ = 0;  // of the text the field holds (by code or typing)
};

}  // namespace zeb::ui::qt
