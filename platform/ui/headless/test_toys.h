// Toys for the headless backend's own tests: a small resource table written
// by hand (palette pictures of a few pixels, three dialog templates), a log of
// the messages window and dialog procedures received, in order, and a
// readable form of each message for failure output. Procedures are plain function pointers, so
// the log in use is reached through one pointer that a MessageLog sets for
// its lifetime.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/ui.h"

namespace zeb::ui::toys {

// --- Resources ---

inline constexpr int kLogo = 1;  // 4 x 3: a red row, blue-white-white-blue, a black row
inline constexpr int kFace = 2;  // 2 x 2: yellow over green
inline constexpr int kIcon = 3;
inline constexpr int kAddressDialog = 200;
inline constexpr int kProgressDialog = 300;
inline constexpr int kChooserDialog = 400;
inline constexpr int kFilterField = 103;  // one line, no TABSTOP
inline constexpr int kChoiceList = 104;   // sorted, reports, TABSTOP: has the focus first
inline constexpr int kQuietList = 105;    // reports nothing
inline constexpr int kNameField = 101;    // one line, 80 units wide, no sideways scrolling
inline constexpr int kRemarkField = 102;  // one line, scrolls sideways
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kCheck = 3;

inline constexpr std::uint32_t kRed = 0xFF0000;
inline constexpr std::uint32_t kBlue = 0x0000FF;
inline constexpr std::uint32_t kYellow = 0xFFFF00;
inline constexpr std::uint32_t kGreen = 0x00FF00;

inline constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
inline constexpr std::uint8_t kLogoPixels[] = {9, 9, 9, 9, 12, 15, 15, 12, 0, 0, 0, 0};
inline constexpr std::uint8_t kFacePixels[] = {11, 11, 10, 10};
inline constexpr std::uint8_t kIconPixels[] = {0, 15, 15, 0};

inline constexpr Picture kBitmaps[] = {
    {kLogo, 4, 3, kPalette, kLogoPixels},
    {kFace, 2, 2, kPalette, kFacePixels},
};
inline constexpr Picture kIcons[] = {{kIcon, 2, 2, kPalette, kIconPixels}};

inline constexpr DialogItem kAddressItems[] = {
    {DialogItemKind::LeftText, -1, "Name:", 4, 4, 30, 8, 0},
    {DialogItemKind::Edit, kNameField, "", 40, 4, 80, 12, kItemBorder | kItemTabStop},
    {DialogItemKind::Edit, kRemarkField, "", 40, 20, 80, 12, kItemBorder | kItemAutoHScroll},
    {DialogItemKind::DefaultPushButton, kOk, "OK", 20, 40, 40, 14, kItemTabStop},
    {DialogItemKind::PushButton, kCancel, "Cancel", 70, 40, 40, 14, kItemTabStop},
    {DialogItemKind::PushButton, kCheck, "Check", 120, 40, 40, 14, kItemTabStop},
};
inline constexpr DialogItem kProgressItems[] = {
    {DialogItemKind::CentredText, -1, "Printing...", 4, 4, 100, 8, 0},
    {DialogItemKind::PushButton, kCancel, "Cancel", 30, 20, 40, 14, 0},
};
inline constexpr DialogItem kChooserItems[] = {
    {DialogItemKind::Edit, kFilterField, "", 4, 4, 100, 12, kItemBorder},
    {DialogItemKind::ListBox, kChoiceList, "", 4, 20, 100, 40,
     kItemNotify | kItemVScroll | kItemBorder | kItemSort | kItemTabStop},
    {DialogItemKind::ListBox, kQuietList, "", 110, 20, 40, 40, 0},
    {DialogItemKind::DefaultPushButton, kOk, "OK", 4, 64, 40, 14, 0},
};
inline constexpr DialogTemplate kDialogs[] = {
    {kAddressDialog, "Address", 10, 20, 160, 60, "MS Sans Serif", 8,
     kDialogModalFrame | kDialogCaption, kAddressItems, std::size(kAddressItems)},
    {kProgressDialog, "Printing", 0, 0, 110, 40, "MS Sans Serif", 8, kDialogCaption, kProgressItems,
     std::size(kProgressItems)},
    {kChooserDialog, "Choose", 0, 0, 160, 80, "MS Sans Serif", 8, kDialogCaption, kChooserItems,
     std::size(kChooserItems)},
};
inline constexpr Resources kResources{"toys.dll",        kBitmaps, std::size(kBitmaps), kIcons,
                                      std::size(kIcons), kDialogs, std::size(kDialogs)};

// --- The message log ---

struct Seen {
  Window window = 0;
  Message message;
};

inline std::vector<Seen>* g_log = nullptr;

inline void Log(Window window, const Message* message) {
  if (g_log != nullptr) g_log->push_back(Seen{window, *message});
}

inline std::string Name(const Message& m) {
  switch (m.kind) {
    case MessageKind::Create:
      return "Create(" + std::to_string(m.param) + ")";
    case MessageKind::Command:
      return "Command(" + std::to_string(m.id) + "," + std::to_string(m.notification) + ")";
    case MessageKind::Size:
      return "Size(" + std::to_string(m.width) + "x" + std::to_string(m.height) + ")";
    case MessageKind::Paint:
      return "Paint";
    case MessageKind::DrawItem:
      return "DrawItem(" + std::to_string(m.draw.controlId) + "," +
             (m.draw.action == DrawAction::Select  ? "Select"
              : m.draw.action == DrawAction::Focus ? "Focus"
                                                   : "Entire") +
             "," + (m.draw.selected ? "down" : "up") + ")";
    case MessageKind::RightButtonDown:
      return "RightButtonDown(" + std::to_string(m.point.x) + "," + std::to_string(m.point.y) + ")";
    case MessageKind::SetFocus:
      return "SetFocus";
    case MessageKind::Close:
      return "Close";
    case MessageKind::InitDialog:
      return "InitDialog(" + std::to_string(m.param) + ")";
  }
  return "?";
}

class MessageLog {
 public:
  MessageLog() { g_log = &seen_; }
  ~MessageLog() { g_log = nullptr; }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // The names of the messages the window received, oldest first.
  std::vector<std::string> Of(Window window) const {
    std::vector<std::string> names;
    for (const Seen& seen : seen_) {
      if (seen.window == window) names.push_back(Name(seen.message));
    }
    return names;
  }
  std::vector<std::string> All() const {
    std::vector<std::string> names;
    for (const Seen& seen : seen_) {
      names.push_back(std::to_string(seen.window) + ":" + Name(seen.message));
    }
    return names;
  }
  const std::vector<Seen>& seen() const { return seen_; }
  void Clear() { seen_.clear(); }

 private:
  std::vector<Seen> seen_;
};

}  // namespace zeb::ui::toys
