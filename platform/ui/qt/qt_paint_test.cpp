// The Qt backend's painter, judged by the pixels a person would see: the
// toy's band, line and logo where its paint put them, owner-drawn buttons
// showing the face their parent drew (the pressed one while held down) on
// the screen after whatever happens to the window, lines without their end
// point, text with its cell's top-left at the point. One screenshot of a
// toy window is kept as a test artifact.
#include <QDir>
#include <QImage>
#include <QtTest/QTest>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/qt/qt_test_support.h"

namespace zeb::ui::qt::toys {
namespace {

// The exact colour expected wherever LightGrayBrush has painted: the toy's band and the stripe
// drawn into a bitmap.
const QColor kLightGray(192, 192, 192);

// Adds a second window class, Paper, that shares ToyProc with the toys. A test supplies the
// drawing through g_hook, which ToyProc asks before it paints anything itself.
class PaintTest : public QtUiTest {
 protected:
  void SetUp() override {
    // The base goes first: it clears g_hook and creates ui_ before registering a class of its own.
    QtUiTest::SetUp();
    ASSERT_TRUE(RegisterWindowClass({.name = "Paper",
                                     .proc = &ToyProc,
                                     .resources = &kResources,
                                     .background = Background::White}));
  }

  // A white window whose paint is the given drawing, between BeginPaint and
  // EndPaint.
  Window OpenPaper(std::function<void(Window, Context)> draw) {
    // Kept in the fixture because the hook runs it at each paint, long after OpenPaper has
    // returned. Whatever the drawing captures by reference must live until the end of the test
    // body; TearDown drops the hook before it destroys the window.
    draw_ = std::move(draw);
    g_hook = [this](Window window, const Message& message) -> std::optional<std::intptr_t> {
      // Other messages go on to ToyProc's own handling, and so does a paint that arrives while
      // MdiCreate is still running, because paper_ is 0 until it returns.
      if (message.kind != MessageKind::Paint || window != paper_) return std::nullopt;
      const Context context = BeginPaint(window);
      draw_(window, context);
      EndPaint(window, context);
      // An answer, even 0, ends ToyProc right there; nullopt would let PaintBand draw the toy's
      // band over the paper.
      return 0;
    };
    paper_ = MdiCreate(client_, {.className = "Paper", .title = "Paper"});
    return paper_;
  }

