// The resource script as the resource compiler understands it: a module
// name, bitmaps and icons by id and picture file, and dialog templates with
// their items. The syntax is described in zebrc.cpp.
//
// ParseScript checks everything that can be checked without the pictures:
// the grammar, numbers and their ranges, known style names and where they
// may stand, ids unique within their kind (and control ids within their
// dialog), and items lying inside their dialog. The first fault is
// reported with the script's name and line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/rc/rc_diagnostic.h"
#include "platform/ui/resources.h"

namespace zeb::rc {

inline constexpr int kMaxResourceId = 65535;
inline constexpr int kMaxCoordinate = 32767;  // dialog units
inline constexpr std::size_t kMaxTextLength = 255;

struct PictureRef {
  int id = 0;
  std::string path;  // as written, relative to the script's directory
  int line = 0;
};

struct ItemDef {
  ui::DialogItemKind kind = ui::DialogItemKind::LeftText;
  int id = -1;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
  std::uint32_t style = 0;  // ui::DialogItemStyle bits
  int line = 0;
};

struct DialogDef {
  int id = 0;
  std::string caption;
  int x = 0, y = 0, width = 0, height = 0;
  std::string fontName = "MS Sans Serif";
  int fontPoints = 8;
  std::uint32_t style = 0;  // ui::DialogStyle bits
  std::vector<ItemDef> items;
  int line = 0;
};

struct Script {
  std::string module;
  std::vector<PictureRef> bitmaps;
  std::vector<PictureRef> icons;
  std::vector<DialogDef> dialogs;
};

// Parses a script's text; `file` names it in diagnostics.
bool ParseScript(std::string_view text, const std::string& file, Script* script, Diagnostic* error);

}  // namespace zeb::rc
