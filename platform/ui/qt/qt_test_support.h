// Toys for the Qt backend's tests: a small resource table (palette pictures
// big enough to find by their pixels, three dialog templates), a toy window class
// whose procedure paints a band with a line and a logo and draws its
// owner-drawn buttons from two faces (for DrawEntire and Select, nothing for
// Focus, as the terminal's windows do), a log of every message the toy
// procedures received, and a fixture that shows an MDI area on the
// offscreen platform with the backend installed over it. What is on the
// screen, pointer and right button as the window system delivers them, and
// the menus shown, for the tests of what a person sees.
//
// Procedures are plain function pointers, so the log and the hook a test
// sets (to answer a message its own way) are reached through globals that
// the fixture sets up and clears.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui.h"

namespace zeb::ui::qt::toys {

// --- Resources ----------------------------------------------------------------------

inline constexpr int kFace = 10;         // 16 x 16 blue in a dark gray frame
inline constexpr int kPressedFace = 11;  // 16 x 16 red in a dark gray frame
inline constexpr int kLogo = 100;        // 24 x 12: a black top row, then green | yellow halves
inline constexpr int kIcon = 1;
inline constexpr int kDialog = 200;
inline constexpr int kNameField = 101;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kCheck = 3;
inline constexpr int kChooserDialog = 201;
inline constexpr int kChoiceList = 102;  // sorted, reports, TABSTOP
inline constexpr int kQuietList = 103;   // reports nothing
inline constexpr int kNoteDialog = 202;  // no TABSTOP anywhere
inline constexpr int kNoteField = 104;

inline constexpr int kButtonSize = 16;
inline constexpr int kFirstButton = 301;
inline constexpr int kSecondButton = 302;
inline constexpr int kList = 0;
inline constexpr int kBandHeight = 42;
inline constexpr int kLogoWidth = 24;
inline constexpr int kLogoHeight = 12;
inline constexpr int kLogoRight = 15;  // the logo sits this far from the right edge
inline constexpr int kLogoTop = 14;

inline constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
inline constexpr std::uint8_t kBlack = 0, kDarkGray = 8, kRed = 9, kGreen = 10, kYellow = 11,
                              kBlue = 12, kMagenta = 13;

template <int W, int H>
constexpr std::array<std::uint8_t, W * H> Solid(std::uint8_t index) {
  std::array<std::uint8_t, W * H> pixels{};
  for (auto& pixel : pixels) pixel = index;
  return pixels;
}

template <int W, int H>
constexpr std::array<std::uint8_t, W * H> Framed(std::uint8_t frame, std::uint8_t inside) {
  std::array<std::uint8_t, W * H> pixels{};
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool edge = x == 0 || y == 0 || x == W - 1 || y == H - 1;
      pixels[y * W + x] = edge ? frame : inside;
    }
  }
  return pixels;
}

constexpr std::array<std::uint8_t, kLogoWidth * kLogoHeight> LogoPixels() {
  std::array<std::uint8_t, kLogoWidth * kLogoHeight> pixels{};
  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) {
      pixels[y * kLogoWidth + x] = y == 0 ? kBlack : (x < kLogoWidth / 2 ? kGreen : kYellow);
    }
  }
  return pixels;
}

inline constexpr auto kFacePixels = Framed<kButtonSize, kButtonSize>(kDarkGray, kBlue);
inline constexpr auto kPressedPixels = Framed<kButtonSize, kButtonSize>(kDarkGray, kRed);
inline constexpr auto kLogoPixels = LogoPixels();
inline constexpr auto kIconPixels = Solid<16, 16>(kMagenta);

inline constexpr Picture kBitmaps[] = {
    {kFace, kButtonSize, kButtonSize, kPalette, kFacePixels.data()},
    {kPressedFace, kButtonSize, kButtonSize, kPalette, kPressedPixels.data()},
    {kLogo, kLogoWidth, kLogoHeight, kPalette, kLogoPixels.data()},
};
inline constexpr Picture kIcons[] = {{kIcon, 16, 16, kPalette, kIconPixels.data()}};

