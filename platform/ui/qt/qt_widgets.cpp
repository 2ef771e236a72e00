// The Qt widgets behind the window layer's windows; see qt_widgets.h. Each
// event handler hands the event to the backend and keeps no state of its own
// beyond what Qt's event does not say (the last size sent, the button face
// last drawn).
#include "platform/ui/qt/qt_widgets.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/ui/qt/qt_backend.h"

namespace zeb::ui::qt {

// --- MdiChildWidget -----------------------------------------------------------

MdiChildWidget::MdiChildWidget(QtBackend* backend, Window handle, const QColor& background)
    : backend_(backend), handle_(handle) {
  // The colour goes into the palette with auto-fill on, so Qt fills the area before each
  // paintEvent and the procedure paints over a fresh background of its class's colour.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  setPalette(palette);
  setAutoFillBackground(true);
  // A click gives the client the focus; Tab does not stop here.
  setFocusPolicy(Qt::ClickFocus);
}

// lastSent_ starts as an invalid QSize, so the first call goes through whatever the size. The size
// and the count are stored before Send because the procedure may resize the window from inside its
// Size message: the nested call must compare against this size, not the one before it.
void MdiChildWidget::SendSize(bool force) {
  if (!force && size() == lastSent_) return;
  lastSent_ = size();
  ++sizesSent_;
  Message message{.kind = MessageKind::Size, .width = width(), .height = height()};
  backend_->Send(handle_, message);
}

void MdiChildWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  backend_->PaintChild(handle_, &painter);
}

// Resize events that bring no new size, such as the one Qt delivers on the first show after
// MdiCreate has already sent it, end in SendSize.
void MdiChildWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SendSize(false);
}

// Buttons other than the right one go to QWidget, which leaves them to the parent. The right press
// is accepted whether or not the procedure got it, so it does not travel on to the frame.
void MdiChildWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  Message message{.kind = MessageKind::RightButtonDown, .point = {at.x(), at.y()}};
  backend_->SendInput(handle_, message);
  event->accept();
}

// --- MdiFrame ---------------------------------------------------------------------

void MdiFrame::closeEvent(QCloseEvent* event) {
  // An accepted close event would let Qt close the sub-window by itself. Ignored, it leaves the
  // window up until the procedure destroys it, as DefaultChildProc does on Close.
  event->ignore();
  backend_->CloseRequested(handle_);
}

// --- OwnerDrawButton --------------------------------------------------------------

OwnerDrawButton::OwnerDrawButton(QtBackend* backend, Window handle, QWidget* parent)
    : QPushButton(parent), backend_(backend), handle_(handle) {
  setAutoDefault(false);
}

void OwnerDrawButton::paintEvent(QPaintEvent* /*event*/) {
  // Both states are read once, so the face and the focus mark agree, and lastDown_ records exactly
  // the face that faceIsStale compares with.
  const bool down = isDown();
  const bool focus = hasFocus();
  drawn_ = true;
  lastDown_ = down;
  QPainter painter(this);
  backend_->DrawButton(handle_, &painter, DrawAction::DrawEntire, down, focus);
  if (focus) backend_->DrawButton(handle_, &painter, DrawAction::Focus, down, focus);
}

// --- ModuleRightButton ------------------------------------------------------------

bool ModuleRightButton::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                     type == QEvent::MouseButtonRelease;
  // The filter sees the events of every object in the application, so the cheap type test comes
  // first; the widget test must precede the cast below.
  if ((!mouse && type != QEvent::ContextMenu) || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  const Window window = backend_->ChildHolding(widget);
  if (window == 0) return false;
  // This comes before the client test below, so a context menu event on the client itself is
  // swallowed too.
  if (type == QEvent::ContextMenu) return true;
  const auto* press = static_cast<QMouseEvent*>(event);
  QWidget* client = backend_->WidgetOf(window);
  if (press->button() != Qt::RightButton || widget == client) return false;
  if (type != QEvent::MouseButtonRelease) {
    // ChildHolding found the client among the widget's parents, which mapTo requires. A press at
    // (3, 4) in a control placed at (100, 14) arrives as (103, 18).
    const QPoint at = widget->mapTo(client, press->position().toPoint());
    backend_->SendInput(window, {.kind = MessageKind::RightButtonDown, .point = {at.x(), at.y()}});
  }
  // The release is swallowed without a message, so the widget never sees a release whose press was
  // kept from it.
  return true;
}

