// The status bar's one text; see status_text.h.
#include "hosts/terminal/bbsterm/status_text.h"

#include <QPainter>
#include <QStyle>

namespace zeb::bbsterm {

StatusText::StatusText(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// A text of several lines (a refusal's) is one line here.
void StatusText::SetText(const QString& text) {
  const QString line = text.simplified();
  if (line == text_) return;
  text_ = line;
  UpdateToolTip();
  update();
}

QString StatusText::shownText() const {
  return fontMetrics().elidedText(text_, Qt::ElideRight, contentsRect().width());
}

QSize StatusText::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  return {metrics.horizontalAdvance(text_), metrics.height()};
}

// As narrow as the bar makes it: the text is elided, not the window widened.
QSize StatusText::minimumSizeHint() const {
  return {0, fontMetrics().height()};
}

void StatusText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   shownText());
}

void StatusText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateToolTip();
}

void StatusText::UpdateToolTip() {
  setToolTip(shownText() == text_ ? QString() : text_);
}

}  // namespace zeb::bbsterm
