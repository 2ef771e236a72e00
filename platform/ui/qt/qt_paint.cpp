// The Qt backend's painter: contexts over a QPainter — a child's paint
// event, an owner-drawn button's DrawItem, a memory context's bitmap, a
// printer — and the objects selected into them.
//
// The stock fixed font is one whose characters all advance alike (checked
// by its metrics, not by the spacing its font file declares): the machine's
// fixed font when it is so, else the monospace family asked for as a fixed
// pitch typewriter face, else the first such family installed.
//
// A paint context exists only between BeginPaint and EndPaint inside the
// child's paint event (elsewhere BeginPaint returns 0); a DrawItem context
// only for its message. Every context starts with the white brush, the black
// pen and the system font; a memory context with a 1x1 bitmap. Selecting a
// region returns the region it replaces and does not clip. LineTo draws
// with the selected pen up to, not including, its end point; PaintRegion
// fills with the selected brush; BitBlt copies from a memory context's bitmap
// unscaled; TextOut puts the top-left of the text cell at the point. Stock
// objects survive DeleteObject; a bitmap deleted while selected lives on
// until its context lets it go.
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPen>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_widgets.h"

namespace zeb::ui::qt {
namespace {

// Packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Bits above the low 24 are
// ignored, and the colour is opaque.
QColor RgbOf(std::uint32_t rgb) {
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The last point a line from `from` to `to` covers when `to` is left out:
// one step back along the longer axis.
QPoint BeforeEnd(QPoint from, QPoint to) {
  const int dx = to.x() - from.x();
  const int dy = to.y() - from.y();
  const int steps = std::max(std::abs(dx), std::abs(dy));
  const auto back = [steps](int delta) {
    const long long scaled = static_cast<long long>(delta) * (steps - 1);
    const long long half = steps / 2;
    // Integer division cuts toward zero, so the half is added to the magnitude and the sign put
    // back afterwards. A line to the left or upward thus rounds as the mirror image of one to the
    // right or downward.
    return static_cast<int>(scaled >= 0 ? (scaled + half) / steps : -((-scaled + half) / steps));
  };
  return QPoint(from.x() + back(dx), from.y() + back(dy));
}

}  // namespace

// Compares the narrow "i" with wide letters, a dot and a digit, which differ in any ordinary
// proportional font. The final test rejects a font that reports zero for all of them.
bool HasEqualAdvances(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QLatin1Char('i'));
  for (const QChar c : QStringLiteral("Wm.0")) {
    if (metrics.horizontalAdvance(c) != width) return false;
  }
  return width > 0;
}

// Each candidate takes the point size of the system's fixed font, so a fallback changes the face
// but not the size. If no candidate passes the measurement, the system's choice is returned all
// the same, so callers always get a font but not always equal advances.
QFont FixedPitchFont() {
  const QFont preferred = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (HasEqualAdvances(preferred)) return preferred;
  QFont typewriter(QStringLiteral("monospace"));
  typewriter.setStyleHint(QFont::TypeWriter);
  typewriter.setFixedPitch(true);
  typewriter.setPointSizeF(preferred.pointSizeF());
  if (HasEqualAdvances(typewriter)) return typewriter;
  for (const QString& family : QFontDatabase::families()) {
    // The declared pitch only narrows the list; a family that passes here is still measured below.
    if (!QFontDatabase::isFixedPitch(family)) continue;
    QFont font(family);
    font.setPointSizeF(preferred.pointSizeF());
    if (HasEqualAdvances(font)) return font;
  }
  return preferred;
}

// Expects one byte per pixel, rows from top to bottom with no padding between them. A missing or
// empty picture gives a null image, which LoadBitmap turns into handle 0.
QImage ImageOf(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels == nullptr ||
      picture.palette == nullptr) {
    return {};
  }
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  for (int y = 0; y < picture.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The cast comes before the multiplication so that the offset is computed in size_t and not in
    // int.
    const std::uint8_t* row = picture.pixels + static_cast<std::size_t>(y) * picture.width;
    for (int x = 0; x < picture.width; ++x) {
      // Only the low four bits choose a colour, so the index stays within 0 to 15 and the palette
      // needs 16 entries. A byte of 0x1F picks entry 15.
      line[x] = RgbOf(picture.palette[row[x] & 0x0F]).rgb();
    }
  }
  return image;
}

// --- Objects ------------------------------------------------------------------------

void QtBackend::CreateStockObjects() {
  lightGrayBrush_ =
      AddObject({.type = ObjectType::Brush, .stock = true, .color = QColor(192, 192, 192)});
  whiteBrush_ = AddObject({.type = ObjectType::Brush, .stock = true, .color = Qt::white});
  blackPen_ = AddObject({.type = ObjectType::Pen, .stock = true, .color = Qt::black});
  fixedFont_ = AddObject({.type = ObjectType::Font, .stock = true, .font = FixedPitchFont()});
  systemFont_ = AddObject({.type = ObjectType::Font, .stock = true, .font = QApplication::font()});
  QImage pixel(1, 1, QImage::Format_RGB32);
  pixel.fill(Qt::black);
  defaultBitmap_ = AddObject({.type = ObjectType::Bitmap, .stock = true, .image = pixel});
}