inline constexpr DialogItem kDialogItems[] = {
    {DialogItemKind::LeftText, -1, "Name:", 4, 6, 30, 8, 0},
    {DialogItemKind::Edit, kNameField, "", 40, 4, 80, 12, kItemBorder | kItemTabStop},
    {DialogItemKind::DefaultPushButton, kOk, "OK", 20, 40, 40, 14, kItemTabStop},
    {DialogItemKind::PushButton, kCancel, "Cancel", 70, 40, 40, 14, kItemTabStop},
    {DialogItemKind::PushButton, kCheck, "Check", 120, 40, 40, 14, kItemTabStop},
};
inline constexpr DialogItem kChooserItems[] = {
    {DialogItemKind::Edit, kNameField, "", 4, 4, 100, 12, kItemBorder},
    {DialogItemKind::ListBox, kChoiceList, "", 4, 20, 100, 60,
     kItemNotify | kItemVScroll | kItemBorder | kItemSort | kItemTabStop},
    {DialogItemKind::ListBox, kQuietList, "", 110, 20, 50, 60, kItemBorder},
    {DialogItemKind::DefaultPushButton, kOk, "OK", 4, 84, 40, 14, 0},
};
inline constexpr DialogItem kNoteItems[] = {
    {DialogItemKind::LeftText, -1, "Note:", 4, 6, 30, 8, 0},
    {DialogItemKind::DefaultPushButton, kOk, "OK", 4, 40, 40, 14, 0},
    {DialogItemKind::Edit, kNoteField, "", 40, 4, 80, 12, kItemBorder},
};
inline constexpr DialogTemplate kDialogs[] = {
    {kDialog, "Address", 10, 20, 165, 60, "MS Sans Serif", 8,
     kDialogModalFrame | kDialogCaption | kDialogSystemMenu, kDialogItems, std::size(kDialogItems)},
    {kChooserDialog, "Choose", 10, 20, 165, 100, "MS Sans Serif", 8,
     kDialogModalFrame | kDialogCaption, kChooserItems, std::size(kChooserItems)},
    {kNoteDialog, "Note", 10, 20, 125, 60, "MS Sans Serif", 8, kDialogModalFrame | kDialogCaption,
     kNoteItems, std::size(kNoteItems)},
};
inline constexpr Resources kResources{"toys.dll",        kBitmaps, std::size(kBitmaps), kIcons,
                                      std::size(kIcons), kDialogs, std::size(kDialogs)};

// --- Procedures, their log and hook ---------------------------------------------------

struct Seen {
  Window window = 0;
  Message message;
};

// A hook answers a message instead of the toy (a value), or lets it (none).
using Hook = std::function<std::optional<std::intptr_t>(Window, const Message&)>;

inline std::vector<Seen> g_log;
inline Hook g_hook;

inline constexpr std::intptr_t kWithControls = 1;  // Create param: buttons and a list

std::intptr_t ToyProc(Window window, const Message* message);
std::intptr_t ToyDialogProc(Window dialog, const Message* message);

// The log's messages of one window, and of one kind.
std::vector<Message> MessagesOf(Window window);
std::vector<Message> MessagesOf(Window window, MessageKind kind);
std::string Describe(const Message& message);
std::string DescribeLog(Window window);

// Runs the action on the modal widget (or popup) once it is up, from within
// the nested event loop that shows it.
void WhenModal(std::function<void(QWidget*)> action);
void WhenPopup(std::function<void(QWidget*)> action);

// Deletes what the event loop was to delete, after letting it run.
void Flush();

// The pixels the screen shows for the widget once pending paints are done:
// what its top-level window holds, not a fresh rendering of the widget.
QImage OnScreen(const QWidget* widget);

// A right click and a pointer move as the window system delivers them,
// through the widget's top-level window (so Qt makes its context menu and
// hover events of them too); the point is in the widget's coordinates.
void RightClickOnScreen(QWidget* widget, QPoint at);
void MovePointerOnScreen(QWidget* widget, QPoint at);

// The menus that show while it lives, by the text of each one's first item;
// with closeEach, each is closed as soon as it is up (a menu that runs its
// own loop then ends instead of waiting for a person).
class ShownMenus : public QObject {
 public:
  explicit ShownMenus(bool closeEach = false);
  const std::vector<QString>& firstItems() const { return firstItems_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool closeEach_;
  std::vector<QString> firstItems_;
};

bool AnyMenuVisible();
void CloseMenus();

// --- The fixture ------------------------------------------------------------------------

class QtUiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An MDI child of the toy class (light-gray background).
  Window OpenToy(std::intptr_t param = 0, const char* title = "Toy");
  QWidget* Widget(Window window) const { return ui_->WidgetOf(window); }
  QMdiSubWindow* Frame(Window window) const { return ui_->FrameOf(window); }
  // The window's client area as a person sees it now.
  QImage Grab(Window window) const;

  std::unique_ptr<QMdiArea> area_;
  std::unique_ptr<QtUi> ui_;
  Window client_ = 0;
};

}  // namespace zeb::ui::qt::toys
