// The reader's views of a message; see message_view.h.
#include "terminal/ui/message_view.h"

#include "platform/files/files.h"
#include "platform/text/text.h"

namespace zeb::terminal {
namespace {

constexpr std::size_t kLineRead = TextReader::kMaxLineRead + 1;
const std::string kRule = std::string(42, '=') + "\r\n";

bool IsEmptyLine(std::string_view line) { return line == "\n"; }

// Reads the message line by line; the callback says whether to go on.
template <typename Handle>
bool ForEachLine(const char* path, Handle handle) {
  TextReader reader;
  if (!reader.Open(path)) return false;
  char buffer[kLineRead];
  std::size_t n;
  while ((n = reader.ReadLine(buffer, sizeof buffer)) > 0) {
    if (!handle(std::string_view(buffer, n))) break;
  }
  return true;
}

bool IsShownHeader(std::string_view line, bool found[3]) {
  static constexpr std::string_view kNames[] = {"From:", "Subject:", "Date:"};
  for (int kind = 0; kind < 3; ++kind) {
    if (!found[kind] && HeaderIs(line, kNames[kind])) {
      found[kind] = true;
      return true;
    }
  }
  return false;
}

}  // namespace

bool HeaderIs(std::string_view line, std::string_view name) {
  return line.size() >= name.size() && EqualsNoCase(line.substr(0, name.size()), name);
}

std::string ConvertLine(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return std::string(line) + "\r\n";
}

bool BuildMessageView(const char* path, bool fullHeaders, MessageView& view) {
  view = MessageView{};
  bool inHeader = true;
  bool bodyStarted = false;
  bool found[3] = {false, false, false};
  std::size_t count = 0;
  if (!fullHeaders) view.text = kRule;
  return ForEachLine(path, [&](std::string_view line) {
    if (inHeader && !view.mime && HeaderIs(line, "MIME-Version")) view.mime = true;
    if (fullHeaders) {
      if (inHeader && IsEmptyLine(line)) inHeader = false;
      view.text += ConvertLine(line);
      count += ConvertLine(line).size();
      return count <= kViewLimit;
    }
    if (inHeader) {
      if (IsEmptyLine(line)) {
        inHeader = false;
      } else if (IsShownHeader(line, found)) {
        view.text += ConvertLine(line);
        count += line.size() + 2;
      }
      return true;
    }
    if (!bodyStarted) {
      bodyStarted = true;
      view.text += kRule + "\r\n";
      count += 47;
    }
    view.text += ConvertLine(line);
    count += line.size() + 2;
    return count <= kViewLimit;
  });
}

}  // namespace zeb::terminal
