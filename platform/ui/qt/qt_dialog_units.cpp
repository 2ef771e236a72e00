// Dialog units to pixels; see qt_dialog_units.h.
#include "platform/ui/qt/qt_dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace zeb::ui::qt {

// Picks a font, measures it and scales template coordinates by the result: the font from
// DialogFont goes to BaseUnitsOf, whose two measures DialogToPixels applies through ScaleUnits,
// one coordinate at a time.
QFont DialogFont(const char* family, int points) {
  const QString name = QString::fromLatin1(family != nullptr ? family : "");
  QFont font;
  if (!name.isEmpty() && QFontDatabase::families().contains(name, Qt::CaseInsensitive)) {
    font = QFont(name);
  } else {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPointSize(points > 0 ? points : 8);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Rounds the mean to the nearest pixel: a total advance of 390 gives 390 / 26 = 15, then 16 / 2
  // = 8.
  return {.x = (letters / 26 + 1) / 2, .y = metrics.height()};
}

int ScaleUnits(int units, int base, int divisor) {
  const std::int64_t product = static_cast<std::int64_t>(units) * base;
  const std::int64_t half = divisor / 2;
  // Division truncates toward zero, so a negative product is negated first: -1 * 6 / 4 gives -((6
  // + 2) / 4) = -2.
  const std::int64_t scaled =
      product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
  return static_cast<int>(scaled);
}

QRect DialogToPixels(int x, int y, int width, int height, const DialogBaseUnits& base) {
  return QRect(ScaleUnits(x, base.x, 4), ScaleUnits(y, base.y, 8), ScaleUnits(width, base.x, 4),
               ScaleUnits(height, base.y, 8));
}

}  // namespace zeb::ui::qt
