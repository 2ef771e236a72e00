// The terminal module's pictures, found on a screenshot; see button_faces.h.
#include "tests/support/button_faces.h"

#include <QColor>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace zeb::testing {
namespace {

// Masks off the top byte, so alpha never counts in a comparison: a screenshot pixel 0x00C0C0C0
// equals a palette colour 0xFFC0C0C0.
constexpr QRgb kColour = 0x00FFFFFF;

bool Same(QRgb a, QRgb b) {
  return (a & kColour) == (b & kColour);
}

// Pixels to try first at each place: spread over the picture, of the
// colours its background (light gray) and white are not, so that a place
// showing something else fails at once.
std::vector<QPoint> Probes(const QImage& picture) {
  std::vector<QPoint> probes;
  // The grid leaves out a two-pixel border and takes every fifth pixel: a 36 by 36 picture is
  // sampled at 2, 7, up to 32 each way, at most 49 probes.
  for (int y = 2; y < picture.height() - 2; y += 5) {
    for (int x = 2; x < picture.width() - 2; x += 5) {
      const QRgb pixel = picture.pixel(x, y) & kColour;
      if (pixel != 0xC0C0C0 && pixel != 0xFFFFFF) probes.emplace_back(x, y);
    }
  }
  // A picture that is tiny or all gray and white yields no probe above, so its middle pixel stands
  // in.
  if (probes.empty()) probes.emplace_back(picture.width() / 2, picture.height() / 2);
  return probes;
}

}  // namespace

QImage LoadPicture(const std::string& path) {
  std::ifstream in(path);
  std::map<char, QRgb> palette;
  int width = 0;
  int height = 0;
  std::string line;
  while (std::getline(in, line) && line != "pixels") {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "size") {
      words >> width >> height;
    } else if (word == "color") {
      std::string digit;
      std::string hex;
      words >> digit >> hex;
      if (digit.size() == 1) palette[digit[0]] = 0xFF000000u | std::stoul(hex, nullptr, 16);
    }
  }
  // A file that cannot be opened ends here too, since the size then stays zero.
  if (width <= 0 || height <= 0) return {};
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    // A row may be longer than the width, the rest being ignored; a short or absent row spoils the
    // whole picture.
    if (!std::getline(in, line) || static_cast<int>(line.size()) < width) return {};
    for (int x = 0; x < width; ++x) {
      const auto colour = palette.find(line[x]);
      if (colour == palette.end()) return {};
      picture.setPixel(x, y, colour->second);
    }
  }
  return picture;
}

// Compares every pixel, reading rows as QRgb, so both images must hold 32 bits per pixel.
double MatchAt(const QImage& screen, const QImage& picture, QPoint at) {
  if (at.x() < 0 || at.y() < 0 || at.x() + picture.width() > screen.width() ||
      at.y() + picture.height() > screen.height()) {
    return 0;
  }
  int same = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* shown = reinterpret_cast<const QRgb*>(screen.constScanLine(at.y() + y)) + at.x();
    const auto* drawn = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) same += Same(shown[x], drawn[x]) ? 1 : 0;
  }
  return static_cast<double>(same) / (picture.width() * picture.height());
}

std::vector<QPoint> FindPicture(const QImage& screen, const QImage& picture, double least) {
  std::vector<QPoint> found;
  // The raw row reads below rely on the RGB32 layout, so a screenshot in another format finds
  // nothing.
  if (picture.isNull() || screen.format() != QImage::Format_RGB32) return found;
  const std::vector<QPoint> probes = Probes(picture);
  // A place may miss a few probes and still show enough of the picture.
  const auto allowedMisses = static_cast<std::size_t>(probes.size() * (1.0 - least) * 2);
  for (int y = 0; y + picture.height() <= screen.height(); ++y) {
    for (int x = 0; x + picture.width() <= screen.width(); ++x) {
      std::size_t misses = 0;
      for (const QPoint& probe : probes) {
        const QRgb shown =
            reinterpret_cast<const QRgb*>(screen.constScanLine(y + probe.y()))[x + probe.x()];
        // The allowance is cut to a whole number: at 0.98, 49 probes give 1.96 and so allow one
        // miss, while 20 give 0.8 and allow none.
        if (!Same(shown, picture.pixel(probe)) && ++misses > allowedMisses) break;
      }
      if (misses > allowedMisses) continue;
      // Probes only rule places out; the full count decides.
      if (MatchAt(screen, picture, {x, y}) >= least) found.emplace_back(x, y);
    }
  }
  return found;
}

// The empty check matters because all_of holds for an empty row.
bool Toolbar::Whole(double least) const {
  return !shares.empty() && std::all_of(shares.begin(), shares.end(),
                                        [least](double share) { return share >= least; });
}

// Each face found proposes where the row would start, so one intact face locates the row even when
// the others are broken.
std::optional<Toolbar> FindToolbar(const QImage& screen, const std::vector<QImage>& faces,
                                   int step) {
  std::vector<QPoint> origins;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (const QPoint at : FindPicture(screen, faces[i])) {
      // Steps back to the first button: face 2 found at x 172 with step 36 puts the origin at 100.
      // An origin left of the screen is allowed, as MatchAt gives 0 for faces that fall outside.
      origins.push_back(at - QPoint(step * static_cast<int>(i), 0));
    }
  }
  std::optional<Toolbar> best;
  double bestTotal = -1;
  for (const QPoint origin : origins) {
    Toolbar toolbar{.origin = origin};
    double total = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      const double share =
          MatchAt(screen, faces[i], origin + QPoint(step * static_cast<int>(i), 0));
      toolbar.shares.push_back(share);
      total += share;
    }
    // Starting from -1, the first origin is always taken; on a tie the earlier one stays, so
    // repeats of the same origin change nothing.
    if (total > bestTotal) {
      bestTotal = total;
      best = toolbar;
    }
  }
  return best;
}

}  // namespace zeb::testing