// The table holds a shared pointer, so whoever else holds one keeps the data alive after the
// handle is erased. Objects and contexts both take their handles from NextHandle.
Object QtBackend::AddObject(ObjectData data) {
  const Object handle = NextHandle();
  objects_[handle] = std::make_shared<ObjectData>(std::move(data));
  return handle;
}

std::shared_ptr<ObjectData> QtBackend::FindObject(Object object) const {
  const auto it = objects_.find(object);
  return it != objects_.end() ? it->second : nullptr;
}

Object QtBackend::GetStockObject(StockObject which) {
  switch (which) {
    case StockObject::LightGrayBrush:
      return lightGrayBrush_;
    case StockObject::WhiteBrush:
      return whiteBrush_;
    case StockObject::BlackPen:
      return blackPen_;
  }
  return 0;
}

Object QtBackend::StockFixedFont() {
  return fixedFont_;
}

// Erasing drops only the table's reference. A brush, pen or font is selected by handle alone, so
// once deleted it is no longer found, and drawing falls back to white, black or the application
// font.
void QtBackend::DeleteObject(Object object) {
  const auto it = objects_.find(object);
  if (it == objects_.end() || it->second->stock) return;
  objects_.erase(it);
}

// The corners may come in either order: left 10 and right 2 start the region at x 2, and the
// absolute values keep its size from going negative.
Object QtBackend::CreateRectRegion(const Rect& rect) {
  const QRect region =
      QRect(QPoint(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom)),
            QSize(std::abs(rect.width()), std::abs(rect.height())));
  return AddObject({.type = ObjectType::Region, .rect = region});
}

// Returns 0 both for an unknown id and for a picture that ImageOf refuses. The new bitmap is not
// stock, so it stays in the table until DeleteObject.
Object QtBackend::LoadBitmap(const Resources& resources, int id) {
  const Picture* picture = FindBitmap(resources, id);
  if (picture == nullptr) return 0;
  QImage image = ImageOf(*picture);
  if (image.isNull()) return 0;
  return AddObject({.type = ObjectType::Bitmap, .image = std::move(image)});
}

Point QtBackend::BitmapSize(Object bitmap) {
  const std::shared_ptr<ObjectData> data = FindObject(bitmap);
  if (data == nullptr || data->type != ObjectType::Bitmap) return {};
  return {data->image.width(), data->image.height()};
}

// --- Contexts -----------------------------------------------------------------------

Context QtBackend::AddContext(std::unique_ptr<ContextData> data) {
  data->brush = whiteBrush_;
  data->pen = blackPen_;
  data->font = systemFont_;
  const Context handle = NextHandle();
  contexts_[handle] = std::move(data);
  return handle;
}

ContextData* QtBackend::FindContext(Context context) {
  const auto it = contexts_.find(context);
  return it != contexts_.end() ? it->second.get() : nullptr;
}

void QtBackend::DropContextsOn(QPainter* painter) {
  std::erase_if(contexts_,
                [painter](const auto& item) { return item.second->borrowed == painter; });
}

// The painter is entered before the message goes out because the handler's BeginPaint looks it up
// there. The final sweep removes contexts whose handler skipped EndPaint, which would otherwise
// keep a pointer to a painter that is only borrowed.
void QtBackend::PaintChild(Window window, QPainter* painter) {
  painting_[window] = painter;
  Send(window, {.kind = MessageKind::Paint});
  painting_.erase(window);
  DropContextsOn(painter);
}

// The message goes to the button's parent, with the rectangle in the button's own coordinates. The
// context is erased by handle afterwards, which does nothing if the parent has already deleted it.
void QtBackend::DrawButton(Window button, QPainter* painter, DrawAction action, bool selected,
                           bool focused) {
  const WindowEntry* entry = Find(button);
  if (entry == nullptr) return;
  const Window parent = entry->parent;
  auto data = std::make_unique<ContextData>();
  data->type = ContextType::DrawItem;
  data->borrowed = painter;
  const Context context = AddContext(std::move(data));
  Message message{.kind = MessageKind::DrawItem};
  message.draw = {.controlKind = ControlKind::Button,
                  .controlId = entry->id,
                  .action = action,
                  .selected = selected,
                  .focused = focused,
                  .context = context,
                  .rect = {0, 0, entry->widget->width(), entry->widget->height()}};
  Send(parent, message);
  contexts_.erase(context);
}

