// The terminal module's windows on the Qt window layer (offscreen), as a
// caller works them, judged by what the screen shows: the toolbar buttons
// keep their whole faces and the band behind them stays painted after
// whatever happens to a window — the focus moving, a button pressed and let
// go, the pointer over it and off, a resize, another window over it and away
// — and a right click on the composer's body or on the reader's text shows
// the module's popup and no other menu, also once its choice has run a
// modal dialog.
#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/resources.h"
#include "resources/zebterm_resources.h"
#include "terminal/ui/command_ids.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using namespace terminal::commands;
using namespace terminal::controls;

constexpr int kBandHeight = 42;  // the module's band, its line below
const QColor kLightGray(192, 192, 192);

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The pixels the screen shows for the widget: its top-level window's, not a
// fresh rendering of the widget.
QImage OnScreen(const QWidget* widget) {
  Settle();
  const QWidget* top = widget->window();
  const QWindow* window = top->windowHandle();
  const QPoint at = widget->mapTo(top, QPoint(0, 0));
  return window->screen()
      ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
      .toImage();
}

// How many of the bitmap's pixels the shown image does not hold.
int PixelsUnlike(const QImage& shown, int bitmapId) {
  const ui::Picture* face = ui::FindBitmap(terminal::kResources, bitmapId);
  if (face == nullptr) return -1;
  if (shown.width() < face->width || shown.height() < face->height) {
    return face->width * face->height;
  }
  int unlike = 0;
  for (int y = 0; y < face->height; ++y) {
    for (int x = 0; x < face->width; ++x) {
      const std::uint32_t rgb = face->palette[face->pixels[y * face->width + x]];
      unlike += (shown.pixel(x, y) & 0xFFFFFF) != rgb ? 1 : 0;
    }
  }
  return unlike;
}

// Pointer and right button as the window system delivers them, through the
// top-level window, so that Qt makes its hover and context menu events too.
QPoint InWindow(const QWidget* widget, QPoint at) {
  return widget->mapTo(widget->window(), at);
}
void MovePointer(QWidget* widget, QPoint at) {
  QTest::mouseMove(widget->window()->windowHandle(), InWindow(widget, at));
  Settle();
}
void RightClick(QWidget* widget, QPoint at) {
  QWindow* window = widget->window()->windowHandle();
  QTest::mousePress(window, Qt::RightButton, {}, InWindow(widget, at));
  QTest::mouseRelease(window, Qt::RightButton, {}, InWindow(widget, at));
}

// Runs the action on the widget once `find` finds it, from the nested event
// loop that shows it; the polls end with `context` (the test).
void WhenUp(QObject* context, std::function<QWidget*()> find, std::function<void(QWidget*)> action,
            int tries = 200) {
  QTimer::singleShot(
      10, context, [context, find = std::move(find), action = std::move(action), tries]() mutable {
        if (QWidget* widget = find()) {
          action(widget);
        } else if (tries > 0) {
          WhenUp(context, std::move(find), std::move(action), tries - 1);
        } else {
          ADD_FAILURE() << "nothing came up";
        }
      });
}

// A menu item's label as the caller reads it: without its '&' and shortcut.
QString Label(const QAction* action) {
  return action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
}

// The menus that show while it lives, each by its items' labels.
class ShownMenus : public QObject {
 public:
  ShownMenus() { QCoreApplication::instance()->installEventFilter(this); }
  const std::vector<QStringList>& menus() const { return menus_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (const auto* menu = qobject_cast<const QMenu*>(watched)) {
        QStringList items;
        for (const QAction* action : menu->actions()) items << Label(action);
        menus_.push_back(items);
      }
    }
    return false;
  }

 private:
  std::vector<QStringList> menus_;
};

bool AnyMenuVisible() {
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<const QMenu*>(widget) != nullptr && widget->isVisible()) return true;
  }
  return false;
}

void CloseMenus() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMenu*>(widget) != nullptr && widget->isVisible()) widget->close();
  }
  Settle();
}

// Chooses the popup's item by its label, as the caller clicks it.
void ChooseWhenUp(QObject* context, const QString& item) {
  WhenUp(
      context, [] { return QApplication::activePopupWidget(); },
      [item](QWidget* widget) {
        auto* menu = qobject_cast<QMenu*>(widget);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
          if (Label(action) == item) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
          }
        }
        ADD_FAILURE() << "no item " << item.toStdString();
        menu->close();
      });
}

constexpr char kMessageWithFile[] =
    "From: Ann Lee <ann@example.org>\nTo: zeb00042@mybbs.example\nSubject: The minutes\n"
    "Date: Fri, 18 Dec 2026 09:30:00 +0000\nMIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
    "--b1\nContent-Type: text/plain\n\nHere are the minutes.\n"
    "--b1\nContent-Type: application/octet-stream; name=\"minutes.txt\"\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename=\"minutes.txt\"\n\n"
    "TWludXRlcyBvZiB0aGUgbWVldGluZwo=\n--b1--\n";

