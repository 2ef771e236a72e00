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

// Base64 whose last group lacks its padding ("XXX" for "XXX="), as a
// message cut short or a careless encoder leaves it: GMime's decoder drops
// such a group, every other reader decodes it. A content wrapper with the
// padding put in; nothing when the content needs none.
ObjectPtr<GMimeDataWrapper> PaddedBase64(GMimeDataWrapper* content) {
  if (g_mime_data_wrapper_get_encoding(content) != GMIME_CONTENT_ENCODING_BASE64) return nullptr;
  GMimeStream* stream = g_mime_data_wrapper_get_stream(content);
  if (stream == nullptr) return nullptr;
  ObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  g_mime_stream_reset(stream);
  g_mime_stream_write_to_stream(stream, memory.get());
  g_mime_stream_reset(stream);
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
  std::size_t letters = 0;
  for (guint i = 0; i < array->len && array->data[i] != '='; ++i) {
    const unsigned char c = array->data[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
        c == '/') {
      ++letters;
    }
  }
  if (letters % 4 < 2) return nullptr;
  const char* padding = letters % 4 == 2 ? "==" : "=";
  g_mime_stream_seek(memory.get(), 0, GMIME_STREAM_SEEK_END);
  g_mime_stream_write_string(memory.get(), padding);
  g_mime_stream_reset(memory.get());
  return ObjectPtr<GMimeDataWrapper>(
      g_mime_data_wrapper_new_with_stream(memory.get(), GMIME_CONTENT_ENCODING_BASE64));
}

ssize_t WriteContent(GMimePart* part, GMimeStream* out) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return 0;
  if (ObjectPtr<GMimeDataWrapper> padded = PaddedBase64(content)) {
    return g_mime_data_wrapper_write_to_stream(padded.get(), out);
  }
  return g_mime_data_wrapper_write_to_stream(content, out);
}

}  // namespace

std::string DecodedContent(GMimePart* part) {
  ObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  WriteContent(part, memory.get());
  return BytesOf(memory.get());
}

std::uint64_t DecodedSize(GMimePart* part) {
  ObjectPtr<GMimeStream> counter(g_mime_stream_null_new());
  WriteContent(part, counter.get());
  return GMIME_STREAM_NULL(counter.get())->written;
}

bool WriteDecodedContent(GMimePart* part, int fd) {
  ObjectPtr<GMimeStream> file(g_mime_stream_fs_new(fd));
  g_mime_stream_fs_set_owner(GMIME_STREAM_FS(file.get()), FALSE);
  // Written straight through (a file stream of GMime has no buffer); its
  // flush would fsync, which a pipe or /dev/null refuses.
  return WriteContent(part, file.get()) >= 0;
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