Context QtBackend::BeginPaint(Window window) {
  const auto it = painting_.find(window);
  if (it == painting_.end()) return 0;
  auto data = std::make_unique<ContextData>();
  data->type = ContextType::Paint;
  data->window = window;
  data->borrowed = it->second;
  return AddContext(std::move(data));
}

// The type and window must both match, so a handle of another window, a DrawItem context or a
// memory context is left in place.
void QtBackend::EndPaint(Window window, Context context) {
  const ContextData* data = FindContext(context);
  if (data != nullptr && data->type == ContextType::Paint && data->window == window) {
    contexts_.erase(context);
  }
}

// The given context is only checked for existence; nothing is copied from it, and 0 is accepted as
// no model at all.
Context QtBackend::CreateCompatibleContext(Context context) {
  if (context != 0 && FindContext(context) == nullptr) return 0;
  auto data = std::make_unique<ContextData>();
  data->type = ContextType::Memory;
  data->bitmap = defaultBitmap_;
  data->image = FindObject(defaultBitmap_);
  return AddContext(std::move(data));
}

void QtBackend::DeleteContext(Context context) {
  ContextData* data = FindContext(context);
  if (data == nullptr) return;
  // The job has to be stopped while the context's printer and painter still exist, so this
  // precedes the erase.
  if (data->type == ContextType::Printer && data->docOpen) StopJob(*data);
  contexts_.erase(context);
}

// The object's own type picks the slot, and the handle it replaces is returned so that the caller
// can select it back. Failure returns 0 and changes nothing.
Object QtBackend::SelectObject(Context context, Object object) {
  ContextData* data = FindContext(context);
  const std::shared_ptr<ObjectData> selected = FindObject(object);
  if (data == nullptr || selected == nullptr) return 0;
  Object* slot = nullptr;
  switch (selected->type) {
    case ObjectType::Brush:
      slot = &data->brush;
      break;
    case ObjectType::Pen:
      slot = &data->pen;
      break;
    case ObjectType::Font:
      slot = &data->font;
      break;
    case ObjectType::Region:
      slot = &data->region;
      break;
    case ObjectType::Bitmap:
      if (data->type != ContextType::Memory) return 0;
      // This must precede the new image: if the old bitmap's handle was deleted, the context may
      // hold its last reference, and the painter would outlive its pixels.
      data->owned.reset();  // the painter belongs to the bitmap going out
      data->image = selected;
      slot = &data->bitmap;
      break;
  }
  return std::exchange(*slot, object);
}

// Unlike PainterOf, this opens neither a painter nor a page, so measuring text or asking for the
// size has no effect on a print job.
QPaintDevice* QtBackend::DeviceOf(ContextData& context) {
  switch (context.type) {
    case ContextType::Paint:
    case ContextType::DrawItem:
      return context.borrowed->device();
    case ContextType::Memory:
      return context.image != nullptr ? &context.image->image : nullptr;
    case ContextType::Printer:
      return context.printer.get();
  }
  return nullptr;
}

// Drawing methods treat a null result as nothing to draw on and return quietly. A memory context's
// painter is made at the first drawing and kept until another bitmap is selected or BitBlt reads
// from the context.
QPainter* QtBackend::PainterOf(ContextData& context) {
  switch (context.type) {
    case ContextType::Paint:
    case ContextType::DrawItem:
      return context.borrowed;
    case ContextType::Memory:
      // The default 1x1 bitmap is one object shared by all memory contexts, so it gets no painter
      // and drawing into it is dropped.
      if (context.owned == nullptr && context.image != nullptr && !context.image->stock) {
        context.owned = std::make_unique<QPainter>(&context.image->image);
      }
      return context.owned.get();
    case ContextType::Printer:
      if (!context.docOpen || context.owned == nullptr) return nullptr;
      if (!context.pageOpen) {
        // The printer begins a job with its first page ready, so newPage is called only once a
        // page has ended. Pages start at their first drawing, which means that ending the last
        // page leaves no blank sheet behind it.
        if (context.pagesEnded > 0 && !context.printer->newPage()) return nullptr;
        context.pageOpen = true;
      }
      return context.owned.get();
  }
  return nullptr;
}

QFont QtBackend::FontOf(const ContextData& context) {
  const std::shared_ptr<ObjectData> font = FindObject(context.font);
  return font != nullptr && font->type == ObjectType::Font ? font->font : QApplication::font();
}

// --- Drawing --------------------------------------------------------------------------

void QtBackend::MoveTo(Context context, int x, int y) {
  ContextData* data = FindContext(context);
  if (data != nullptr) data->position = QPoint(x, y);
}

