// The headless backend's painter: contexts for painting, for an owner-drawn
// button's DrawItem and in memory; stock and created brushes, pens, regions,
// fonts and bitmaps; the ops each paint recorded; and their rendering onto a
// canvas the way the screen would show them (the class background, the ops
// in order, then each owner-drawn button's last face in its rectangle).
// Text is recorded but not rendered: the canvas has no glyphs.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/ui/headless/headless_state.h"
#include "platform/ui/headless/headless_ui.h"

namespace zeb::ui {

using headless::ContextData;
using headless::ContextKind;
using headless::ObjectData;
using headless::ObjectKind;
using headless::State;
using headless::WindowData;

namespace headless {

// Gives nullptr once EndPaint or DrawButton has erased the context, and the drawing calls then do
// nothing.
ContextData* State::FindContext(Context context) {
  auto it = contexts.find(context);
  return it == contexts.end() ? nullptr : &it->second;
}

ObjectData* State::FindObject(Object object) {
  auto it = objects.find(object);
  return it == objects.end() ? nullptr : &it->second;
}

const ObjectData* State::FindObject(Object object) const {
  auto it = objects.find(object);
  return it == objects.end() ? nullptr : &it->second;
}

// Falls back to the system font for a handle that is unknown, deleted or of another kind, so text
// can always be measured.
FontMetrics State::MetricsOf(Object font) const {
  const ObjectData* found = FindObject(font);
  return found != nullptr && found->kind == ObjectKind::Font ? found->font : kSystemFont;
}

bool IsOwnerDrawnButton(const WindowData& window) {
  return window.type == WindowType::Control && window.kind == ControlKind::Button &&
         (window.style & kStyleOwnerDraw) != 0;
}

// Sends Paint to a child or dialog, whose handler is expected to record through BeginPaint and
// EndPaint, then redraws each owner-drawn button, dirty or not. An owner-drawn button passed in
// directly goes to DrawButton alone; other windows are left as they are.
void State::PaintWindow(Window window) {
  WindowData* target = Find(window);
  if (target == nullptr) return;
  if (IsOwnerDrawnButton(*target)) {
    DrawButton(window, DrawAction::DrawEntire, false);
    return;
  }
  if (target->type != WindowType::MdiChild && target->type != WindowType::Dialog) return;
  // Cleared before the handler runs, so a handler that never calls BeginPaint does not leave the
  // window marked for good.
  target->dirty = false;
  // A copy, because the handler may add or remove controls or destroy the window. For the same
  // reason each handle is looked up again below; a button created during the paint is not in this
  // round.
  const std::vector<Window> controls = target->controls;
  Send(window, Message{.kind = MessageKind::Paint});
  for (Window control : controls) {
    const WindowData* button = Find(control);
    if (button != nullptr && IsOwnerDrawnButton(*button)) {
      DrawButton(control, DrawAction::DrawEntire, false);
    }
  }
}

// Has the parent draw one face of the button: opens a context, sends DrawItem with it, then moves
// the recorded ops into the button's draws and closes the context. The context lives only as long
// as the message, so a handler must not keep it.
void State::DrawButton(Window button, DrawAction action, bool selected) {
  WindowData* target = Find(button);
  if (target == nullptr) return;
  target->dirty = false;
  const Context context = AddContext(ContextData{.kind = ContextKind::Item,
                                                 .window = button,
                                                 .pen = stock.blackPen,
                                                 .brush = stock.whiteBrush,
                                                 .font = target->font});
  Message message{.kind = MessageKind::DrawItem};
  message.draw = DrawItemRequest{.controlKind = target->kind,
                                 .controlId = target->id,
                                 .action = action,
                                 .selected = selected,
                                 .focused = focus == button,
                                 .context = context,
                                 .rect = Rect{0, 0, target->rect.width(), target->rect.height()}};
  // The handler may destroy the button, so target is not used after this line; the button is found
  // afresh before the face is stored.
  Send(target->parent, message);
  ButtonDraw draw{.action = action, .selected = selected};
  // The ops have to be taken before the context is erased, since they live in it.
  if (ContextData* used = FindContext(context)) draw.ops = std::move(used->ops);
  contexts.erase(context);
  // Faces are added, not replaced, so the last entry is what the button shows now.
  if (WindowData* drawn = Find(button)) drawn->draws.push_back(std::move(draw));
}

}  // namespace headless

namespace {

// The right and bottom edges are outside the clip: a clip from 0 to 10 lets through 0 to 9.
void Plot(Canvas& canvas, const Rect& clip, int x, int y, std::uint32_t rgb) {
  if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return;
  canvas.Set(x, y, rgb);
}

// Bresenham's line from one point up to, not including, the other.
void DrawLine(Canvas& canvas, const Rect& clip, Point from, Point to, std::uint32_t rgb) {
  // dx is kept positive and dy negative, so one error term, their sum, can steer both axes
  // whatever the direction.
  const int dx = std::abs(to.x - from.x);
  const int dy = -std::abs(to.y - from.y);
  const int sx = from.x < to.x ? 1 : -1;
  const int sy = from.y < to.y ? 1 : -1;
  int error = dx + dy;
  int x = from.x;
  int y = from.y;
  // From (0,0) to (3,1), dx is 3, dy is -1 and the error starts at 2. The loop plots (0,0), (1,0)
  // and (2,1), then stops on reaching (3,1). A line whose ends are equal plots nothing.
  while (x != to.x || y != to.y) {
    Plot(canvas, clip, x, y, rgb);
    // Taken once for both tests below, so the first step does not sway the second. When both pass,
    // the line moves diagonally.
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

// Copies pixels one to one, without stretching. An op recorded without a bitmap draws nothing.
void Blit(Canvas& canvas, const Rect& clip, const PaintOp& op, Point origin) {
  if (!op.bitmap) return;
  for (int dy = 0; dy < op.rect.height(); ++dy) {
    for (int dx = 0; dx < op.rect.width(); ++dx) {
      const int sx = op.source.x + dx;
      const int sy = op.source.y + dy;
      // Where the source runs past the bitmap, the canvas keeps what it had: a blit 20 wide from a
      // bitmap 16 wide, starting at 0, leaves its last four columns alone.
      if (!op.bitmap->Contains(sx, sy)) continue;
      Plot(canvas, clip, origin.x + op.rect.left + dx, origin.y + op.rect.top + dy,
           op.bitmap->At(sx, sy));
    }
  }
}

// The ops, drawn with their origin at the point and clipped to the rectangle.
void Apply(Canvas& canvas, const std::vector<PaintOp>& ops, Point origin, const Rect& clip) {
  // Order matters, as a later op covers an earlier one.
  for (const PaintOp& op : ops) {
    switch (op.kind) {
      case PaintOpKind::Line:
        DrawLine(canvas, clip, Point{origin.x + op.from.x, origin.y + op.from.y},
                 Point{origin.x + op.to.x, origin.y + op.to.y}, op.color);
        break;
      case PaintOpKind::Fill:
        // Right and bottom are excluded here too, so a rectangle with no width or height fills
        // nothing.
        for (int y = op.rect.top; y < op.rect.bottom; ++y) {
          for (int x = op.rect.left; x < op.rect.right; ++x) {
            Plot(canvas, clip, origin.x + x, origin.y + y, op.color);
          }
        }
        break;
      case PaintOpKind::Blit:
        Blit(canvas, clip, op, origin);
        break;
      case PaintOpKind::Text:
        break;
    }
  }
}

std::uint32_t BackgroundColour(const WindowData& window) {
  // A dialog is light gray whatever its background field says; for other windows anything but
  // LightGray counts as white.
  if (window.type == WindowType::Dialog) return kLightGray;
  return window.background == Background::LightGray ? kLightGray : kWhite;
}

// The ops go to the context's window (paint or button face); others keep none.
void Record(ContextData& context, PaintOp op) {
  if (context.kind == ContextKind::Screen || context.kind == ContextKind::Item) {
    context.ops.push_back(std::move(op));
  }
}

}  // namespace

// --- Driving: painting and reading back ------------------------------------------------

void HeadlessUi::Paint(Window window) {
  state_->PaintWindow(window);
}

// Collects the marked windows first and paints them after, because painting runs handlers that may
// create or destroy windows while the map is being walked.
void HeadlessUi::PaintPending() {
  std::vector<Window> marked;
  for (const auto& [handle, window] : state_->windows) {
    const bool paints = window.type == WindowType::MdiChild || window.type == WindowType::Dialog ||
                        headless::IsOwnerDrawnButton(window);
    if (paints && window.dirty) marked.push_back(handle);
  }
  for (Window window : marked) {
    const WindowData* still = state_->Find(window);
    // Painting a window also draws its owner-drawn buttons and clears their marks. Without this
    // second look, a button marked together with its parent could be drawn twice and get an extra
    // entry in its draws.
    if (still != nullptr && still->dirty) state_->PaintWindow(window);
  }
}

// Reading can run the window's handlers: a dirty window is painted first, so the ops are up to
// date. The window is looked up again afterwards in case its handler destroyed it.
std::vector<PaintOp> HeadlessUi::LastPaint(Window window) {
  const WindowData* found = state_->Find(window);
  if (found != nullptr && found->dirty) state_->PaintWindow(window);
  found = state_->Find(window);
  return found == nullptr ? std::vector<PaintOp>{} : found->lastPaint;
}

// Draws the face first if it is out of date, which adds an entry to the history returned here.
std::vector<ButtonDraw> HeadlessUi::ButtonDraws(Window button) {
  const WindowData* found = state_->Find(button);
  if (found != nullptr && found->dirty && headless::IsOwnerDrawnButton(*found)) {
    state_->DrawButton(button, DrawAction::DrawEntire, false);
  }
  found = state_->Find(button);
  return found == nullptr ? std::vector<ButtonDraw>{} : found->draws;
}

// Brings the window and its buttons up to date, then composes the picture from recorded ops alone.
// A control goes to RenderButton, and a window that is gone gives an empty canvas.
Canvas HeadlessUi::Render(Window window) {
  const WindowData* found = state_->Find(window);
  if (found == nullptr) return Canvas{};
  if (found->type == WindowType::Control) return RenderButton(window);
  if (found->dirty) state_->PaintWindow(window);
  for (Window control : state_->Find(window)->controls) {
    const WindowData* button = state_->Find(control);
    // A button can be marked while its window is not, so it is checked on its own.
    if (button != nullptr && button->dirty && headless::IsOwnerDrawnButton(*button)) {
      state_->DrawButton(control, DrawAction::DrawEntire, false);
    }
  }
  found = state_->Find(window);
  if (found == nullptr) return Canvas{};
  const Rect client = state_->ClientRect(*found);
  Canvas canvas(client.width(), client.height(), BackgroundColour(*found));
  Apply(canvas, found->lastPaint, Point{0, 0}, client);
  // Buttons come after the window's own ops and so cover them.
  for (Window control : found->controls) {
    const WindowData* button = state_->Find(control);
    if (button == nullptr || !headless::IsOwnerDrawnButton(*button)) continue;
    const Rect& place = button->rect;
    // The gray ground shows wherever the face leaves pixels undrawn, and it is all that shows of a
    // button with no recorded face.
    Apply(canvas, {PaintOp{.kind = PaintOpKind::Fill, .color = kLightGray, .rect = place}},
          Point{0, 0}, place);
    if (!button->draws.empty()) {
      // Face ops count from the button's own corner: for a button at (10,20), the point (2,3)
      // lands on (12,23). The clip keeps the face inside the button.
      Apply(canvas, button->draws.back().ops, Point{place.left, place.top}, place);
    }
  }
  return canvas;
}

// Gives the same face as Render, but with the button's corner at (0,0).
Canvas HeadlessUi::RenderButton(Window button) {
  // This must come before the lookup below, since it may run a handler that destroys the button.
  const std::vector<ButtonDraw> draws = ButtonDraws(button);
  const WindowData* found = state_->Find(button);
  if (found == nullptr) return Canvas{};
  const Rect face{0, 0, found->rect.width(), found->rect.height()};
  Canvas canvas(face.width(), face.height(), kLightGray);
  if (!draws.empty()) Apply(canvas, draws.back().ops, Point{0, 0}, face);
  return canvas;
}

// Stock objects are left out, so a count that does not return to its earlier value after a paint
// points to objects not deleted.
int HeadlessUi::LiveObjects() const {
  return static_cast<int>(std::count_if(state_->objects.begin(), state_->objects.end(),
                                        [](const auto& entry) { return !entry.second.stock; }));
}

// Counts open contexts of every kind, among them a BeginPaint that had no matching EndPaint.
int HeadlessUi::LiveContexts() const {
  return static_cast<int>(state_->contexts.size());
}

// --- Backend: painting ----------------------------------------------------------------

Context HeadlessUi::BeginPaint(Window window) {
  WindowData* found = state_->Find(window);
  if (found == nullptr) return 0;
  // Starting to paint is what clears the mark, so a change made later in the same handler can mark
  // the window again.
  found->dirty = false;
  return state_->AddContext(ContextData{.kind = ContextKind::Screen,
                                        .window = window,
                                        .pen = state_->stock.blackPen,
                                        .brush = state_->stock.whiteBrush,
                                        .font = state_->stock.systemFont});
}

void HeadlessUi::EndPaint(Window window, Context context) {
  ContextData* used = state_->FindContext(context);
  // A context of another kind or another window is refused and stays open, so it still counts in
  // LiveContexts.
  if (used == nullptr || used->kind != ContextKind::Screen || used->window != window) return;
  // The new ops replace those of the previous paint. If the window is gone they are dropped, but
  // the context is closed all the same.
  if (WindowData* found = state_->Find(window)) found->lastPaint = std::move(used->ops);
  state_->contexts.erase(context);
}

Object HeadlessUi::GetStockObject(StockObject which) {
  switch (which) {
    case StockObject::LightGrayBrush:
      return state_->stock.lightGrayBrush;
    case StockObject::WhiteBrush:
      return state_->stock.whiteBrush;
    case StockObject::BlackPen:
      return state_->stock.blackPen;
  }
  return 0;
}

// Puts the object in the slot for its kind and returns the one that was there, so the caller can
// select it back. In a fresh paint context, selecting a gray brush returns the stock white one. An
// unknown context or object gives 0 and changes nothing.
Object HeadlessUi::SelectObject(Context context, Object object) {
  ContextData* target = state_->FindContext(context);
  const ObjectData* selected = state_->FindObject(object);
  if (target == nullptr || selected == nullptr) return 0;
  Object* slot = nullptr;
  switch (selected->kind) {
    case ObjectKind::Pen:
      slot = &target->pen;
      break;
    case ObjectKind::Brush:
      slot = &target->brush;
      break;
    case ObjectKind::Font:
      slot = &target->font;
      break;
    case ObjectKind::Region:
      slot = &target->region;
      break;
    case ObjectKind::Bitmap:
      // Only a memory context can hold a bitmap; elsewhere the selection is refused with 0.
      if (target->kind != ContextKind::Memory) return 0;
      slot = &target->bitmap;
      break;
  }
  return std::exchange(*slot, object);
}

void HeadlessUi::DeleteObject(Object object) {
  const ObjectData* found = state_->FindObject(object);
  // Stock objects are shared by all contexts and survive this call. Others go at once, even while
  // selected in a context.
  if (found != nullptr && !found->stock) state_->objects.erase(object);
}

void HeadlessUi::MoveTo(Context context, int x, int y) {
  if (ContextData* target = state_->FindContext(context)) target->position = Point{x, y};
}

void HeadlessUi::LineTo(Context context, int x, int y) {
  ContextData* target = state_->FindContext(context);
  if (target == nullptr) return;
  const ObjectData* pen = state_->FindObject(target->pen);
  // The colour is copied into the op, so deleting the pen later does not alter the recorded line.
  // A pen already deleted draws black.
  Record(*target, PaintOp{.kind = PaintOpKind::Line,
                          .from = target->position,
                          .to = Point{x, y},
                          .object = target->pen,
                          .color = pen == nullptr ? kBlack : pen->color});
  // The next line goes on from here. As a line leaves out its end point, joined lines plot the
  // shared point once, as the start of the second.
  target->position = Point{x, y};
}

Object HeadlessUi::CreateRectRegion(const Rect& rect) {
  return state_->AddObject(ObjectData{.kind = ObjectKind::Region, .rect = rect});
}

void HeadlessUi::PaintRegion(Context context, Object region) {
  ContextData* target = state_->FindContext(context);
  const ObjectData* area = state_->FindObject(region);
  if (target == nullptr || area == nullptr || area->kind != ObjectKind::Region) return;
  // The colour comes from the brush selected in the context, with white in place of a deleted one;
  // the region gives only the area.
  const ObjectData* brush = state_->FindObject(target->brush);
  Record(*target, PaintOp{.kind = PaintOpKind::Fill,
                          .object = target->brush,
                          .color = brush == nullptr ? kWhite : brush->color,
                          .rect = area->rect});
}

Object HeadlessUi::LoadBitmap(const Resources& resources, int id) {
  const Picture* picture = FindBitmap(resources, id);
  // A picture without size, pixels or palette is refused here, so CanvasFromPicture gets only
  // complete ones.
  if (picture == nullptr || picture->width <= 0 || picture->height <= 0 ||
      picture->pixels == nullptr || picture->palette == nullptr) {
    return 0;
  }
  return state_->AddObject(
      ObjectData{.kind = ObjectKind::Bitmap,
                 .bitmapId = id,
                 .bitmap = std::make_shared<const Canvas>(CanvasFromPicture(*picture))});
}

Point HeadlessUi::BitmapSize(Object bitmap) {
  const ObjectData* found = state_->FindObject(bitmap);
  if (found == nullptr || found->kind != ObjectKind::Bitmap || !found->bitmap) return Point{};
  return Point{found->bitmap->width, found->bitmap->height};
}

// The argument is ignored: each memory context starts with the same stock objects, and its bitmap
// is the stock default until another is selected.
Context HeadlessUi::CreateCompatibleContext(Context /*context*/) {
  return state_->AddContext(ContextData{.kind = ContextKind::Memory,
                                        .pen = state_->stock.blackPen,
                                        .brush = state_->stock.whiteBrush,
                                        .font = state_->stock.systemFont,
                                        .bitmap = state_->stock.defaultBitmap});
}

void HeadlessUi::BitBlt(Context target, int x, int y, int width, int height, Context source,
                        int sourceX, int sourceY) {
  ContextData* into = state_->FindContext(target);
  if (into == nullptr) return;
  // The rectangle is in the target's coordinates and source is the corner to copy from: x 5 and
  // width 10 give a right edge of 15.
  PaintOp op{.kind = PaintOpKind::Blit,
             .rect = Rect{x, y, x + width, y + height},
             .source = Point{sourceX, sourceY}};
  const ContextData* from = state_->FindContext(source);
  // With any other source the op is still recorded, but without a bitmap, so it appears in the
  // paint's ops and renders as nothing.
  if (from != nullptr && from->kind == ContextKind::Memory) {
    if (const ObjectData* bitmap = state_->FindObject(from->bitmap)) {
      op.bitmapId = bitmap->bitmapId;
      // The op shares the pixels with the bitmap object, so it can still be rendered after that
      // object is deleted.
      op.bitmap = bitmap->bitmap;
    }
  }
  Record(*into, std::move(op));
}

void HeadlessUi::TextOut(Context context, int x, int y, std::string_view text) {
  ContextData* target = state_->FindContext(context);
  if (target == nullptr) return;
  // Printed text goes to the current page instead of the ops, and text sent outside a page is
  // dropped.
  if (target->kind == ContextKind::Printer) {
    if (target->inPage) target->page.texts.push_back(PrintedText{x, y, std::string(text)});
    return;
  }
  Record(*target, PaintOp{.kind = PaintOpKind::Text, .at = Point{x, y}, .text = std::string(text)});
}

}  // namespace zeb::ui
