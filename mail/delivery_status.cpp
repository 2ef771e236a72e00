// Delivery status fields as lines; see delivery_status.h.
#include "mail/delivery_status.h"

#include <gmime/gmime.h>

#include <vector>

#include "mail/gmime_library.h"
#include "mail/header_text.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

// Turns the body of a delivery status part into readable lines. Groups splits the body at blank
// lines, GroupLines has GMime parse each group as a header block, and DeliveryStatusText joins the
// results and settles the encoding last, over the whole text. A group GMime gets no fields from is
// passed on as it stands, so its content is not lost.
bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The groups of fields, as they stand, split at empty lines.
std::vector<std::string> Groups(std::string_view body) {
  std::vector<std::string> groups;
  std::string group;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t lf = body.find('\n', at);
    // A last line without a line feed runs to the end of the body.
    const std::size_t next = lf == std::string_view::npos ? body.size() : lf + 1;
    const std::string_view line = body.substr(at, next - at);
    if (IsBlankLine(line)) {
      // Leading or repeated blank lines find the group empty and add nothing. The clear below is
      // needed because a moved-from string has no specified content.
      if (!group.empty()) groups.push_back(std::move(group));
      group.clear();
    } else {
      group.append(line);
      // With this, a finished group ends in a line feed whatever the body did.
      if (line.back() != '\n') group += '\n';
    }
    at = next;
  }
  if (!group.empty()) groups.push_back(std::move(group));
  return groups;
}

std::string GroupLines(const std::string& group) {
  // The group already ends its last line, so the extra line feed makes the empty line that closes
  // a header block.
  const std::string block = group + "\n";
  ObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(block.data(), block.size()));
  ObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  ObjectPtr<GMimeObject> fields(g_mime_parser_construct_part(parser.get(), ReadingOptions()));
  if (fields == nullptr) return group;
  GMimeHeaderList* headers = g_mime_object_get_header_list(fields.get());
  std::string lines;
  const int count = headers == nullptr ? 0 : g_mime_header_list_get_count(headers);
  for (int i = 0; i < count; ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
    const char* name = g_mime_header_get_name(header);
    // The raw value still has its folds and its bytes as sent. Collapsing the blanks puts it on
    // one line, and 8-bit bytes are left for DeliveryStatusText to judge.
    const char* raw = g_mime_header_get_raw_value(header);
    lines += std::string(name != nullptr ? name : "") + ": " +
             BlanksCollapsed(raw != nullptr ? raw : "");
    lines += '\n';
  }
  return lines.empty() ? group : lines;
}

}  // namespace

std::string DeliveryStatusText(std::string_view body) {
  std::string text;
  for (const std::string& group : Groups(body)) {
    if (!text.empty()) text += '\n';
    text += GroupLines(group);
  }
  // Decided once for all groups: a single invalid byte makes the whole text read as Windows-1252.
  return IsValidUtf8(text) ? text : Utf8FromWindows1252(text);
}

}  // namespace zeb::mail
