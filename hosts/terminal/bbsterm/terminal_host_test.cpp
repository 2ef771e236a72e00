// The host of a running terminal module, with the real zebterm.dll on the
// headless window layer: its environment set before it loads, its packets
// carried out, and no call into it while an event loop runs deeper than the
// one it was started from — packets and the end wait, in order, until the
// loop returns.
#include "hosts/terminal/bbsterm/terminal_host.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "hosts/terminal/bbsterm/testing/test_site.h"
#include "platform/ui/headless/headless_ui.h"
#include "proto/packet.h"

namespace zeb::bbsterm {
namespace {

using testing::SpinUntil;

QByteArray Bytes(const proto::OutPacket& packet) {
  return QByteArray(reinterpret_cast<const char*>(packet.data()), packet.length);
}

std::uint16_t CodeOf(const QByteArray& packet) {
  return static_cast<std::uint8_t>(packet[1]) | static_cast<std::uint8_t>(packet[2]) << 8;
}

class TerminalHostTest : public ::testing::Test {
 protected:
  TerminalHostTest() : mdiClient_(ui_.CreateMdiClient()), host_(mdiClient_) {
    QFile::copy(ZEB_TEST_MODULE_DIR "/zebterm.dll", dir_.filePath("zebterm.dll"));
    QObject::connect(&host_, &TerminalHost::packetSent,
                     [this](const QByteArray& packet) { sent_.push_back(CodeOf(packet)); });
    QObject::connect(&host_, &TerminalHost::ended,
                     [this](bool exited) { ends_.push_back(exited); });
  }

  void Start() {
    QString error;
    ASSERT_TRUE(
        host_.Start(dir_.filePath("zebterm.dll"), dir_.filePath("config"), dir_.path(), &error))
        << error.toStdString();
  }

  QTemporaryDir dir_;
  ui::HeadlessUi ui_;
  ui::Window mdiClient_;
  TerminalHost host_;
  std::vector<std::uint16_t> sent_;
  std::vector<bool> ends_;
};

TEST_F(TerminalHostTest, ModuleStartsWithItsDirectoriesAndSpeaksFirst) {
  Start();
  EXPECT_EQ(qgetenv("ZEB_PROFILE_DIR"), QFile::encodeName(dir_.filePath("config")));
  EXPECT_EQ(qgetenv("ZEB_MODULE_DIR"), QFile::encodeName(dir_.path()));
  ASSERT_TRUE(SpinUntil([this] { return !sent_.empty(); }));
  EXPECT_EQ(sent_, std::vector<std::uint16_t>{80});  // PLUGPROCESS: the module's Hello
  EXPECT_TRUE(QFile::exists(dir_.filePath("config/exzeb.ini")));

  // A second module cannot run beside it: EXLIB has one host.
  TerminalHost other(mdiClient_);
  QString error;
  EXPECT_FALSE(other.Start(dir_.filePath("zebterm.dll"), dir_.path(), dir_.path(), &error));
  EXPECT_FALSE(error.isEmpty());

  host_.End();
  EXPECT_FALSE(host_.running());
  EXPECT_EQ(ends_, std::vector<bool>{false});
}

TEST_F(TerminalHostTest, NestedEventLoopHoldsPacketsAndTheEndUntilItReturns) {
  Start();
  ASSERT_TRUE(SpinUntil([this] { return !sent_.empty(); }));
  sent_.clear();

  // As a modal dialog of the module would: a loop inside the one the module
  // was started from, with the site's answer and the end arriving in it.
  QEventLoop dialog;
  QTimer::singleShot(0, [&] {
    host_.Deliver(Bytes(proto::TextPacket(proto::Command::Hello, 0, testing::kSiteDir)));
    host_.End();
    EXPECT_TRUE(sent_.empty()) << "the module was called inside the nested loop";
    EXPECT_TRUE(host_.running());
    dialog.quit();
  });
  dialog.exec();

  ASSERT_TRUE(SpinUntil([this] { return !host_.running(); }));
  EXPECT_EQ(sent_, std::vector<std::uint16_t>{600});  // the answer to Hello, then the end
  EXPECT_EQ(ends_, std::vector<bool>{false});
}

}  // namespace
}  // namespace zeb::bbsterm
