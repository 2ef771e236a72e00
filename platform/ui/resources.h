// A module's resources as the window layer reads them: bitmaps (button
// faces, the logo), icons and dialog templates, compiled into the module
// from the resource script in resources/ by the resource compiler (zebrc).
// A module hands its table to the window layer wherever the platform would
// have taken the module instance (class icons, bitmaps, dialogs).
//
// Pictures are palette images: width x height bytes, row by row from the
// top, each byte an index into a 16-colour palette of 0xRRGGBB values.
// Dialog templates keep the platform's dialog units: x and width in
// quarters of the dialog font's average character width, y and height in
// eighths of its height.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb::ui {

struct Picture {
  int id = 0;
  int width = 0;
  int height = 0;
  const std::uint32_t* palette = nullptr;  // 16 entries, 0xRRGGBB
  const std::uint8_t* pixels = nullptr;    // width * height palette indices
};

enum class DialogItemKind : std::uint8_t {
  PushButton,
  DefaultPushButton,
  LeftText,
  CentredText,
  RightText,
  Edit,     // one line; style bits below
  ListBox,  // a list of lines, one selected at a time; style bits below
};

// Style bits of a dialog item.
enum DialogItemStyle : std::uint32_t {
  kItemReadOnly = 1u << 0,
  kItemAutoHScroll = 1u << 1,  // an edit field that scrolls horizontally
  kItemBorder = 1u << 2,
  kItemTabStop = 1u << 3,
  kItemNotify = 1u << 4,   // a list that reports selection changes and double clicks
  kItemVScroll = 1u << 5,  // a list with a vertical scroll bar
  kItemSort = 1u << 6,     // a list that keeps its lines sorted
};

struct DialogItem {
  DialogItemKind kind = DialogItemKind::LeftText;
  int id = -1;  // -1: an item nobody addresses
  const char* text = "";
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::uint32_t style = 0;
};

// Style bits of a dialog.
enum DialogStyle : std::uint32_t {
  kDialogModalFrame = 1u << 0,
  kDialogCaption = 1u << 1,
  kDialogSystemMenu = 1u << 2,
  kDialogPopup = 1u << 3,
};

struct DialogTemplate {
  int id = 0;
  const char* caption = "";
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  const char* fontName = "MS Sans Serif";
  int fontPoints = 8;
  std::uint32_t style = 0;
  const DialogItem* items = nullptr;
  std::size_t itemCount = 0;
};

struct Resources {
  const char* module = "";  // the module's name, for messages
  const Picture* bitmaps = nullptr;
  std::size_t bitmapCount = 0;
  const Picture* icons = nullptr;
  std::size_t iconCount = 0;
  const DialogTemplate* dialogs = nullptr;
  std::size_t dialogCount = 0;
};

const Picture* FindBitmap(const Resources& resources, int id);
const Picture* FindIcon(const Resources& resources, int id);
const DialogTemplate* FindDialog(const Resources& resources, int id);

// The item a modal dialog of the template gives the focus to when it opens:
// its first TABSTOP item, else its first edit field or list; -1 for none.
int FirstFocusItem(const DialogTemplate& dialog);

}  // namespace zeb::ui
