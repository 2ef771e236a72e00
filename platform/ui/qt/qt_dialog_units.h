// Dialog units to pixels, as the desktop platform converted them: x and
// widths in quarters of the dialog font's average character width (the mean
// advance of the 52 letters A-Z a-z, rounded), y and heights in eighths of
// its height, each value rounded to the nearest pixel on its own.
#pragma once

#include <QFont>
#include <QRect>

namespace zeb::ui::qt {

struct DialogBaseUnits {
  int x = 0;  // average character width, pixels
  int y = 0;  // character height, pixels
};

// The template's font: the named family when the system has it, else the
// system's sans-serif font, at the template's point size.
QFont DialogFont(const char* family, int points);
DialogBaseUnits BaseUnitsOf(const QFont& font);

// units * base / divisor, rounded half away from zero.
int ScaleUnits(int units, int base, int divisor);
QRect DialogToPixels(int x, int y, int width, int height, const DialogBaseUnits& base);

}  // namespace zeb::ui::qt