// --- ListBoxWidget ----------------------------------------------------------------

ListBoxWidget::ListBoxWidget(QtBackend* backend, Window handle, QWidget* parent)
    : QListWidget(parent), backend_(backend), handle_(handle) {}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  // Asked before the base class handles the press, since the selection signals it raises may run
  // code that changes the lines.
  const bool onLine = indexAt(event->position().toPoint()).isValid();
  inMousePress_ = true;
  QListWidget::mousePressEvent(event);
  inMousePress_ = false;
  // Sent last, once the selection is up to date and the flag is down again; a press below the last
  // line reports nothing.
  if (onLine && event->button() == Qt::LeftButton) backend_->ListClicked(handle_);
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
  int key = 0;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      key = kKeyEnter;
      break;
    case Qt::Key_Delete:
      key = kKeyDelete;
      break;
    default:
      break;
  }
  // A key the backend does not take, or one with a modifier held, keeps the list's usual handling.
  if (key != 0 && event->modifiers() == Qt::NoModifier && backend_->ListKey(handle_, key)) {
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

// --- TemplateDialog ---------------------------------------------------------------

TemplateDialog::TemplateDialog(QtBackend* backend, Window handle, QWidget* parent)
    : QDialog(parent), backend_(backend), handle_(handle) {}

// QDialog would hide the dialog and end its loop here. Only the request is passed on, so the
// dialog stays until the procedure ends it.
void TemplateDialog::reject() {
  backend_->CloseRequested(handle_);
}

void TemplateDialog::setVisible(bool visible) {
  // Must be read before the base call, because QDialog gives some widget the focus while showing
  // and the test would then always find one.
  const bool placed = focusWidget() != nullptr;
  QDialog::setVisible(visible);
  if (visible && !placed && firstFocus_ != nullptr) firstFocus_->setFocus(Qt::OtherFocusReason);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
  // Enter on the numeric keypad carries KeypadModifier, so that counts as plain. Returning without
  // the base call keeps QDialog from clicking a default button of its own.
  const bool plain =
      event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Escape:
      if (plain) {
        backend_->DialogKey(handle_, true);
        return;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (plain) {
        backend_->DialogKey(handle_, false);
        return;
      }
      break;
    default:
      break;
  }
  QDialog::keyPressEvent(event);
}

void TemplateDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  backend_->CloseRequested(handle_);
}

// --- WidthLimit -------------------------------------------------------------------

WidthLimit::WidthLimit(QLineEdit* edit)
    : QValidator(edit), edit_(edit), length_(edit->text().size()) {
  // textChanged fires for text set by code as well as typed text, which keeps length_ right for
  // both.
  QObject::connect(edit, &QLineEdit::textChanged, this,
                   [this](const QString& text) { length_ = text.size(); });
}

QValidator::State WidthLimit::validate(QString& input, int& /*position*/) const {
  // The field already holds the input when Qt asks, so the length it held
  // before comes from the last change.
  const bool longer = input.size() > length_;
  // Only growing text is measured. If code set 30 characters that are too wide, deleting one gives
  // 29 and passes, while typing one gives 31 and is refused. A replacement of equal length passes
  // unmeasured.
  if (longer && edit_->fontMetrics().horizontalAdvance(input) > TextWidth(*edit_)) {
    return Invalid;
  }
  return Acceptable;
}

int WidthLimit::TextWidth(const QLineEdit& edit) {
  // What QLineEdit itself draws text into: the style's contents rectangle
  // less the text margins and the two pixels it keeps clear on each side.
  QStyleOptionFrame option;
  // QLineEdit's own initStyleOption is protected, so the option is filled by hand with the values
  // the style reads.
  option.initFrom(&edit);
  option.rect = edit.contentsRect();
  option.lineWidth =
      edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QRect contents = edit.style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, &edit)
                             .marginsRemoved(edit.textMargins());
  constexpr int kHorizontalMargin = 2;
  // A contents rectangle 104 pixels wide leaves 100 for text.
  return contents.width() - 2 * kHorizontalMargin;
}

}  // namespace zeb::ui::qt