  std::function<void(Window, Context)> draw_;
  Window paper_ = 0;
};

QColor At(const QImage& image, int x, int y) {
  return image.pixelColor(x, y);
}

TEST_F(PaintTest, TheBandTheLineAndTheLogoAreWhereThePaintPutThem) {
  const Window window = OpenToy(kWithControls);
  const QImage image = Grab(window);
  ASSERT_FALSE(image.isNull());
  const int width = image.width();
  EXPECT_EQ(At(image, 100, 10), kLightGray);
  // The last row of the band. PaintBand draws the line first and fills the band after it, so a
  // region one row too tall would wipe out the line checked next.
  EXPECT_EQ(At(image, 100, kBandHeight - 1), kLightGray);
  // The line is drawn to x = width, a point it leaves out, so its last pixel is at width - 1, the
  // window's last column.
  for (const int x : {0, 100, width - 1}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(At(image, x, kBandHeight), QColor(Qt::black));
  }
  // The same sum as in PaintBand, but with the expected logo width instead of the loaded bitmap's
  // size, so a bitmap of the wrong width shows up here.
  const int logoLeft = width - kLogoWidth - kLogoRight;
  // The two opposite corners differ in colour, so a logo turned upside down, or one cut short by a
  // row or column, fails.
  EXPECT_EQ(At(image, logoLeft, kLogoTop), QColor(Qt::black));
  EXPECT_EQ(At(image, logoLeft + 2, kLogoTop + 2), QColor(Qt::green));
  EXPECT_EQ(At(image, logoLeft + kLogoWidth - 1, kLogoTop + kLogoHeight - 1), QColor(Qt::yellow));
  // The pixels just left of, right of and below the logo are still band, so the copy did not spill
  // past the bitmap's size.
  EXPECT_EQ(At(image, logoLeft - 1, kLogoTop + 2), kLightGray);
  EXPECT_EQ(At(image, logoLeft + kLogoWidth, kLogoTop + 2), kLightGray);
  EXPECT_EQ(At(image, logoLeft + 2, kLogoTop + kLogoHeight), kLightGray);
  // Both buttons show the face their parent drew for them.
  const QColor frame(0x80, 0x80, 0x80);
  // The left edges CreateControls uses; the second button starts in the column right after the
  // first one ends.
  for (const int left : {5, 5 + kButtonSize}) {
    SCOPED_TRACE(left);
    EXPECT_EQ(At(image, left, 3), frame);
    EXPECT_EQ(At(image, left + kButtonSize - 1, 3 + kButtonSize - 1), frame);
    EXPECT_EQ(At(image, left + kButtonSize / 2, 3 + kButtonSize / 2), QColor(Qt::blue));
  }
}

TEST_F(PaintTest, AButtonHeldDownShowsThePressedFace) {
  const Window window = OpenToy(kWithControls);
  QWidget* button = Widget(GetControl(window, kFirstButton));
  // grab() makes the button paint itself anew, so this checks which face belongs to the state, not
  // whether the screen was refreshed. The test of happenings below reads the screen for that.
  const auto center = [button] {
    return button->grab().toImage().pixelColor(kButtonSize / 2, kButtonSize / 2);
  };
  EXPECT_EQ(center(), QColor(Qt::blue));
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_EQ(center(), QColor(Qt::red));
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_EQ(center(), QColor(Qt::blue));
  for (const Message& draw : MessagesOf(window, MessageKind::DrawItem)) {
    // The rectangle counts from the button's own corner, so it starts at 0, 0 although the button
    // sits at 5, 3 in its parent.
    EXPECT_EQ(draw.draw.rect.left, 0);
    EXPECT_EQ(draw.draw.rect.top, 0);
    EXPECT_EQ(draw.draw.rect.width(), kButtonSize);
    EXPECT_EQ(draw.draw.rect.height(), kButtonSize);
  }
}

// How many pixels of the image's top-left corner differ from the face.
template <std::size_t N>
int PixelsUnlike(const QImage& shown, const std::array<std::uint8_t, N>& face) {
  // A null image has width 0 and ends here too: a failed screen grab counts as wholly unlike
  // instead of passing as a match.
  if (shown.width() < kButtonSize || shown.height() < kButtonSize) return static_cast<int>(N);
  int unlike = 0;
  for (int y = 0; y < kButtonSize; ++y) {
    for (int x = 0; x < kButtonSize; ++x) {
      // The face holds palette indexes row by row, so pixel (x, y) is entry y * kButtonSize + x.
      const QRgb want = kPalette[face[static_cast<std::size_t>(y * kButtonSize + x)]];
      // pixel() carries the alpha in its top byte. Opaque blue reads 0xFF0000FF and is masked to
      // 0x0000FF, the form without alpha that the palette entries must have to match.
      unlike += (shown.pixel(x, y) & 0xFFFFFF) != want ? 1 : 0;
    }
  }
  return unlike;
}

// What happens to a toy window with two buttons, and which button is held
// down afterwards (0: none).
struct Happening {
  const char* what;
  std::function<void(Window)> act;
  // Compared with the buttons' control ids, so no button may have the id 0. It is the state after
  // this step alone and is not carried on to the next.
  int held = 0;
};

// The steps run in order on one window and build on each other: the release needs the press before
// it, and the pointer can leave a button only after it was moved there. Keep such pairs together
// when adding steps.
TEST_F(PaintTest, ButtonFacesAndTheBandStayWholeWhateverHappensToTheWindow) {
  const Window window = OpenToy(kWithControls);
  const Window first = GetControl(window, kFirstButton);
  const Window second = GetControl(window, kSecondButton);
  const Window list = GetControl(window, kList);
  // Another window just over this one, on the screen a moment.
  const auto coverUp = [this](Window w) {
    const QRect place = Frame(w)->geometry();
    const Window cover = MdiCreate(client_, {.className = "Toy",
                                             .title = "Cover",
                                             .x = place.x(),
                                             .y = place.y(),
                                             .width = place.width(),
                                             .height = place.height()});
    // The image is dropped; the call is made for the events it processes, which put the cover on
    // the screen before the caller takes it away. Otherwise the window beneath might never have
    // been covered.
    OnScreen(area_.get());
    return cover;
  };
  const Happening happenings[] = {
      {"the focus into a button", [&](Window) { SetFocus(first); }},
      {"the focus from button to button", [&](Window) { SetFocus(second); }},
      {"the focus out to the list", [&](Window) { SetFocus(list); }},
      {"a press", [&](Window) { QTest::mousePress(Widget(first), Qt::LeftButton); }, kFirstButton},
      {"its release", [&](Window) { QTest::mouseRelease(Widget(first), Qt::LeftButton); }},
      {"a click on the other", [&](Window) { QTest::mouseClick(Widget(second), Qt::LeftButton); }},
      {"the pointer onto a button",
       [&](Window) {
         MovePointerOnScreen(Widget(first), QPoint(kButtonSize / 2, kButtonSize / 2));
         // Confirms that the pointer really arrived; without it the faces could pass with no hover
         // having happened.
         EXPECT_TRUE(Widget(first)->underMouse());
       }},
      {"the pointer off it",
       [&](Window w) {
         MovePointerOnScreen(Widget(w), QPoint(200, 30));
         EXPECT_FALSE(Widget(first)->underMouse());
       }},
      {"a resize", [&](Window w) { Frame(w)->resize(Frame(w)->size() + QSize(90, 40)); }},
      {"covered by another window, which then closes",
       [&](Window w) { MdiDestroy(client_, coverUp(w)); }},
      {"covered by another window, which then moves away",
       [&](Window w) {
         // QRect::right() is left + width - 1. A frame at x 0 and 400 wide has right() 399, so the
         // cover moves to 409, clear of the frame.
         const QRect place = Frame(w)->geometry();
         MoveWindow(coverUp(w), place.right() + 10, place.y(), 100, 100, true);
       }},
      {"activated again", [&](Window w) { MdiActivate(client_, w); }},
  };
  for (const Happening& happening : happenings) {
    SCOPED_TRACE(happening.what);
    happening.act(window);
    for (const Window button : {first, second}) {
      // After the press, held is kFirstButton: the first button must show the pressed face and the
      // second the normal one. With 0 both must show the normal one.
      const bool held = happening.held == (button == first ? kFirstButton : kSecondButton);
      // Read from the screen and not with Grab, which would repaint the button and so hide a stale
      // or damaged face.
      const QImage shown = OnScreen(Widget(button));
      EXPECT_EQ(held ? PixelsUnlike(shown, kPressedPixels) : PixelsUnlike(shown, kFacePixels), 0)
          << "button " << (button == first ? "one" : "two");
    }
    const QImage client = OnScreen(Widget(window));
    ASSERT_FALSE(client.isNull());
    // Worked out again at each step, because the resize widens the window and the logo keeps its
    // distance from the right edge.
    const int logoLeft = client.width() - kLogoWidth - kLogoRight;
    EXPECT_EQ(At(client, 5 + 2 * kButtonSize + 3, 10), kLightGray) << "the band beside them";
    EXPECT_EQ(At(client, 5 + kButtonSize / 2, 3 + kButtonSize + 2), kLightGray) << "below them";
    EXPECT_EQ(At(client, 2, 2), kLightGray);
    EXPECT_EQ(At(client, client.width() / 2, kBandHeight), QColor(Qt::black));
    EXPECT_EQ(At(client, logoLeft + 2, kLogoTop + 2), QColor(Qt::green));
  }
}

TEST_F(PaintTest, LinesLeaveOutTheirEndPoint) {
  struct Case {
    const char* name;
    // `last` is the final pixel that must be drawn, one step short of `to`: leftwards from 70 to
    // 60 ends at 61.
    QPoint from, to, last;
  };
  const Case cases[] = {
      {"rightwards", {10, 60}, {20, 60}, {19, 60}},
      {"downwards", {30, 60}, {30, 70}, {30, 69}},
      {"diagonal", {40, 60}, {50, 70}, {49, 69}},
      {"leftwards", {70, 80}, {60, 80}, {61, 80}},
  };
  // The lines lie apart from each other, so no line can blacken another's end point, which has to
  // stay white.
  const Window window = OpenPaper([&cases](Window, Context context) {
    for (const Case& c : cases) {
      MoveTo(context, c.from.x(), c.from.y());
      LineTo(context, c.to.x(), c.to.y());
    }
  });
  const QImage image = Grab(window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image.pixelColor(c.from), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(c.last), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(c.to), QColor(Qt::white));
  }
}

TEST_F(PaintTest, TextPutsTheTopLeftOfItsCellAtThePoint) {
  TextMetrics metrics;
  const Window window = OpenPaper([&metrics](Window, Context context) {
    // Filled in while the window paints, so the values can be used only after Grab below.
    metrics = GetTextMetrics(context);
    TextOut(context, 50, 100, "MMMM");
  });
  const QImage image = Grab(window);
  ASSERT_GT(metrics.height, 0);
  ASSERT_GT(metrics.averageCharWidth, 0);
  // Starting values beyond the image on the far side: the first dark pixel replaces all three, and
  // bottom stays -1 if there is none.
  int top = image.height();
  int left = image.width();
  int bottom = -1;
  // The search begins 20 pixels above and left of the point and runs on past the cell, so
  // misplaced text is found and measured instead of missed.
  for (int y = 80; y < 100 + 2 * metrics.height; ++y) {
    for (int x = 30; x < 50 + 8 * metrics.averageCharWidth; ++x) {
      // Pale pixels from smoothed letter edges count as paper.
      if (image.pixelColor(x, y).lightness() < 128) {
        top = std::min(top, y);
        left = std::min(left, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GE(bottom, 0) << "no text drawn";
  EXPECT_GE(top, 100);
  // The cell's rows are 100 to 100 + height - 1; at a height of 16 the lowest dark row may be 115.
  EXPECT_LT(bottom, 100 + metrics.height);
  EXPECT_GE(left, 50);
  // Leaves room for the blank column or so a font puts before a letter: with an average width of
  // 7, up to x = 53.
  EXPECT_LE(left, 50 + metrics.averageCharWidth / 2);
}

TEST_F(PaintTest, ContextsHandBackWhatEachSelectionReplaces) {
  const Window window = OpenToy();
  EXPECT_EQ(BeginPaint(window), 0u);  // outside its paint
  const Context memory = CreateCompatibleContext(0);
  ASSERT_NE(memory, 0u);
  const Object gray = GetStockObject(StockObject::LightGrayBrush);
  // A new memory context starts with the white brush, and SelectObject hands back the previous
  // object of the same kind.
  EXPECT_EQ(SelectObject(memory, gray), GetStockObject(StockObject::WhiteBrush));
  EXPECT_EQ(SelectObject(memory, GetStockObject(StockObject::WhiteBrush)), gray);
  const Object pen = GetStockObject(StockObject::BlackPen);
  EXPECT_EQ(SelectObject(memory, pen), pen);
  const Object logo = LoadBitmap(kResources, kLogo);
  const Point size = BitmapSize(logo);
  EXPECT_EQ(size.x, kLogoWidth);
  EXPECT_EQ(size.y, kLogoHeight);
  const Object first = SelectObject(memory, logo);
  EXPECT_NE(first, 0u);  // the memory context's own 1x1 bitmap
  EXPECT_EQ(SelectObject(memory, first), logo);
  const Object region = CreateRectRegion({0, 0, 5, 5});
  // Here 0 means that no region was selected before, not that the call failed: the next selection
  // hands this region back.
  EXPECT_EQ(SelectObject(memory, region), 0u);
  EXPECT_EQ(SelectObject(memory, CreateRectRegion({1, 1, 2, 2})), region);
  EXPECT_EQ(LoadBitmap(kResources, 12345), 0u);
  DeleteObject(gray);  // stock objects stay
  // The white brush comes back because it was selected last; that gray can still be selected shows
  // DeleteObject left it alone.
  EXPECT_EQ(SelectObject(memory, gray), GetStockObject(StockObject::WhiteBrush));
  DeleteObject(logo);
  DeleteContext(memory);
  // The handle is dead once its context is deleted, so selecting into it gives 0.
  EXPECT_EQ(SelectObject(memory, gray), 0u);
}

TEST_F(PaintTest, WhatIsDrawnIntoABitmapIsWhatItCopies) {
  const Window window = OpenPaper([](Window, Context context) {
    const Context memory = CreateCompatibleContext(context);
    const Object face = LoadBitmap(kResources, kFace);
    const Object previous = SelectObject(memory, face);
    // The context's own brush is white; the stripe is gray only because of this selection.
    SelectObject(memory, GetStockObject(StockObject::LightGrayBrush));
    // The bottom edge is left out, so the stripe covers rows 4 to 7.
    const Object stripe = CreateRectRegion({0, 4, kButtonSize, 8});
    PaintRegion(memory, stripe);
    BitBlt(context, 100, 100, kButtonSize, kButtonSize, memory, 0, 0);
    BitBlt(context, 130, 100, 4, 4, memory, 2, 5);  // a block from inside the bitmap
    // The face is taken out of the context before it is deleted.
    SelectObject(memory, previous);
    DeleteObject(stripe);
    DeleteObject(face);
    DeleteContext(memory);
  });
  const QImage image = Grab(window);
  EXPECT_EQ(At(image, 101, 101), QColor(Qt::blue));
  EXPECT_EQ(At(image, 105, 105), kLightGray);
  EXPECT_EQ(At(image, 105, 109), QColor(Qt::blue));
  EXPECT_EQ(At(image, 130, 100), kLightGray);  // rows 5 to 7 of the bitmap are the stripe
  // Target rows 100 to 103 take bitmap rows 5 to 8, so the last one shows row 8, the first below
  // the stripe.
  EXPECT_EQ(At(image, 130, 103), QColor(Qt::blue));
  EXPECT_EQ(At(image, 134, 100), QColor(Qt::white));
}

TEST_F(PaintTest, AScreenshotOfAToyWindowWithBitmapButtons) {
  const Window window = OpenToy(kWithControls, "Internet E-Mail Folder");
  const Window list = GetControl(window, kList);
  for (const char* line :
       {"zeta@example.org  Re: lunch", "Alpha@example.org  Minutes", "beta@example.org  Invoice"}) {
    ListAdd(list, line);
  }
  ListSetSelection(list, 1);
  MoveWindow(list, 5, 45, 300, 120, true);
  const QImage shot = area_->grab().toImage();
  const QString dir = QStringLiteral(ZEB_UI_QT_ARTIFACTS);
  // mkpath also succeeds when the directory already exists, so repeated runs pass.
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString path = dir + QStringLiteral("/toy_mdi_window.png");
  ASSERT_TRUE(shot.save(path));
  // The window's client area sits inside its frame in the MDI area.
  const QPoint origin = Widget(window)->mapTo(area_->viewport(), QPoint(0, 0));
  // The shot counts from the corner of the MDI area itself, while the window lives in its
  // viewport, hence the second mapping.
  const QPoint inArea = area_->viewport()->mapTo(area_.get(), origin);
  EXPECT_EQ(shot.pixelColor(inArea + QPoint(100, kBandHeight)), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(inArea + QPoint(5 + kButtonSize / 2, 3 + kButtonSize / 2)),
            QColor(Qt::blue));
}

}  // namespace
}  // namespace zeb::ui::qt::toys
