// A leaf part's content; see part_content.h.
#include "mail/part_content.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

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

// What base64 content decodes to, counted with GMime's own decoder in one
// pass over the encoded bytes, without the copies and filters of a stream:
// the reader lists the size of every attachment it shows. The padding
// PaddedBase64 would put in is fed at the end; whether there is any comes
// from the letters before the first '=', which the decoder's state counts
// (modulo 4) as it goes.
std::uint64_t Base64DecodedSize(GMimeStream* stream) {
  GMimeEncoding decoder;
  g_mime_encoding_init_decode(&decoder, GMIME_CONTENT_ENCODING_BASE64);
  std::vector<char> in(64 * 1024);
  std::vector<char> out(g_mime_encoding_outlen(&decoder, in.size()) + 8);
  std::uint64_t size = 0;
  int lettersBeforePadding = -1;  // modulo 4; -1 until the first '=' is met
  g_mime_stream_reset(stream);
  ssize_t n;
  while ((n = g_mime_stream_read(stream, in.data(), in.size())) > 0) {
    std::size_t from = 0;
    const auto length = static_cast<std::size_t>(n);
    if (lettersBeforePadding < 0) {
      if (const void* pad = std::memchr(in.data(), '=', length)) {
        from = static_cast<std::size_t>(static_cast<const char*>(pad) - in.data());
        size += g_mime_encoding_step(&decoder, in.data(), from, out.data());
        lettersBeforePadding = decoder.state;
      }
    }
    size += g_mime_encoding_step(&decoder, in.data() + from, length - from, out.data());
  }
  g_mime_stream_reset(stream);
  if (lettersBeforePadding < 0) lettersBeforePadding = decoder.state;
  const char* padding = lettersBeforePadding == 2 ? "==" : lettersBeforePadding == 3 ? "=" : "";
  return size + g_mime_encoding_flush(&decoder, padding, std::strlen(padding), out.data());
}

// The size of base64 as every encoder writes it — letters in lines, then at
// most two '=' of padding that complete the last group, then line ends only —
// counted without decoding: 3 bytes a group of 4, less one for each '='.
// Nothing for any other form, which the decoder then counts.
std::optional<std::uint64_t> CanonicalBase64Size(GMimeStream* stream) {
  std::vector<unsigned char> in(64 * 1024);
  std::uint64_t letters = 0;
  std::uint64_t others = 0;  // bytes neither a letter nor a line end, before the padding
  int pads = 0;
  bool afterPadding = false;
  g_mime_stream_reset(stream);
  ssize_t n;
  while ((n = g_mime_stream_read(stream, reinterpret_cast<char*>(in.data()), in.size())) > 0) {
    const auto length = static_cast<std::size_t>(n);
    std::size_t body = length;
    if (!afterPadding) {
      if (const void* pad = std::memchr(in.data(), '=', length)) {
        body = static_cast<std::size_t>(static_cast<const unsigned char*>(pad) - in.data());
        afterPadding = true;
      }
      // No branch and counts of a chunk's width, so that it vectorises.
      std::uint32_t chunkLetters = 0;
      std::uint32_t chunkOthers = 0;
      for (std::size_t i = 0; i < body; ++i) {
        const std::uint8_t c = in[i];
        const std::uint8_t letter =
            (static_cast<std::uint8_t>(c - 'A') < 26) | (static_cast<std::uint8_t>(c - 'a') < 26) |
            (static_cast<std::uint8_t>(c - '0') < 10) | (c == '+') | (c == '/');
        chunkLetters += letter;
        chunkOthers += (letter ^ 1) & (c != '\n') & (c != '\r');
      }
      letters += chunkLetters;
      others += chunkOthers;
    }
    for (std::size_t i = body; i < length; ++i) {
      if (in[i] == '=' && pads < 2) {
        ++pads;
      } else if (in[i] != '\n' && in[i] != '\r') {
        ++others;
      }
    }
  }
  g_mime_stream_reset(stream);
  if (n < 0 || others != 0 || (letters + pads) % 4 != 0 || (pads > 0 && letters % 4 < 2)) {
    return std::nullopt;
  }
  return (letters + pads) / 4 * 3 - pads;
}

}  // namespace

std::string DecodedContent(GMimePart* part) {
  ObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
  WriteContent(part, memory.get());
  return BytesOf(memory.get());
}

std::uint64_t DecodedSize(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return 0;
  GMimeStream* stream = g_mime_data_wrapper_get_stream(content);
  if (stream != nullptr &&
      g_mime_data_wrapper_get_encoding(content) == GMIME_CONTENT_ENCODING_BASE64) {
    const std::optional<std::uint64_t> canonical = CanonicalBase64Size(stream);
    return canonical ? *canonical : Base64DecodedSize(stream);
  }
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
