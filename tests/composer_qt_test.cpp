// The composer on the Qt window layer (offscreen), as a caller sees it when
// replying: both real modules linked in one process, a delivered message
// read and answered with the reader's reply button, the composer filled by
// the reply — the To field an editable combo box offering the site's and
// the caller's addresses, the Subject, the quoted body in the fixed font —
// with its button faces drawn. A screenshot goes to the build's artifacts.
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
using terminal::kFaceClose;
using terminal::kFacePost;

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// How many pixels of the button are those of the bitmap.
int PixelsLikeFace(QPushButton* button, int bitmapId) {
  const ui::Picture* face = ui::FindBitmap(terminal::kResources, bitmapId);
  if (face == nullptr) return -1;
  const QImage shown = button->grab().toImage();
  int same = 0;
  for (int y = 0; y < face->height; ++y) {
    for (int x = 0; x < face->width; ++x) {
      same += (shown.pixel(x, y) & 0xFFFFFF) == face->palette[face->pixels[y * face->width + x]];
    }
  }
  return same == face->width * face->height ? 0 : face->width * face->height - same;
}

class ComposerQtTest : public ::testing::Test {
 protected:
  ComposerQtTest()
      : ui_(&area_), site_(42, ui_.MdiClient()), moduleDir_("ZEB_MODULE_DIR", site_.ModuleDir()) {
    area_.resize(900, 620);
    area_.show();
    site_.server().WriteRegister(100);
  }

  QMdiSubWindow* Titled(const QString& title) {
    for (QMdiSubWindow* sub : area_.subWindowList()) {
      if (sub->windowTitle() == title) return sub;
    }
    return nullptr;
  }
  // Presses a button of a window by its command id, as the caller clicks it.
  void Click(QMdiSubWindow* window, int id) {
    ASSERT_NE(window, nullptr);
    auto* button = qobject_cast<QPushButton*>(
        ui_.WidgetOf(ui::GetControl(ui_.WindowOf(window->widget()), id)));
    ASSERT_NE(button, nullptr) << id;
    button->click();
    site_.Run();
    Settle();
  }
  QWidget* Field(QMdiSubWindow* window, int id) {
    return ui_.WidgetOf(ui::GetControl(ui_.WindowOf(window->widget()), id));
  }

  QMdiArea area_;
  ui::QtUi ui_;
  testing::LinkedSite site_;
  testing::ScopedEnv moduleDir_;
};

TEST_F(ComposerQtTest, AReplyFillsTheComposerAsTheCallerSeesIt) {
  testing::WriteText(site_.ModuleDir() + "zebaddrs.txt",
                     "sysop@mybbs.example\nHarbour Lights list <list@mybbs.example>\n");
  ASSERT_EQ(site_.server().DeliverMail(
                "zeb00042",
                "From: Ann Lee <ann@example.org>\nTo: zeb00042@mybbs.example\n"
                "Subject: Lunch on Friday\nDate: Fri, 18 Dec 2026 09:30:00 +0000\n\n"
                "Hello,\n\nshall we meet at noon at the harbour cafe?\n\nAnn\n"),
            0);
  site_.Open();
  Settle();
  Click(Titled("ZEB Mail"), kOpenFolder);
  Click(Titled("Internet E-Mail Folder"), kRead);
  Click(Titled("Internet e-mail: 1 of 1"), kReply);
  QMdiSubWindow* composer = Titled("Internet E-Mail Composer");
  ASSERT_NE(composer, nullptr);
  composer->showMaximized();
  Settle();

  auto* to = qobject_cast<QComboBox*>(Field(composer, kTo));
  auto* subject = qobject_cast<QLineEdit*>(Field(composer, kSubject));
  auto* body = qobject_cast<QPlainTextEdit*>(Field(composer, kBody));
  ASSERT_NE(to, nullptr) << "the To field is a combo box";
  ASSERT_NE(subject, nullptr);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(to->isEditable());
  EXPECT_TRUE(to->currentText().contains("ann@example.org")) << to->currentText().toStdString();
  ASSERT_EQ(to->count(), 2) << "the listed addresses (the caller has no book yet)";
  EXPECT_EQ(to->itemText(0), "sysop@mybbs.example");
  EXPECT_EQ(to->itemText(1), "Harbour Lights list <list@mybbs.example>");
  EXPECT_EQ(subject->text(), "Re: Lunch on Friday");
  EXPECT_TRUE(body->toPlainText().contains("> shall we meet at noon at the harbour cafe?"))
      << body->toPlainText().toStdString();
  EXPECT_TRUE(body->hasFocus()) << "the caller writes in the body";
  for (QWidget* field :
       {static_cast<QWidget*>(to), static_cast<QWidget*>(subject), static_cast<QWidget*>(body)}) {
    // Fixed pitch by its advances, whatever spacing the font file declares.
    const QFontMetrics metrics(field->font());
    for (const QChar c : QStringLiteral("Wm.7")) {
      EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QLatin1Char('i')))
          << field->metaObject()->className() << " '" << c.toLatin1() << "'";
    }
  }

  // The fields below the band, as wide as the window leaves them.
  const int width = composer->widget()->width();
  EXPECT_EQ(to->geometry(), QRect(100, 48, width - 105, 25));
  EXPECT_EQ(subject->geometry(), QRect(100, 84, width - 105, 25));
  EXPECT_EQ(body->geometry().topLeft(), QPoint(5, 120));
  auto* post = qobject_cast<QPushButton*>(Field(composer, kPost));
  auto* close = qobject_cast<QPushButton*>(Field(composer, kClose));
  ASSERT_NE(post, nullptr);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(PixelsLikeFace(post, kFacePost.normal), 0) << "pixels unlike the post face";
  EXPECT_EQ(PixelsLikeFace(close, kFaceClose.normal), 0) << "pixels unlike the close face";
  EXPECT_EQ(post->toolTip(), "Post this mail");

  std::filesystem::create_directories(ZEB_TEST_ARTIFACTS);
  EXPECT_TRUE(area_.grab().save(QString(ZEB_TEST_ARTIFACTS) + "/composer_reply.png"));
}

}  // namespace
}  // namespace zeb
