// Painting in the headless backend: what a paint recorded (lines with their
// pen, regions with their brush, bitmap copies with their id, target and
// source origin, text), object selection, when windows are painted, the
// faces owner-drawn buttons were given, the objects and contexts left
// behind, and the rendering of it all to pixels — the class background,
// the ops in order, bitmaps from their palette pictures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/headless/test_toys.h"
#include "platform/ui/ui.h"
#include "tests/support/test_support.h"

namespace zeb::ui {
namespace {

using toys::kBlue;
using toys::kFace;
using toys::kGreen;
using toys::kLogo;
using toys::kRed;
using toys::kResources;
using toys::kYellow;

constexpr int kButton = 10;

// What the toy window does when it paints and when its button asks to be
// drawn; each test says.
std::function<void(Window, Context)> g_paint;
std::function<void(const DrawItemRequest&)> g_draw;
// Counts Paint messages rather than ops, so a paint that draws nothing still adds one. The fixture
// sets it back to 0 for each test.
int g_paints = 0;

// Serves both test classes. Paint has to open and close its context here whether or not a test
// supplied a painter; messages other than Paint and DrawItem fall through to DefaultChildProc.
std::intptr_t PainterProc(Window window, const Message* message) {
  switch (message->kind) {
    case MessageKind::Paint: {
      ++g_paints;
      const Context context = BeginPaint(window);
      // Calling an empty std::function throws, so a test that sets no painter gets a paint without
      // ops, which renders as the bare class background.
      if (g_paint) g_paint(window, context);
      EndPaint(window, context);
      return 0;
    }
    case MessageKind::DrawItem:
      if (g_draw) g_draw(message->draw);
      return 0;
    default:
      return DefaultChildProc(window, message);
  }
}

// Copies a whole bitmap with its top left corner at (x, y). The size is read from the bitmap, so
// kLogo fills a 4 by 3 target without the caller naming its size.
void Blit(Context target, int bitmapId, int x, int y) {
  const Object bitmap = LoadBitmap(kResources, bitmapId);
  const Point size = BitmapSize(bitmap);
  const Context memory = CreateCompatibleContext(target);
  // BitBlt reads whatever bitmap the memory context holds. The one it held before is kept so that
  // it can go back in.
  const Object before = SelectObject(memory, bitmap);
  BitBlt(target, x, y, size.x, size.y, memory, 0, 0);
  // Put back before anything is deleted, so the loaded bitmap is no longer selected when
  // DeleteObject gets it. Tests count on all of this leaving no live object or context.
  SelectObject(memory, before);
  DeleteContext(memory);
  DeleteObject(bitmap);
}

// A light gray band with a black line under it at row 42, the logo 15
// pixels from the right edge, a white square and a text.
void PaintBanner(Window window, Context context) {
  // Read at each paint, so the line and the logo follow a resized window: at width 300 the line
  // ends at 300.
  const Rect client = GetClientRect(window);
  SelectObject(context, GetStockObject(StockObject::BlackPen));
  MoveTo(context, 0, 42);
  LineTo(context, client.right, 42);
  // 15 is the margin and 4 the logo's width. In a window 200 wide the logo starts at 181, covers
  // columns 181 to 184 and leaves 185 to 199 free.
  Blit(context, kLogo, client.right - 15 - 4, 10);
  const Object square = CreateRectRegion(Rect{2, 50, 12, 60});
  SelectObject(context, GetStockObject(StockObject::WhiteBrush));
  PaintRegion(context, square);
  // The region can go at once, since the recorded Fill keeps its own rectangle and color.
  DeleteObject(square);
  TextOut(context, 4, 64, "3 messages");
}

// Registers a light gray and a white class around the same procedure and opens windows in one MDI
// client. The painters are globals, so they are cleared both before and after each test.
class PaintTest : public ::testing::Test {
 protected:
  PaintTest() {
    RegisterWindowClass({.name = "Gray", .proc = PainterProc, .background = Background::LightGray});
    RegisterWindowClass({.name = "White", .proc = PainterProc});
    g_paint = nullptr;
    g_draw = nullptr;
    g_paints = 0;
  }
  // A painter may capture its fixture, as the one in ButtonPaintTest does, so it must not outlive
  // the test.
  ~PaintTest() override {
    g_paint = nullptr;
    g_draw = nullptr;
  }

  // The size given is also the size of the rendered canvas. Opening sends no Paint; the window
  // only starts out marked for one.
  Window Open(const char* className, int width = 200, int height = 100) {
    return MdiCreate(client_,
                     {.className = className, .x = 0, .y = 0, .width = width, .height = height});
  }

