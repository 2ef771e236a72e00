// The main of ui_qt_test: a QApplication on Qt's offscreen platform (unless
// the environment names another), then every test. Widgets a test left for
// the event loop to delete are deleted before the application goes.
#include <QApplication>
#include <QEvent>

#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return result;
}
