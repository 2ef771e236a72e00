// reader_bench: a message of about 1 MB with five attachments opened in the
// caller's read window on the Qt window layer (offscreen), both modules in
// one process as the tests link them, beside a plain QPlainTextEdit showing
// the same text:
//
//   decoded view     the mail list's read command on a message already on
//                    the caller's disk, until the window has laid out and
//                    painted its text: the message parsed (GMime), its text
//                    part decoded and converted, its attachments listed, the
//                    view made and handed to the window; beside the window
//                    layer's edit control alone (a QPlainTextEdit of the same
//                    size and font) taking the same text and painting it
//
// The message: a UTF-8 text (Latin, Cyrillic and CJK lines) in
// quoted-printable with an HTML alternative, and five base64 attachments
// (two pictures, a PDF, a zip, a document), about 1 MB in all, as mail
// programs write such a message. Medians of three runs (ZEB_BENCH_RUNS).
// Needs no display: the offscreen platform is used unless QT_QPA_PLATFORM
// says otherwise.
#include <QApplication>
#include <QFontDatabase>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "platform/ui/qt/qt_ui.h"
#include "tests/support/linked_site.h"
#include "tests/support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadCommand = 317;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

std::string Base64Lines(std::size_t bytes, unsigned seed) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(seed);
  std::string out;
  const std::size_t characters = (bytes + 2) / 3 * 4;
  for (std::size_t i = 0; i < characters; ++i) {
    out += kAlphabet[random() % 64];
    if (i % 76 == 75) out += '\n';
  }
  return out + "\n";
}

// "Caf=C3=A9 ..." lines: a text of Latin, Cyrillic and CJK words in
// quoted-printable, `lines` lines of it.
std::string QuotedPrintableText(int lines) {
  static const char* kWords[] = {"Caf=C3=A9",
                                 "na=C3=AFve",
                                 "=D0=BF=D1=80=D0=B8=D0=B2=D0=B5=D1=82",
                                 "=E4=BD=A0=E5=A5=BD",
                                 "report",
                                 "harbour",
                                 "=CE=9A=CE=B1=CE=BB=CE=B7"};
  std::string out;
  for (int i = 0; i < lines; ++i) {
    std::string line = std::to_string(i);
    for (int w = 0; w < 7; ++w) line += std::string(" ") + kWords[(i + w) % 7];
    out += line + "\n";
  }
  return out;
}

std::string Message() {
  std::string m =
      "From: =?utf-8?q?Zo=C3=AB_Dupr=C3=A9?= <zoe@example.fr>\n"
      "To: zeb00042@mybbs.example\n"
      "Subject: =?utf-8?b?0J7RgtGH0ZHRgiDQt9CwINC90LXQtNC10LvRjg==?=\n"
      "Date: Tue, 5 Jan 2027 10:00:00 +0100\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
      "--outer\n"
      "Content-Type: multipart/alternative; boundary=\"inner\"\n\n"
      "--inner\n"
      "Content-Type: text/plain; charset=utf-8\n"
      "Content-Transfer-Encoding: quoted-printable\n\n" +
      QuotedPrintableText(600) +
      "--inner\n"
      "Content-Type: text/html; charset=utf-8\n\n"
      "<html><body>" +
      std::string(60000, 'h') +
      "</body></html>\n"
      "--inner--\n";
  const char* kParts[][3] = {{"image/png", "harbour.png", "180000"},
                             {"image/jpeg", "quay.jpg", "220000"},
                             {"application/pdf", "report.pdf", "150000"},
                             {"application/zip", "drafts.zip", "120000"},
                             {"application/msword", "minutes.doc", "60000"}};
  unsigned seed = 1;
  for (const auto& part : kParts) {
    m += std::string("--outer\nContent-Type: ") + part[0] + "; name=\"" + part[1] +
         "\"\nContent-Disposition: attachment; filename=\"" + part[1] +
         "\"\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(std::stoul(part[2]), seed++);
  }
  return m + "--outer--\n";
}

QMdiSubWindow* SubWindowTitled(QMdiArea& area, const QString& title) {
  for (QMdiSubWindow* sub : area.subWindowList()) {
    if (sub->windowTitle().startsWith(title)) return sub;
  }
  return nullptr;
}

// The site opened as far as the mail list, the message fetched once, so
// that each read finds it on the caller's disk.
class ReaderSite {
 public:
  explicit ReaderSite(const std::string& message) : ui_(&area_), site_(42, ui_.MdiClient()) {
    area_.resize(900, 600);
    area_.show();
    site_.server().WriteRegister(100);
    site_.server().Deliver(42, "BENCH001", message, "Zoe  report");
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
    list_ = SubWindowTitled(area_, "Internet E-Mail Folder");
    if (list_ == nullptr) return;
    Read();  // fetched from the server now; from the disk from here on
    reader_ = SubWindowTitled(area_, "Internet e-mail:");
    if (reader_ != nullptr) text_ = reader_->widget()->findChild<QPlainTextEdit*>();
  }

  bool ready() const { return text_ != nullptr && text_->toPlainText().size() > 1000; }
  QString shown() const { return text_->toPlainText(); }
  QPlainTextEdit* field() const { return text_; }

  double ReadOnce() {
    text_->clear();
    Settle();
    const auto start = Clock::now();
    Read();
    Settle();
    const double took = SecondsSince(start);
    return text_->toPlainText().size() > 1000 ? took : -1;
  }

 private:
  void Read() {
    zeb::ui::SendCommand(ui_.WindowOf(list_->widget()), kReadCommand);
    site_.Run();
  }

  QMdiArea area_;
  zeb::ui::QtUi ui_;
  zeb::testing::LinkedSite site_;
  QMdiSubWindow* list_ = nullptr;
  QMdiSubWindow* reader_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

// The same text into a plain QPlainTextEdit of the reader's size and font.
double PlainTextOnce(const QString& text, const QPlainTextEdit& like) {
  QPlainTextEdit edit;
  edit.setReadOnly(true);
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.setFont(like.font());
  edit.resize(like.size());
  edit.show();
  Settle();
  const auto start = Clock::now();
  edit.setPlainText(text);
  Settle();
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::string message = Message();
  ReaderSite site(message);
  if (!site.ready()) {
    std::fprintf(stderr, "reader_bench: the reader did not show the message\n");
    return 1;
  }
  const std::optional<double> decoded = zeb::bench::MedianSeconds([&] { return site.ReadOnce(); });
  const QString text = site.shown();
  const std::optional<double> plain =
      zeb::bench::MedianSeconds([&] { return PlainTextOnce(text, *site.field()); });
  char note[96];
  std::snprintf(note, sizeof note, "%.2f MB message, %lld characters shown", message.size() / 1e6,
                static_cast<long long>(text.size()));
  zeb::bench::PrintRow("decoded view of a 1 MB message with 5 attachments, opened", {decoded, note},
                       "plain QPlainTextEdit showing the same text", {plain});
  return decoded ? 0 : 1;
}