  // Declared before client_, whose initializer already calls it.
  HeadlessUi ui_;
  Window client_ = ui_.CreateMdiClient();
};

TEST_F(PaintTest, PaintRecordsEachOpWithWhatWasSelected) {
  g_paint = PaintBanner;
  const Window window = Open("Gray");
  // The new window is still marked, so asking for its last paint runs PaintBanner first. The ops
  // come in call order: line, logo, square, text.
  const std::vector<PaintOp> ops = ui_.LastPaint(window);
  ASSERT_EQ(ops.size(), 4u);

  EXPECT_EQ(ops[0].kind, PaintOpKind::Line);
  EXPECT_EQ(ops[0].from.x, 0);
  EXPECT_EQ(ops[0].from.y, 42);
  // The op keeps the end point as it was passed, although rendering stops one pixel before it.
  EXPECT_EQ(ops[0].to.x, 200);
  EXPECT_EQ(ops[0].to.y, 42);
  EXPECT_EQ(ops[0].object, GetStockObject(StockObject::BlackPen));
  EXPECT_EQ(ops[0].color, kBlack);

  EXPECT_EQ(ops[1].kind, PaintOpKind::Blit);
  EXPECT_EQ(ops[1].bitmapId, kLogo);
  EXPECT_EQ(ops[1].rect.left, 200 - 15 - 4);
  EXPECT_EQ(ops[1].rect.top, 10);
  EXPECT_EQ(ops[1].rect.width(), 4);
  EXPECT_EQ(ops[1].rect.height(), 3);
  EXPECT_EQ(ops[1].source.x, 0);
  EXPECT_EQ(ops[1].source.y, 0);

  EXPECT_EQ(ops[2].kind, PaintOpKind::Fill);
  EXPECT_EQ(ops[2].rect.left, 2);
  EXPECT_EQ(ops[2].rect.bottom, 60);
  EXPECT_EQ(ops[2].object, GetStockObject(StockObject::WhiteBrush));
  EXPECT_EQ(ops[2].color, kWhite);

  EXPECT_EQ(ops[3].kind, PaintOpKind::Text);
  EXPECT_EQ(ops[3].at.x, 4);
  EXPECT_EQ(ops[3].at.y, 64);
  EXPECT_EQ(ops[3].text, "3 messages");

  // Blit's bitmap and memory context, the square's region and the paint context are all gone. The
  // stock pen and brush don't count as live.
  EXPECT_EQ(ui_.LiveObjects(), 0);
  EXPECT_EQ(ui_.LiveContexts(), 0);
}

TEST_F(PaintTest, CanvasShowsTheBackgroundThenTheOpsInOrder) {
  g_paint = PaintBanner;
  const Window window = Open("Gray");
  const Canvas canvas = ui_.Render(window);
  ASSERT_EQ(canvas.width, 200);
  ASSERT_EQ(canvas.height, 100);
  const int logo = 200 - 15 - 4;
  for (int y = 0; y < 42; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(canvas.At(0, y), kLightGray);
    EXPECT_EQ(canvas.At(199, y), kLightGray);
    EXPECT_EQ(canvas.At(logo + 4, y), kLightGray);  // just right of the logo
  }
  // The end point 200 is not drawn, so the last black pixel is 199 and the line still spans the
  // full width.
  for (int x = 0; x < 200; ++x) EXPECT_EQ(canvas.At(x, 42), kBlack) << x;
  const std::uint32_t logoRows[3][4] = {
      {kRed, kRed, kRed, kRed}, {kBlue, kWhite, kWhite, kBlue}, {kBlack, kBlack, kBlack, kBlack}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(canvas.At(logo + x, 10 + y), logoRows[y][x]);
    }
  }
  // Right and bottom edges are exclusive: Rect{2, 50, 12, 60} fills columns 2 to 11 and rows 50 to
  // 59. The four samples take its first and last pixel and a neighbor just outside each.
  EXPECT_EQ(canvas.At(2, 50), kWhite);
  EXPECT_EQ(canvas.At(11, 59), kWhite);
  EXPECT_EQ(canvas.At(12, 59), kLightGray);
  EXPECT_EQ(canvas.At(2, 49), kLightGray);

  zeb::testing::TempDir dir;
  ASSERT_TRUE(WritePng(canvas, dir / "banner.png"));
  const std::vector<std::uint8_t> bytes = zeb::testing::ReadBytes(dir / "banner.png");
  // A PNG file opens with an 8-byte signature whose second byte is the letter P.
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes[1], 'P');
}

