// Looking up a module's compiled resources by id. A table may be empty (null
// pointer, zero count); the first entry with the id wins; a missing id gives
// null. And where a dialog's focus goes first.
#include "platform/ui/resources.h"

namespace zeb::ui {

namespace {

template <typename Entry>
const Entry* FindById(const Entry* entries, std::size_t count, int id) {
  if (entries == nullptr) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (entries[i].id == id) return &entries[i];
  }
  return nullptr;
}

}  // namespace

const Picture* FindBitmap(const Resources& resources, int id) {
  return FindById(resources.bitmaps, resources.bitmapCount, id);
}

const Picture* FindIcon(const Resources& resources, int id) {
  return FindById(resources.icons, resources.iconCount, id);
}

const DialogTemplate* FindDialog(const Resources& resources, int id) {
  return FindById(resources.dialogs, resources.dialogCount, id);
}

int FirstFocusItem(const DialogTemplate& dialog) {
  int firstField = -1;
  for (std::size_t i = 0; i < dialog.itemCount && dialog.items != nullptr; ++i) {
    const DialogItem& item = dialog.items[i];
    if ((item.style & kItemTabStop) != 0) return static_cast<int>(i);
    const bool field = item.kind == DialogItemKind::Edit || item.kind == DialogItemKind::ListBox;
    if (field && firstField == -1) firstField = static_cast<int>(i);
  }
  return firstField;
}

}  // namespace zeb::ui