void QtBackend::LineTo(Context context, int x, int y) {
  ContextData* data = FindContext(context);
  if (data == nullptr) return;
  // The position moves even if nothing can be drawn, so later lines still start in the right
  // place. Lines (0,0) to (10,0) to (10,5) cover x 0 to 9, then y 0 to 4, and paint the corner
  // once.
  const QPoint from = std::exchange(data->position, QPoint(x, y));
  const QPoint to(x, y);
  QPainter* painter = PainterOf(*data);
  if (painter == nullptr || from == to) return;
  const std::shared_ptr<ObjectData> pen = FindObject(data->pen);
  const QColor color = pen != nullptr && pen->type == ObjectType::Pen ? pen->color : Qt::black;
  // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling. It is set on every call
  // because contexts on the same painter, and TextOut, change the painter's pen too.
  painter->setPen(QPen(color, 0));
  painter->setBrush(Qt::NoBrush);
  const QPoint last = BeforeEnd(from, to);
  if (last == from) {
    painter->drawPoint(from);
  } else {
    painter->drawLine(from, last);
  }
}

// Fills the region passed in, not the one selected into the context. The colour goes straight to
// fillRect, so the painter's own brush is untouched.
void QtBackend::PaintRegion(Context context, Object region) {
  ContextData* data = FindContext(context);
  const std::shared_ptr<ObjectData> area = FindObject(region);
  if (data == nullptr || area == nullptr || area->type != ObjectType::Region) return;
  QPainter* painter = PainterOf(*data);
  if (painter == nullptr) return;
  const std::shared_ptr<ObjectData> brush = FindObject(data->brush);
  const QColor color =
      brush != nullptr && brush->type == ObjectType::Brush ? brush->color : Qt::white;
  painter->fillRect(area->rect, color);
}

void QtBackend::BitBlt(Context target, int x, int y, int width, int height, Context source,
                       int sourceX, int sourceY) {
  ContextData* to = FindContext(target);
  ContextData* from = FindContext(source);
  if (to == nullptr || from == nullptr || width <= 0 || height <= 0) return;
  if (from->type != ContextType::Memory || from->image == nullptr) return;
  from->owned.reset();  // whatever was drawn into the bitmap is in it now
  // A copy of the pixels, so that a bitmap copied onto itself reads what it held.
  const QImage block = from->image->image.copy(sourceX, sourceY, width, height);
  // Fetched only after the reset above: when source and target are the same context, an earlier
  // pointer would be to a painter already destroyed.
  QPainter* painter = PainterOf(*to);
  if (painter == nullptr) return;
  painter->drawImage(QPoint(x, y), block);
}

void QtBackend::TextOut(Context context, int x, int y, std::string_view text) {
  ContextData* data = FindContext(context);
  if (data == nullptr) return;
  QPainter* painter = PainterOf(*data);
  if (painter == nullptr) return;
  const QFont font = FontOf(*data);
  painter->setFont(font);
  painter->setPen(Qt::black);
  const QFontMetrics metrics(painter->font(), painter->device());
  // Qt places text by its baseline, so the ascent is added: with y 20 and an ascent of 12 the
  // baseline lies at 32. The metrics are taken for the painter's device, since a printer's
  // resolution differs from the screen's.
  painter->drawText(QPoint(x, y + metrics.ascent()), ToQt(text));
}

TextMetrics QtBackend::GetTextMetrics(Context context) {
  ContextData* data = FindContext(context);
  if (data == nullptr) return {};
  QPaintDevice* device = DeviceOf(*data);
  const QFont font = FontOf(*data);
  // Measuring against the device makes the numbers agree with what TextOut draws there; without a
  // device the screen's metrics serve.
  const QFontMetrics metrics = device != nullptr ? QFontMetrics(font, device) : QFontMetrics(font);
  return {.height = metrics.height(),
          .externalLeading = std::max(0, metrics.leading()),
          .averageCharWidth = metrics.averageCharWidth()};
}

// For a printer this is the printable area inside the margins, in pixels at its current
// resolution. A memory context reports its bitmap, so it is 1 until another bitmap is selected.
int QtBackend::DeviceWidth(Context context) {
  ContextData* data = FindContext(context);
  if (data == nullptr) return 0;
  if (data->type == ContextType::Printer) {
    return data->printer->pageLayout().paintRectPixels(data->printer->resolution()).width();
  }
  const QPaintDevice* device = DeviceOf(*data);
  return device != nullptr ? device->width() : 0;
}

// Follows the same rules as DeviceWidth, so the two together describe one area; an unknown context
// gives 0.
int QtBackend::DeviceHeight(Context context) {
  ContextData* data = FindContext(context);
  if (data == nullptr) return 0;
  if (data->type == ContextType::Printer) {
    return data->printer->pageLayout().paintRectPixels(data->printer->resolution()).height();
  }
  const QPaintDevice* device = DeviceOf(*data);
  return device != nullptr ? device->height() : 0;
}

}  // namespace zeb::ui::qt
