// The terminal module's pictures as its resources draw them
// (resources/pictures/*.pic: a size, a palette of hex digits, then one line
// of digits per row), and where a screenshot shows them. A button whose
// area holds anything but its face — the window's background where the face
// was not painted, part of another face — matches only in part, so a test
// can tell a whole face from a broken one by the share of its pixels that
// are where they belong.
#pragma once

#include <QImage>
#include <QPoint>

#include <optional>
#include <string>
#include <vector>

namespace zeb::testing {

// The picture of a .pic file; a null image when it does not read as one.
QImage LoadPicture(const std::string& path);

// The share of the picture's pixels that the screen shows at `at` (0 where
// the picture would leave the screen).
double MatchAt(const QImage& screen, const QImage& picture, QPoint at);

// Every place where at least `least` of the picture's pixels are shown,
// top to bottom, left to right.
std::vector<QPoint> FindPicture(const QImage& screen, const QImage& picture, double least = 0.98);

// A row of buttons `step` pixels apart, each showing its face: the first
// button's place and each face's share there.
struct Toolbar {
  QPoint origin;
  std::vector<double> shares;

  bool Whole(double least = 0.98) const;
  // The middle of the button with this index.
  QPoint Button(int index, int step = 36) const { return origin + QPoint(step * index + 18, 18); }
};

// The row of those faces that the screen shows best, when any face of it is
// found whole.
std::optional<Toolbar> FindToolbar(const QImage& screen, const std::vector<QImage>& faces,
                                   int step = 36);

}  // namespace zeb::testing