TEST_F(PaintTest, WhiteClassesPaintOnWhite) {
  // No painter is set, so what shows is the background alone, here the default of a class
  // registered without one.
  const Window window = Open("White", 10, 10);
  const Canvas canvas = ui_.Render(window);
  EXPECT_EQ(canvas.At(0, 0), kWhite);
  EXPECT_EQ(canvas.At(9, 9), kWhite);
  EXPECT_EQ(ui_.Info(window)->background, Background::White);
}

TEST_F(PaintTest, LinesStopShortOfTheirEndPoint) {
  g_paint = [](Window, Context context) {
    MoveTo(context, 5, 0);
    LineTo(context, 5, 3);
    MoveTo(context, 0, 0);
    LineTo(context, 3, 3);
    LineTo(context, 3, 0);  // on from where the last one ended
  };
  const Canvas canvas = ui_.Render(Open("White", 8, 8));
  struct Case {
    int x, y;
    std::uint32_t rgb;
  };
  // The first line covers rows 0 to 2 of column 5. The diagonal covers (0,0) to (2,2) and leaves
  // out (3,3), which is black only because the next line starts there; that one runs up to (3,1)
  // and leaves (3,0) white.
  const Case cases[] = {{5, 0, kBlack}, {5, 2, kBlack}, {5, 3, kWhite}, {0, 0, kBlack},
                        {2, 2, kBlack}, {3, 3, kBlack}, {3, 1, kBlack}, {3, 0, kWhite}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(canvas.At(c.x, c.y), c.rgb);
  }
}

TEST_F(PaintTest, WindowsArePaintedWhenMarked) {
  g_paint = PaintBanner;
  const Window window = Open("Gray");
  EXPECT_EQ(g_paints, 0);  // on demand
  ui_.LastPaint(window);
  ui_.LastPaint(window);
  ui_.Render(window);
  // The first LastPaint cleared the mark, so the second one and Render reuse the recorded ops.
  EXPECT_EQ(g_paints, 1);
  Invalidate(window);
  // The first call paints the marked window and clears the mark, so the second finds nothing to
  // do.
  ui_.PaintPending();
  ui_.PaintPending();
  EXPECT_EQ(g_paints, 2);
  // Paint doesn't look at the mark: the window was clean and is painted all the same.
  ui_.Paint(window);
  EXPECT_EQ(g_paints, 3);
  MoveWindow(window, 0, 0, 300, 100, true);  // Size marks it
  EXPECT_EQ(ui_.LastPaint(window)[0].to.x, 300);
  EXPECT_EQ(g_paints, 4);
}

TEST_F(PaintTest, SelectObjectReturnsWhatItReplaces) {
  const Window window = Open("White");
  const Object white = GetStockObject(StockObject::WhiteBrush);
  const Object gray = GetStockObject(StockObject::LightGrayBrush);
  const Object pen = GetStockObject(StockObject::BlackPen);
  const Context context = BeginPaint(window);
  // Selecting hands back the previous object of the same kind, and a fresh paint context starts
  // with the white brush.
  EXPECT_EQ(SelectObject(context, gray), white);
  EXPECT_EQ(SelectObject(context, white), gray);
  // Brush, pen and font are held separately: the brush changes above left the black pen in place,
  // so selecting it returns itself.
  EXPECT_EQ(SelectObject(context, pen), pen);
  EXPECT_EQ(GetTextMetrics(context).averageCharWidth, kSystemFont.averageCharWidth);
  EXPECT_NE(SelectObject(context, StockFixedFont()), 0u);
  EXPECT_EQ(SelectObject(context, StockFixedFont()), StockFixedFont());
  EXPECT_EQ(GetTextMetrics(context).averageCharWidth, kFixedFont.averageCharWidth);
  const Object region = CreateRectRegion(Rect{0, 0, 1, 1});
  EXPECT_EQ(SelectObject(context, region), 0u);
  const Object logo = LoadBitmap(kResources, kLogo);
  EXPECT_EQ(SelectObject(context, logo), 0u);  // bitmaps go into memory contexts

  const Context memory = CreateCompatibleContext(context);
  const Object original = SelectObject(memory, logo);
  // A memory context starts with a bitmap of its own, so there is always one to put back.
  EXPECT_NE(original, 0u);
  EXPECT_EQ(SelectObject(memory, original), logo);
  BitBlt(context, 0, 0, 1, 1, memory, 0, 0);  // the memory context's own 1x1 bitmap
  DeleteContext(memory);
  EndPaint(window, context);
  // Relies on BeginPaint and EndPaint having cleared the window's mark. Were it still set,
  // LastPaint would paint again with no painter and there would be no last op to read.
  EXPECT_EQ(ui_.LastPaint(window).back().bitmapId, 0);

  EXPECT_EQ(ui_.LiveObjects(), 2);  // the region and the logo are still there
  DeleteObject(region);
  DeleteObject(logo);
  DeleteObject(white);  // stock objects stay
  EXPECT_EQ(ui_.LiveObjects(), 0);
  EXPECT_EQ(GetStockObject(StockObject::WhiteBrush), white);
}

