// A leaf part's content; see part_content.h.
#include "mail/part_content.h"

#include <string_view>

#include "mail/gmime_library.h"

namespace zeb::mail {
namespace {

std::string BytesOf(GMimeStream* memory) {
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
  return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string DecodedContent(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  ObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, memory.get());
  return BytesOf(memory.get());
}

std::uint64_t DecodedSize(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return 0;
  ObjectPtr<GMimeStream> counter(g_mime_stream_null_new());
  g_mime_data_wrapper_write_to_stream(content, counter.get());
  return GMIME_STREAM_NULL(counter.get())->written;
}

bool WriteDecodedContent(GMimePart* part, int fd) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return true;
  ObjectPtr<GMimeStream> file(g_mime_stream_fs_new(fd));
  g_mime_stream_fs_set_owner(GMIME_STREAM_FS(file.get()), FALSE);
  // Written straight through (a file stream of GMime has no buffer); its
  // flush would fsync, which a pipe or /dev/null refuses.
  return g_mime_data_wrapper_write_to_stream(content, file.get()) >= 0;
}

std::string RawContent(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  GMimeStream* stream = g_mime_data_wrapper_get_stream(content);
  if (stream == nullptr) return {};
  ObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  g_mime_stream_reset(stream);
  g_mime_stream_write_to_stream(stream, memory.get());
  g_mime_stream_reset(stream);
  return BytesOf(memory.get());
}

std::optional<std::string> UnknownTransferEncoding(GMimePart* part) {
  const char* named = g_mime_object_get_header(GMIME_OBJECT(part), "Content-Transfer-Encoding");
  if (named == nullptr) return std::nullopt;
  const std::string value(Trimmed(named));
  if (value.empty()) return std::nullopt;
  if (g_mime_content_encoding_from_string(value.c_str()) != GMIME_CONTENT_ENCODING_DEFAULT) {
    return std::nullopt;
  }
  return value;
}

}  // namespace zeb::mail
