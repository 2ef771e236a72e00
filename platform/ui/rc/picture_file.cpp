// Reader of picture files: a strict line parser over the three sections
// (size, colours, pixels) described in picture_file.h.
#include "platform/ui/rc/picture_file.h"

#include <charconv>

#include "platform/ui/rc/text_lines.h"

namespace zeb::rc {
namespace {

// Turns the text of a picture into a PictureData, stopping at the first fault. ParsePicture hands
// the text to a PictureParser, which takes it line by line and lets section_ decide which method
// reads the line; those methods also move section_ on, so the sections come in one fixed order and
// once each. The size read first fixes the row length and row count that later lines are held to.
// Fail records the fault with the current line_ and returns false, which travels straight back to
// the caller.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value holds eight digits at most before the top ones are shifted out, so the caller has to
// fix the length first; colours are held to six.
bool ParseHex(std::string_view digits, std::uint32_t* value) {
  if (digits.empty()) return false;
  std::uint32_t v = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  *value = v;
  return true;
}

bool ParseSide(std::string_view text, int* side) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so the end check is what rejects "36x",
  // or a third number left in the height as in "36 1".
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (v < 1 || v > kMaxPictureSide) return false;
  *side = v;
  return true;
}

// Splits "word rest" at the first blank; rest is trimmed.
std::string_view FirstWord(std::string_view line, std::string_view* rest) {
  std::size_t blank = line.find_first_of(" \t");
  if (blank == std::string_view::npos) {
    *rest = std::string_view();
    return line;
  }
  *rest = TextLines::Trim(line.substr(blank));
  return line.substr(0, blank);
}

class PictureParser {
 public:
  PictureParser(const std::string& file, PictureData* picture, Diagnostic* error)
      : file_(file), picture_(picture), error_(error) {}

  bool Parse(std::string_view text) {
    TextLines lines(text);
    std::string_view line;
    while (lines.Next(&line)) {
      line_ = lines.number();
      if (line.empty() || line.front() == '#') continue;
      if (!ParseLine(line)) return false;
    }
    line_ = 0;
    return Finish();
  }

 private:
  enum class Section { Start, Colours, Pixels, Done };

  bool ParseLine(std::string_view line) {
    switch (section_) {
      case Section::Start:
        return ParseSize(line);
      case Section::Colours:
        return ParseColourOrPixels(line);
      case Section::Pixels:
        return ParseRow(line);
      case Section::Done:
        return Fail("text after the last pixel row");
    }
    return false;
  }

  bool ParseSize(std::string_view line) {
    std::string_view rest;
    if (FirstWord(line, &rest) != "size") return Fail("expected 'size <width> <height>' first");
    std::string_view height;
    std::string_view width = FirstWord(rest, &height);
    if (!ParseSide(width, &picture_->width) || !ParseSide(height, &picture_->height)) {
      return Fail("size must be two whole numbers from 1 to " + std::to_string(kMaxPictureSide));
    }
    section_ = Section::Colours;
    return true;
  }

  bool ParseColourOrPixels(std::string_view line) {
    if (line == "pixels") {
      if (colours_ != kPaletteSize) {
        return Fail("palette has " + std::to_string(colours_) + " colours, expected " +
                    std::to_string(kPaletteSize));
      }
      picture_->pixels.reserve(static_cast<std::size_t>(picture_->width) * picture_->height);
      section_ = Section::Pixels;
      return true;
    }
    std::string_view rest;
    if (FirstWord(line, &rest) != "color") return Fail("expected 'color <index> <RRGGBB>'");
    std::string_view rgb;
    std::string_view index = FirstWord(rest, &rgb);
    // Must come before the index check: with 16 colours read, the digit lookup in its message
    // would already be past F.
    if (colours_ >= kPaletteSize) return Fail("more than 16 colours");
    // Comparing with the number of colours so far enforces the order and so rules out gaps and
    // repeats: after ten colours only 'A' or 'a' passes.
    if (index.size() != 1 || HexDigit(index[0]) != colours_) {
      return Fail("colour index must be " + std::string(1, "0123456789ABCDEF"[colours_]));
    }
    std::uint32_t value = 0;
    if (rgb.size() != 6 || !ParseHex(rgb, &value)) {
      return Fail("colour must be six hexadecimal digits RRGGBB");
    }
    picture_->palette[static_cast<std::size_t>(colours_++)] = value;
    return true;
  }

  bool ParseRow(std::string_view line) {
    if (line.size() != static_cast<std::size_t>(picture_->width)) {
      return Fail("row has " + std::to_string(line.size()) + " pixels, expected " +
                  std::to_string(picture_->width));
    }
    for (char c : line) {
      int d = HexDigit(c);
      if (d < 0) return Fail(std::string("'") + c + "' is not a colour index (0-9, A-F)");
      picture_->pixels.push_back(static_cast<std::uint8_t>(d));
    }
    // The section closes as soon as the last row is in, so a further line of text is a fault and
    // Finish sees Pixels only when rows are lacking.
    if (++rows_ == picture_->height) section_ = Section::Done;
    return true;
  }

  bool Finish() {
    switch (section_) {
      case Section::Start:
        return Fail("empty picture: no 'size' line");
      case Section::Colours:
        return Fail("no 'pixels' section");
      case Section::Pixels:
        return Fail("picture has " + std::to_string(rows_) + " rows, expected " +
                    std::to_string(picture_->height));
      case Section::Done:
        return true;
    }
    return false;
  }

  bool Fail(std::string message) {
    *error_ = Diagnostic{file_, line_, std::move(message)};
    return false;
  }

  const std::string& file_;
  PictureData* picture_;
  Diagnostic* error_;
  Section section_ = Section::Start;
  int line_ = 0;
  int colours_ = 0;
  int rows_ = 0;
};

}  // namespace

// The picture is cleared before parsing, and a failure can leave it partly filled, so its contents
// count only when true is returned.
bool ParsePicture(std::string_view text, const std::string& file, PictureData* picture,
                  Diagnostic* error) {
  *picture = PictureData{};
  return PictureParser(file, picture, error).Parse(text);
}

}  // namespace zeb::rc
