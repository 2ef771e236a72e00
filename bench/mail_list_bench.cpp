// mail_list_bench: 32000 folder records into the caller's mail list on the
// Qt window layer (offscreen), both modules in one process as the tests
// link them, beside what the same bytes and lines cost without them:
//
//   terminal           the FolderBegin, 20001 FolderData and FolderEnd
//                      packets the server sent, handed to the terminal
//                      module until the list shows every line, with the
//                      status texts and system calls it took; beside a
//                      plain QListWidget loading the same 32000 lines
//   linked             the server's index streamed (FolderRequest) and
//                      carried to the terminal, until the list shows it;
//                      beside a loopback TCP copy of the index's 4.8 MB
//                      and the plain QListWidget load
//
// Each run starts from an empty store and an empty list, as a caller's
// first transfer does. Medians of three runs (ZEB_BENCH_RUNS). Needs no
// display: the offscreen platform is used unless QT_QPA_PLATFORM says
// otherwise.
//
//   mail_list_bench [terminal] [linked]   (both by default)
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "platform/ui/qt/qt_ui.h"
#include "proto/commands.h"
#include "proto/folder_record.h"
#include "tests/support/linked_site.h"

namespace {

using zeb::bench::Figure;
using zeb::proto::Code;
using zeb::proto::Command;
using zeb::testing::SentPacket;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 32000;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

std::string Summary(int k) {
  char text[64];
  std::snprintf(text, sizeof text, "From a@b.org: hello number %d", k);
  return text;
}

std::vector<std::uint8_t> FolderIndex() {
  std::vector<std::uint8_t> index;
  for (int k = 0; k < kRecords; ++k) {
    char base[16];
    std::snprintf(base, sizeof base, "M%07d", k);
    const auto record = zeb::proto::MakeFolderRecord(base, zeb::proto::kStatusNew, Summary(k));
    index.insert(index.end(), record.begin(), record.end());
  }
  return index;
}

QMdiSubWindow* SubWindowTitled(QMdiArea& area, const QString& title) {
  for (QMdiSubWindow* sub : area.subWindowList()) {
    if (sub->windowTitle() == title) return sub;
  }
  return nullptr;
}

// The site opened as far as the mail list, whose first folder is empty.
class ListSite {
 public:
  ListSite() : ui_(&area_), site_(42, ui_.MdiClient()) {
    area_.resize(900, 600);
    area_.show();
    site_.server().WriteRegister(100);
    site_.Open();
    Settle();
    QMdiSubWindow* option = SubWindowTitled(area_, "ZEB Mail");
    if (option == nullptr) return;
    QList<QPushButton*> buttons = option->widget()->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    buttons[0]->click();  // "Open mail folder"
    site_.Run();
    Settle();
    if (QMdiSubWindow* list = SubWindowTitled(area_, "Internet E-Mail Folder")) {
      lines_ = list->widget()->findChild<QListWidget*>();
    }
  }

  bool ready() const { return lines_ != nullptr; }
  int shown() const { return lines_->count(); }
  std::size_t statusUpdates() { return site_.terminal().status().size(); }
  zeb::testing::LinkedSite& site() { return site_; }

  // The server's packets for the index, taken without the terminal.
  std::vector<SentPacket> ServerPackets(const std::vector<std::uint8_t>& index) {
    zeb::testing::WriteBytes(site_.server().IndexPath(42), index);
    return site_.server().Send(site_.serverSession(), Code(Command::FolderRequest));
  }

  // The terminal's store and list emptied, as before a first transfer, so
  // the next one lists every record anew into an empty list.
  void ForgetFolder() {
    std::filesystem::remove(site_.LocalIndex());
    lines_->clear();
    Settle();
  }