class ModuleWindowsQtTest : public ::testing::Test {
 protected:
  ModuleWindowsQtTest()
      : ui_(&area_), site_(42, ui_.MdiClient()), moduleDir_("ZEB_MODULE_DIR", site_.ModuleDir()) {
    area_.resize(900, 640);
    area_.show();
    site_.server().WriteRegister(100);
  }

  void SetUp() override {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area_));
    ASSERT_EQ(site_.server().DeliverMail("zeb00042", kMessageWithFile), 0);
    site_.Open();
    Settle();
    Click(Titled("ZEB Mail"), kOpenFolder);
    list_ = Titled("Internet E-Mail Folder");
    Click(list_, kRead);
    reader_ = Titled("Internet e-mail: 1 of 1");
    Click(reader_, kReply);
    composer_ = Titled("Internet E-Mail Composer");
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(reader_, nullptr);
    ASSERT_NE(composer_, nullptr);
  }

  // The composer emptied, so that the module's end closes it without asking.
  void TearDown() override {
    CloseMenus();
    if (composer_ == nullptr) return;
    for (const int field : {kTo, kSubject, kBody}) {
      ui::SetText(ui::GetControl(HandleOf(composer_), field), "");
    }
  }

  QMdiSubWindow* Titled(const QString& title) {
    for (QMdiSubWindow* sub : area_.subWindowList()) {
      if (sub->windowTitle() == title) return sub;
    }
    return nullptr;
  }
  ui::Window HandleOf(QMdiSubWindow* window) { return ui_.WindowOf(window->widget()); }
  QPushButton* Button(QMdiSubWindow* window, int id) {
    return qobject_cast<QPushButton*>(ui_.WidgetOf(ui::GetControl(HandleOf(window), id)));
  }
  void Click(QMdiSubWindow* window, int id) {
    ASSERT_NE(window, nullptr);
    QPushButton* button = Button(window, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
    site_.Run();
    Settle();
  }

  QMdiArea area_;
  ui::QtUi ui_;
  testing::LinkedSite site_;
  testing::ScopedEnv moduleDir_;
  QMdiSubWindow* list_ = nullptr;
  QMdiSubWindow* reader_ = nullptr;
  QMdiSubWindow* composer_ = nullptr;
  QObject polls_;  // what waits for a menu or dialog ends with the test
};

// The faces of the commands whose buttons the windows show.
const std::pair<int, terminal::ButtonFace> kFaces[] = {
    {kPost, terminal::kFacePost},         {kClose, terminal::kFaceClose},
    {kPrevious, terminal::kFacePrevious}, {kNext, terminal::kFaceNext},
    {kReply, terminal::kFaceCompose},     {kDelete, terminal::kFaceDelete},
    {kPrint, terminal::kFacePrint},       {kRead, terminal::kFaceRead},
    {kCompose, terminal::kFaceCompose},   {kEditAddressBook, terminal::kFaceAddressBook},
};

// A toolbar button whose face the test knows.
struct FacedButton {
  QPushButton* button;
  terminal::ButtonFace face;
};

// What happens to the window; the button held down afterwards (or none).
struct Happening {
  const char* what;
  std::function<void(QMdiSubWindow* window, QMdiSubWindow* other, QPushButton* first,
                     QPushButton* second)>
      act;
  bool firstHeld = false;
};

