// The one text of bbsterm's status bar: whatever was said last — a step of
// the connection, a text the terminal module shows, the state between
// calls — in one place, on one line. A text wider than the bar ends in "…" at a
// character boundary, never cut without a sign; the whole text is then the
// tooltip.
#pragma once

#include <QString>
#include <QWidget>

namespace zeb::bbsterm {

class StatusText : public QWidget {
  Q_OBJECT

 public:
  explicit StatusText(QWidget* parent = nullptr);

  void SetText(const QString& text);
  const QString& text() const { return text_; }
  // What the bar shows of it at its present width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateToolTip();

  QString text_;
};

}  // namespace zeb::bbsterm