TEST_F(PaintTest, BitmapsComeFromTheResources) {
  EXPECT_EQ(LoadBitmap(kResources, 999), 0u);
  const Object logo = LoadBitmap(kResources, kLogo);
  EXPECT_EQ(BitmapSize(logo).x, 4);
  EXPECT_EQ(BitmapSize(logo).y, 3);
  // The null handle has size zero, so the result of a failed LoadBitmap can be measured.
  EXPECT_EQ(BitmapSize(0).x, 0);
  DeleteObject(logo);
}

// --- Owner-drawn buttons ---

class ButtonPaintTest : public PaintTest {
 protected:
  // Runs after the base constructor has cleared g_draw. The button is 4 by 4 at (20, 50) in the
  // window.
  ButtonPaintTest() {
    g_draw = [this](const DrawItemRequest& request) {
      // The copy's context handle is dead once the message is over; later checks may use only the
      // other fields.
      requests_.push_back(request);
      Blit(request.context, kFace, 0, 0);
      // The extra line on the button's bottom row gives a pressed face two ops and a released one
      // a single op, which tells them apart.
      if (request.selected) {
        MoveTo(request.context, 0, 3);
        LineTo(request.context, request.rect.right, 3);
      }
    };
    button_ =
        CreateControl(window_, {ControlKind::Button, kButton, "", kStyleOwnerDraw, 20, 50, 4, 4});
  }

  Window window_ = Open("Gray");
  Window button_ = 0;
  std::vector<DrawItemRequest> requests_;
};

TEST_F(ButtonPaintTest, FacesAreDrawnByTheParentForEachDrawItem) {
  ui_.PaintPending();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].controlId, kButton);
  EXPECT_EQ(requests_[0].action, DrawAction::DrawEntire);
  EXPECT_EQ(requests_[0].rect.width(), 4);
  EXPECT_EQ(ui_.LiveContexts(), 0);  // the context lived for the message only

  ui_.PressButton(button_);
  const std::vector<ButtonDraw> draws = ui_.ButtonDraws(button_);
  // The first draw came from PaintPending. The press adds two more, one selected and one released.
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[1].action, DrawAction::Select);
  EXPECT_TRUE(draws[1].selected);
  EXPECT_EQ(draws[1].ops.size(), 2u);
  EXPECT_FALSE(draws[2].selected);
  ASSERT_EQ(draws[2].ops.size(), 1u);
  EXPECT_EQ(draws[2].ops[0].bitmapId, kFace);
}

TEST_F(ButtonPaintTest, RenderedWindowShowsEachButtonsLastFace) {
  const Canvas canvas = ui_.Render(window_);
  EXPECT_EQ(canvas.At(20, 50), kYellow);
  EXPECT_EQ(canvas.At(21, 50), kYellow);
  EXPECT_EQ(canvas.At(20, 51), kGreen);
  // Column 22 is still inside the button, which spans 20 to 23; column 19 is the first one outside
  // on the left.
  EXPECT_EQ(canvas.At(22, 50), kLightGray);  // the face beyond the bitmap
  EXPECT_EQ(canvas.At(19, 50), kLightGray);

  g_draw = [](const DrawItemRequest& request) {  // draws past its rectangle: clipped
    // In window columns the line would run from 15 to 29; only 20 to 23, the button's own, may
    // turn black.
    MoveTo(request.context, -5, 0);
    LineTo(request.context, 10, 0);
  };
  // Marks the button for drawing; otherwise Render would show the recorded face again.
  Invalidate(button_);
  const Canvas redrawn = ui_.Render(window_);
  EXPECT_EQ(redrawn.At(20, 50), kBlack);
  EXPECT_EQ(redrawn.At(23, 50), kBlack);
  EXPECT_EQ(redrawn.At(24, 50), kLightGray);
  EXPECT_EQ(redrawn.At(19, 50), kLightGray);

  const Canvas face = ui_.RenderButton(button_);
  EXPECT_EQ(face.width, 4);
  EXPECT_EQ(face.At(0, 0), kBlack);
  // This canvas uses the button's own coordinates. The row is plain background because each face
  // replaces the one before it, so nothing of the earlier bitmap remains.
  EXPECT_EQ(face.At(0, 1), kLightGray);
}

}  // namespace
}  // namespace zeb::ui