TEST_F(ModuleWindowsQtTest, ToolbarFacesAndTheBandStayWholeWhateverHappens) {
  const Happening happenings[] = {
      {"the focus into a button", [this](QMdiSubWindow*, QMdiSubWindow*, QPushButton* first,
                                         QPushButton*) { ui::SetFocus(ui_.WindowOf(first)); }},
      {"the focus to the next button",
       [this](QMdiSubWindow*, QMdiSubWindow*, QPushButton*, QPushButton* second) {
         ui::SetFocus(ui_.WindowOf(second));
       }},
      {"the focus back to the window's field",
       [this](QMdiSubWindow* window, QMdiSubWindow*, QPushButton*, QPushButton*) {
         ui::SetFocus(HandleOf(window));
       }},
      {"a button pressed",
       [](QMdiSubWindow*, QMdiSubWindow*, QPushButton* first, QPushButton*) {
         QTest::mousePress(first, Qt::LeftButton);
       },
       true},
      {"let go beside it, which sends nothing",
       [](QMdiSubWindow*, QMdiSubWindow*, QPushButton* first, QPushButton*) {
         QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(-4, 10));
       }},
      {"the pointer over a button",
       [](QMdiSubWindow*, QMdiSubWindow*, QPushButton*, QPushButton* second) {
         MovePointer(second, QPoint(18, 18));
         EXPECT_TRUE(second->underMouse());
       }},
      {"the pointer off it",
       [](QMdiSubWindow* window, QMdiSubWindow*, QPushButton*, QPushButton* second) {
         MovePointer(window->widget(), QPoint(window->widget()->width() / 2, 30));
         EXPECT_FALSE(second->underMouse());
       }},
      {"a resize", [](QMdiSubWindow* window, QMdiSubWindow*, QPushButton*,
                      QPushButton*) { window->resize(window->size() + QSize(60, 30)); }},
      {"another window over it, then it again",
       [this](QMdiSubWindow* window, QMdiSubWindow* other, QPushButton*, QPushButton*) {
         other->move(window->pos());
         ui::MdiActivate(ui_.MdiClient(), HandleOf(other));
         Settle();
         ui::MdiActivate(ui_.MdiClient(), HandleOf(window));
       }},
      {"another window over it, which then moves away",
       [this](QMdiSubWindow* window, QMdiSubWindow* other, QPushButton*, QPushButton*) {
         other->move(window->pos());
         ui::MdiActivate(ui_.MdiClient(), HandleOf(other));
         Settle();
         other->move(area_.width() - 40, area_.height() - 40);
       }},
  };
  for (QMdiSubWindow* window : {composer_, reader_, list_}) {
    SCOPED_TRACE(window->windowTitle().toStdString());
    QMdiSubWindow* other = window == composer_ ? reader_ : composer_;
    window->setGeometry(0, 0, 640, 420);
    ui::MdiActivate(ui_.MdiClient(), HandleOf(window));
    std::vector<FacedButton> faced;
    for (const auto& [id, face] : kFaces) {
      if (QPushButton* button = Button(window, id)) faced.push_back({button, face});
    }
    std::vector<QPushButton*> toolbar;
    for (QPushButton* button : window->widget()->findChildren<QPushButton*>()) {
      if (button->y() < kBandHeight) toolbar.push_back(button);
    }
    std::sort(toolbar.begin(), toolbar.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    ASSERT_GE(faced.size(), 2u);
    ASSERT_GE(toolbar.size(), 2u);
    for (const Happening& happening : happenings) {
      SCOPED_TRACE(happening.what);
      happening.act(window, other, toolbar[0], toolbar[1]);
      site_.Run();
      Settle();
      for (const FacedButton& item : faced) {
        const bool held = item.button == toolbar[0] && happening.firstHeld;
        EXPECT_EQ(PixelsUnlike(OnScreen(item.button), held ? item.face.pressed : item.face.normal),
                  0)
            << "the button at " << item.button->x();
      }
      const QImage client = OnScreen(window->widget());
      const int beyond = toolbar.back()->geometry().right() + 5;
      EXPECT_EQ(client.pixelColor(beyond, 20), kLightGray) << "the band beside the buttons";
      EXPECT_EQ(client.pixelColor(20, kBandHeight - 2), kLightGray) << "the band below them";
      EXPECT_EQ(client.pixelColor(client.width() / 2, kBandHeight), QColor(Qt::black));
    }
  }
}

TEST_F(ModuleWindowsQtTest, ARightClickOnTheComposersBodyShowsItsPopupAloneAndAttachOnlyItsDialog) {
  auto* body =
      qobject_cast<QPlainTextEdit*>(ui_.WidgetOf(ui::GetControl(HandleOf(composer_), kBody)));
  ASSERT_NE(body, nullptr);
  ShownMenus shown;
  QString dialogTitle;
  ChooseWhenUp(&polls_, QStringLiteral("Attach a file"));
  WhenUp(
      &polls_, [] { return QApplication::activeModalWidget(); },
      [&](QWidget* widget) {
        dialogTitle = widget->windowTitle();
        ASSERT_NE(qobject_cast<QFileDialog*>(widget), nullptr);
        static_cast<QDialog*>(widget)->reject();
      });
  RightClick(body->viewport(), QPoint(40, 30));
  site_.Run();
  Settle();
  EXPECT_EQ(dialogTitle, "Get File to be attached");
  ASSERT_EQ(shown.menus().size(), 1u) << "the module's popup alone";
  EXPECT_TRUE(shown.menus()[0].contains(QStringLiteral("Attach a file")));
  EXPECT_FALSE(AnyMenuVisible()) << "no menu after the choice";
}

TEST_F(ModuleWindowsQtTest, ARightClickOnTheReadersTextShowsItsPopupAloneAndDetachOnlyItsDialog) {
  auto* text =
      qobject_cast<QPlainTextEdit*>(ui_.WidgetOf(ui::GetControl(HandleOf(reader_), kText)));
  ASSERT_NE(text, nullptr);
  ui::MdiActivate(ui_.MdiClient(), HandleOf(reader_));
  Settle();
  ShownMenus shown;
  QString dialogTitle;
  ChooseWhenUp(&polls_, QStringLiteral("Detach attached file"));
  WhenUp(
      &polls_, [] { return QApplication::activeModalWidget(); },
      [&](QWidget* dialog) {
        dialogTitle = dialog->windowTitle();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
          if (button->text() == "Close") button->click();
        }
      });
  RightClick(text->viewport(), QPoint(40, 30));
  site_.Run();
  Settle();
  EXPECT_EQ(dialogTitle, "Detach attached files");
  ASSERT_EQ(shown.menus().size(), 1u) << "the module's popup alone";
  EXPECT_TRUE(shown.menus()[0].contains(QStringLiteral("Detach attached file")));
  EXPECT_FALSE(AnyMenuVisible()) << "no menu after the choice";
}

}  // namespace
}  // namespace zeb