 private:
  QMdiArea area_;
  zeb::ui::QtUi ui_;
  zeb::testing::LinkedSite site_;
  QListWidget* lines_ = nullptr;
};

// What one terminal run cost besides its time: the status line's texts and
// the system calls.
struct TerminalCosts {
  std::size_t statusUpdates = 0;
  long reads = 0;
  long writes = 0;
};

double TerminalOnce(ListSite& list, const std::vector<SentPacket>& packets, TerminalCosts& most) {
  list.ForgetFolder();
  const std::size_t status = list.statusUpdates();
  const zeb::bench::IoCalls calls = zeb::bench::IoCallsSoFar();
  const auto start = Clock::now();
  for (const SentPacket& p : packets) list.site().terminal().Command(0x7E57, p.bytes);
  Settle();
  const double took = SecondsSince(start);
  const zeb::bench::IoCalls after = zeb::bench::IoCallsSoFar();
  most.statusUpdates = std::max(most.statusUpdates, list.statusUpdates() - status);
  most.reads = std::max(most.reads, after.reads - calls.reads);
  most.writes = std::max(most.writes, after.writes - calls.writes);
  return list.shown() == kRecords ? took : -1;
}

// On a site of its own, so that no run's records were served before.
double IndexToListOnce(const std::vector<std::uint8_t>& index) {
  ListSite list;
  if (!list.ready()) return -1;
  zeb::testing::WriteBytes(list.site().server().IndexPath(42), index);
  const auto start = Clock::now();
  list.site().serverHost().Command(
      list.site().serverSession(),
      zeb::testing::TerminalPacket(Code(Command::FolderRequest), 0, {}));
  list.site().Run();
  Settle();
  const double took = SecondsSince(start);
  return list.shown() == kRecords ? took : -1;
}

// The lines the mail list shows, as 8-bit texts.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> all;
    for (int k = 0; k < kRecords; ++k) all.push_back("N" + Summary(k));
    return all;
  }();
  return lines;
}

double PlainListOnce() {
  const std::vector<std::string>& lines = Lines();
  QListWidget widget;  // as the window layer makes the mail list's
  widget.setUniformItemSizes(true);
  widget.resize(600, 400);
  widget.show();
  Settle();
  const auto start = Clock::now();
  widget.setUpdatesEnabled(false);
  for (const std::string& line : lines) widget.addItem(QString::fromLatin1(line));
  widget.setUpdatesEnabled(true);
  widget.setCurrentRow(0);
  Settle();
  return SecondsSince(start);
}

// The terminal alone receiving the server's packets, beside a plain
// QListWidget loading the same lines.
bool BenchTerminal(const std::vector<std::uint8_t>& index) {
  ListSite list;
  if (!list.ready()) return false;
  const std::vector<SentPacket> packets = list.ServerPackets(index);
  TerminalCosts most;
  const std::optional<double> terminal =
      zeb::bench::MedianSeconds([&] { return TerminalOnce(list, packets, most); });
  char note[96];
  std::snprintf(note, sizeof note, "%zu status updates, %ld writes, %ld reads", most.statusUpdates,
                most.writes, most.reads);
  zeb::bench::PrintRow("mail list receiving 32000 records (terminal only)", {terminal, note},
                       "plain QListWidget, 32000 lines",
                       {zeb::bench::MedianSeconds(PlainListOnce)});
  return terminal.has_value();
}

// The server's index to the shown list, beside a loopback copy of its
// bytes and a plain QListWidget load.
bool BenchIndexToList(const std::vector<std::uint8_t>& index) {
  const std::optional<double> linked =
      zeb::bench::MedianSeconds([&] { return IndexToListOnce(index); });
  const std::optional<double> plain = zeb::bench::MedianSeconds(PlainListOnce);
  const std::optional<double> copy =
      zeb::bench::MedianSeconds([&] { return zeb::bench::LoopbackCopySeconds(index.size()); });
  const std::optional<double> both =
      plain && copy ? std::optional<double>(*plain + *copy) : std::nullopt;
  zeb::bench::PrintRow("32000 records, server index to Qt list", {linked},
                       "loopback TCP copy + plain QListWidget", {both});
  return linked.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::vector<std::string> chosen(argv + 1, argv + argc);
  if (chosen.empty()) chosen = {"terminal", "linked"};
  const std::vector<std::uint8_t> index = FolderIndex();
  bool measured = true;
  for (const std::string& name : chosen) {
    if (name == "terminal") {
      measured = BenchTerminal(index) && measured;
    } else if (name == "linked") {
      measured = BenchIndexToList(index) && measured;
    } else {
      return std::fprintf(stderr, "mail_list_bench: no workload %s\n", name.c_str()), 2;
    }
  }
  if (!measured) std::fprintf(stderr, "mail_list_bench: the list did not show every record\n");
  return measured ? 0 : 1;
}
