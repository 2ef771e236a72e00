// The decoded view's text; see decoded_view.h.
#include "mail/decoded_view.h"

#include <cinttypes>
#include <cstdio>

#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

// Builds the decoded view as one string, from the headers down to the attachment list. Header and
// text lines go through CountedLines, which appends to the view and keeps the count; rules, notice
// and list are appended to the same string directly and so stay uncounted. Because both write to
// one string, the order of the calls is the order of the output.
constexpr std::size_t kRuleWidth = 42;

// Adds lines while the count stays within the limit; the line that takes
// it above is the last one added.
class CountedLines {
 public:
  CountedLines(std::string& view, std::size_t limit) : view_(view), limit_(limit) {}

  void Add(std::string_view line) {
    if (cut_) return;
    view_.append(line);
    view_ += '\n';
    // Counts characters, not bytes: "\xC3\xA9" and its line end make 2, not 3.
    count_ += Utf8Length(line) + 1;
    cut_ = count_ > limit_;
  }

  bool cut() const { return cut_; }

 private:
  std::string& view_;
  std::size_t limit_;
  std::size_t count_ = 0;
  bool cut_ = false;
};

void AddText(CountedLines& lines, std::string_view text) {
  while (!text.empty() && !lines.cut()) {
    const std::size_t lf = text.find('\n');
    // Without a line feed the length is npos and substr takes the whole rest. Text that ends in a
    // line feed leaves nothing over, so no extra empty line is added.
    lines.Add(text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
}

void AddAttachmentList(std::string& view, const std::vector<Attachment>& attachments) {
  view += "\n" + std::string(kRuleWidth, '-') + "\n";
  if (attachments.size() == 1) {
    view += std::string("1 attached file. ") + kSaveHintOne + "\n";
  } else {
    view += std::to_string(attachments.size()) + " attached files. " + kSaveHint + "\n";
  }
  for (const Attachment& a : attachments) {
    view += "  " + std::to_string(a.number) + "  " + a.name + "  " + a.type + "  " +
            SizeText(a.size) + "\n";
  }
}

std::string Scaled(double value, const char* unit) {
  char text[32];
  // From 9.95 on, one decimal would round to "10.0", so such values are printed whole as "10".
  if (value < 9.95) {
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  } else {
    std::snprintf(text, sizeof text, "%.0f %s", value, unit);
  }
  return text;
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const double kb = bytes / 1024.0;
  // 1023.5 and above would round to "1024 KB"; these go on to the next unit and show as "1.0 MB".
  // The MB step does the same for GB.
  if (kb < 1023.5) return FormatString("%.0f KB", kb);
  const double mb = kb / 1024.0;
  if (mb < 1023.5) return Scaled(mb, "MB");
  return Scaled(mb / 1024.0, "GB");
}

std::string DecodedViewText(const Reading& reading, std::string_view savedAs, std::size_t limit) {
  const std::string rule(kRuleWidth, '=');
  std::string view = rule + "\n";
  CountedLines lines(view, limit);
  // Headers alone can pass the limit, and then AddText adds no line.
  for (const HeaderLine& header : reading.headers) lines.Add(header.name + ": " + header.value);
  view += rule + "\n\n";
  AddText(lines, reading.text);
  if (lines.cut()) {
    // Copied into a string because %s needs a terminating zero, which a string_view does not
    // promise.
    view += "\n" + FormatString(kCutNotice, std::string(savedAs).c_str()) + "\n";
  }
  if (!reading.attachments.empty()) AddAttachmentList(view, reading.attachments);
  return view;
}

}  // namespace zeb::mail
