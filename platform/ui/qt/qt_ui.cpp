// The terminal program's side of the Qt backend; see qt_ui.h.
#include "platform/ui/qt/qt_ui.h"

#include "platform/ui/backend.h"
#include "platform/ui/qt/qt_backend.h"

namespace zeb::ui {

// The replaced backend is kept as a plain pointer for the destructor to put back, so it must still
// exist then.
QtUi::QtUi(QMdiArea* area) : backend_(std::make_unique<qt::QtBackend>(area)) {
  previous_ = InstallBackend(backend_.get());
}

QtUi::~QtUi() {
  // Restores the earlier backend only while this one is installed; one installed later stays in
  // place.
  if (InstalledBackend() == backend_.get()) InstallBackend(previous_);
  backend_.reset();
}

Window QtUi::MdiClient() const {
  return backend_->mdiClient();
}

void QtUi::SetPrintToPdf(const QString& path) {
  backend_->SetPrintToPdf(path);
}

QWidget* QtUi::WidgetOf(Window window) const {
  return backend_->WidgetOf(window);
}

QMdiSubWindow* QtUi::FrameOf(Window window) const {
  return backend_->FrameOf(window);
}

Window QtUi::WindowOf(const QWidget* widget) const {
  return backend_->WindowOf(widget);
}

}  // namespace zeb::ui
