// A message read for a person; see message_reading.h.
#include "mail/message_reading.h"

#include <set>

#include "mail/attachment_files.h"
#include "mail/charset_text.h"
#include "mail/delivery_status.h"
#include "mail/file_types.h"
#include "mail/gmime_library.h"
#include "mail/header_text.h"
#include "mail/html_text.h"
#include "mail/part_content.h"
#include "mail/reading_headers.h"
#include "mail/uuencoded_blocks.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

constexpr char kForwardedLine[] = "---------- Forwarded message ----------";
constexpr char kReportLine[] = "---------- Delivery report ----------";

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

std::string TypeOf(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (type == nullptr) return "application/octet-stream";
  GText text(g_mime_content_type_get_mime_type(type));
  return text == nullptr ? "application/octet-stream" : Lowered(text.get());
}

bool IsType(GMimeObject* object, const char* media, const char* subtype) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return type != nullptr && g_mime_content_type_is_type(type, media, subtype);
}

bool IsAttachmentDisposition(GMimeObject* object) {
  GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
  return disposition != nullptr && g_mime_content_disposition_is_attachment(disposition);
}

// A Content-Type without its subtype ("text"): RFC 2045 reads a type it
// cannot parse as text/plain.
bool HasBrokenType(GMimeObject* object) {
  const char* type = g_mime_object_get_header(object, "Content-Type");
  if (type == nullptr) return false;
  const std::string_view value(type);
  return value.substr(0, value.find(';')).find('/') == std::string_view::npos;
}

// "plain" or "html" for a text part meant to be read in place; empty else.
std::string InlineTextKind(GMimeObject* object) {
  if (!GMIME_IS_PART(object) || IsAttachmentDisposition(object)) return {};
  if (IsType(object, "text", "plain") || HasBrokenType(object)) return "plain";
  if (IsType(object, "text", "html")) return "html";
  return {};
}

bool HasMime(GMimeObject* message) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(message);
  return headers != nullptr && (g_mime_header_list_contains(headers, "MIME-Version") ||
                                g_mime_header_list_contains(headers, "Content-Type"));
}

// LF line ends: CR LF and a lone CR both become LF.
std::string LfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Without the controls a terminal acts on: C0 but tab and line feed, DEL, C1.
std::string WithoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    const std::size_t length = DecodeUtf8At(text, at, &code);
    const bool control =
        (code < 0x20 && code != '\t' && code != '\n') || (code >= 0x7F && code <= 0x9F);
    if (!control) out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

// A header value on one line: controls gone, line breaks and tabs blanks.
std::string OneLine(std::string_view value) {
  std::string line = WithoutControls(value);
  for (char& c : line) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return line;
}

// The text ending in one LF, without empty lines at its start or end.
std::string EndedText(std::string text) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') start = at + 1;
    if (text[at] != '\n' && text[at] != ' ' && text[at] != '\t') break;
  }
  text.erase(0, start);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
    text.pop_back();
  }
  if (!text.empty()) text += '\n';
  return text;
}

// Adds a block to a text, an empty line between them.
void AppendBlock(std::string& text, const std::string& block) {
  const std::string ended = EndedText(block);
  if (ended.empty()) return;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
    text.pop_back();
  }
  if (!text.empty()) text += "\n\n";
  text += ended;
}

std::string Parameter(GMimeObject* object, const char* disposition, const char* type) {
  const char* value = g_mime_object_get_content_disposition_parameter(object, disposition);
  if (value == nullptr || *value == '\0')
    value = g_mime_object_get_content_type_parameter(object, type);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsDeliveryStatus(GMimeObject* object) {
  return GMIME_IS_PART(object) && IsType(object, "message", "delivery-status");
}

// A report of delivery status, whatever its report-type parameter says.
bool HoldsDeliveryStatus(GMimeMultipart* multipart) {
  const int count = g_mime_multipart_get_count(multipart);
  for (int i = 1; i < count; ++i) {
    if (IsDeliveryStatus(g_mime_multipart_get_part(multipart, i))) return true;
  }
  return false;
}

std::size_t PartsIn(GMimeObject* object) {
  std::size_t count = 0;
  std::vector<GMimeObject*> todo{object};
  while (!todo.empty()) {
    GMimeObject* next = todo.back();
    todo.pop_back();
    ++count;
    if (GMIME_IS_MULTIPART(next)) {
      const int n = g_mime_multipart_get_count(GMIME_MULTIPART(next));
      for (int i = 0; i < n; ++i)
        todo.push_back(g_mime_multipart_get_part(GMIME_MULTIPART(next), i));
    } else if (GMIME_IS_MESSAGE_PART(next)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(next));
      GMimeObject* body = inner == nullptr ? nullptr : g_mime_message_get_mime_part(inner);
      if (body != nullptr) todo.push_back(body);
    }
  }
  return count;
}

class ReadingBuilder {
 public:
  explicit ReadingBuilder(MessageReading& out) : out_(out) {}

  void Read(GMimeMessage* message) {
    GMimeObject* object = GMIME_OBJECT(message);
    out_.reading.headers = ReaderHeaders(object);
    for (HeaderLine& line : out_.reading.headers) line.value = OneLine(line.value);
    ReadReplyHeaders(object, out_.reading);
    for (std::string* value : {&out_.reading.replyTo, &out_.reading.fromName, &out_.reading.subject,
                               &out_.reading.date}) {
      *value = OneLine(*value);
    }
    std::string text = MessageText(message, 0);
    if (skipped_ > 0) {
      AppendBlock(text, "[" + std::to_string(skipped_) + " more parts are not shown]");
    }
    out_.reading.text = WithoutControls(text);
  }

  void ReadPlain(std::string_view bytes) {
    out_.reading.text = WithoutControls(EndedText(PlainText(Utf8FromCharset(bytes, {}).text)));
  }

 private:
  // Counts the object as walked; false (and the parts it holds named in the
  // closing notice) beyond the limits.
  bool Admit(GMimeObject* object, std::size_t depth) {
    if (depth > kMaxDepth || parts_ >= kMaxParts) {
      skipped_ += PartsIn(object);
      return false;
    }
    ++parts_;
    return true;
  }

  std::string MessageText(GMimeMessage* message, std::size_t depth) {
    GMimeObject* body = g_mime_message_get_mime_part(message);
    if (body == nullptr) return {};
    if (!HasMime(GMIME_OBJECT(message)) && GMIME_IS_PART(body)) {
      if (!Admit(body, depth)) return {};
      const std::string bytes = RawContent(GMIME_PART(body));
      return PlainText(Utf8FromCharset(bytes, {}).text);
    }
    return ObjectText(body, depth);
  }

  std::string ObjectText(GMimeObject* object, std::size_t depth) {
    if (!Admit(object, depth)) return {};
    if (GMIME_IS_MULTIPART(object)) return MultipartText(GMIME_MULTIPART(object), depth);
    if (GMIME_IS_MESSAGE_PART(object)) {
      AddMessage(GMIME_MESSAGE_PART(object));
      return ForwardedText(GMIME_MESSAGE_PART(object), depth);
    }
    if (!GMIME_IS_PART(object)) return {};
    const std::string kind = InlineTextKind(object);
    if (kind.empty()) {
      AddPart(GMIME_PART(object));
      return {};
    }
    return LeafText(GMIME_PART(object), kind == "html");
  }

  std::string MultipartText(GMimeMultipart* multipart, std::size_t depth) {
    GMimeObject* object = GMIME_OBJECT(multipart);
    if (g_mime_multipart_get_count(multipart) == 0) return EmptyMultipartText(multipart);
    if (IsType(object, "multipart", "alternative")) return AlternativeText(multipart, depth);
    if (IsType(object, "multipart", "related")) return RelatedText(multipart, depth);
    if (IsType(object, "multipart", "report") && HoldsDeliveryStatus(multipart)) {
      return ReportText(multipart, depth);
    }
    std::string text;
    if (IsType(object, "multipart", "encrypted")) {
      text = "[An encrypted part: it cannot be shown here; its parts are attached]\n";
    }
    AppendBlock(text, MixedText(multipart, depth));
    return text;
  }

  std::string MixedText(GMimeMultipart* multipart, std::size_t depth) {
    std::string text;
    std::set<std::string> seen;
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      GMimeObject* part = g_mime_multipart_get_part(multipart, i);
      const std::string kind = InlineTextKind(part);
      const bool again = !kind.empty() && !seen.insert(kind).second;
      const std::size_t walked = parts_;
      AppendBlock(text, ObjectText(part, depth + 1));
      if (again && parts_ > walked) AddPart(GMIME_PART(part));
    }
    return text;
  }

  std::string AlternativeText(GMimeMultipart* multipart, std::size_t depth) {
    const int count = g_mime_multipart_get_count(multipart);
    GMimeObject* plain = nullptr;
    GMimeObject* html = nullptr;
    GMimeObject* last = nullptr;
    for (int i = 0; i < count; ++i) {
      GMimeObject* part = g_mime_multipart_get_part(multipart, i);
      const std::string kind = InlineTextKind(part);
      if (kind == "plain" && plain == nullptr) plain = part;
      if (kind == "html" && html == nullptr) html = part;
      if (!kind.empty() || GMIME_IS_MULTIPART(part) || GMIME_IS_MESSAGE_PART(part)) last = part;
    }
    GMimeObject* shown = plain != nullptr ? plain : html != nullptr ? html : last;
    if (shown != nullptr) return ObjectText(shown, depth + 1);
    for (int i = 0; i < count; ++i) Offer(g_mime_multipart_get_part(multipart, i), depth + 1);
    return "[None of the alternatives of this part can be shown here; they are attached]\n";
  }

  std::string RelatedText(GMimeMultipart* multipart, std::size_t depth) {
    const int count = g_mime_multipart_get_count(multipart);
    GMimeObject* root = g_mime_multipart_get_part(multipart, 0);
    const char* start = g_mime_object_get_content_type_parameter(GMIME_OBJECT(multipart), "start");
    if (start != nullptr) {
      std::string wanted(start);
      if (wanted.size() >= 2 && wanted.front() == '<' && wanted.back() == '>') {
        wanted = wanted.substr(1, wanted.size() - 2);
      }
      for (int i = 0; i < count; ++i) {
        GMimeObject* part = g_mime_multipart_get_part(multipart, i);
        const char* id = g_mime_object_get_content_id(part);
        if (id != nullptr && wanted == id) root = part;
      }
    }
    std::string text = ObjectText(root, depth + 1);
    for (int i = 0; i < count; ++i) {
      GMimeObject* part = g_mime_multipart_get_part(multipart, i);
      if (part != root) Offer(part, depth + 1);
    }
    return text;
  }

  std::string ReportText(GMimeMultipart* multipart, std::size_t depth) {
    const int count = g_mime_multipart_get_count(multipart);
    std::string text = ObjectText(g_mime_multipart_get_part(multipart, 0), depth + 1);
    for (int i = 1; i < count; ++i) {
      GMimeObject* part = g_mime_multipart_get_part(multipart, i);
      if (IsDeliveryStatus(part)) {
        if (!Admit(part, depth + 1)) continue;
        const std::string status = DeliveryStatusText(DecodedContent(GMIME_PART(part)));
        AppendBlock(text, std::string(kReportLine) + "\n" + status);
        AddPart(GMIME_PART(part));
      } else {
        Offer(part, depth + 1);
      }
    }
    return text;
  }

  std::string EmptyMultipartText(GMimeMultipart* multipart) {
    const char* prologue = g_mime_multipart_get_prologue(multipart);
    const char* epilogue = g_mime_multipart_get_epilogue(multipart);
    std::string bytes = prologue != nullptr ? prologue : "";
    if (epilogue != nullptr) bytes += epilogue;
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return {};
    return "[A multipart part whose parts cannot be found: it is shown as it stands]\n" +
           LfLines(Utf8FromCharset(bytes, {}).text);
  }

  std::string ForwardedText(GMimeMessagePart* part, std::size_t depth) {
    GMimeMessage* message = g_mime_message_part_get_message(part);
    std::string text = std::string(kForwardedLine) + "\n";
    if (message == nullptr) return text;
    for (const HeaderLine& line : ReaderHeaders(GMIME_OBJECT(message))) {
      text += line.name + ": " + OneLine(line.value) + "\n";
    }
    text += "\n";
    text += EndedText(MessageText(message, depth + 1));
    return text;
  }

  std::string LeafText(GMimePart* part, bool html) {
    std::string notices;
    std::string bytes;
    if (const auto unknown = UnknownTransferEncoding(part)) {
      notices = "[Unknown transfer encoding " + SafeNotice(*unknown) +
                ": the part is shown as it stands]\n";
      bytes = RawContent(part);
    } else {
      bytes = DecodedContent(part);
    }
    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    const CharsetText converted = Utf8FromCharset(bytes, charset != nullptr ? charset : "");
    if (!converted.notice.empty()) notices += converted.notice + "\n";
    const std::string text = LfLines(converted.text);
    return notices + (html ? HtmlToText(text) : PlainText(text));
  }

  // A plain text with its uuencoded blocks taken out as attachments.
  std::string PlainText(const std::string& text) {
    const std::vector<UuencodedBlock> blocks = FindUuencodedBlocks(text);
    if (blocks.empty()) return LfLines(text);
    std::string out;
    std::size_t at = 0;
    for (const UuencodedBlock& block : blocks) {
      out.append(text, at, block.begin - at);
      const Attachment& added = AddUuencoded(block);
      out +=
          "[uuencoded file " + added.name + ": attachment " + std::to_string(added.number) + "]\n";
      at = block.end;
    }
    out.append(text, at, std::string::npos);
    return LfLines(out);
  }

  static std::string SafeNotice(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 40)) {
      if (c > ' ' && c < 127) out += c;
    }
    return out;
  }

  // Offers an object that is not shown: a part, a message, or a
  // multipart's parts.
  void Offer(GMimeObject* object, std::size_t depth) {
    if (!Admit(object, depth)) return;
    if (GMIME_IS_MULTIPART(object)) {
      const int count = g_mime_multipart_get_count(GMIME_MULTIPART(object));
      for (int i = 0; i < count; ++i)
        Offer(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), depth + 1);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
      AddMessage(GMIME_MESSAGE_PART(object));
    } else if (GMIME_IS_PART(object)) {
      AddPart(GMIME_PART(object));
    }
  }

  const Attachment& Add(std::string name, std::string type, std::uint64_t size,
                        AttachmentSource source) {
    Attachment attachment;
    attachment.number = static_cast<int>(out_.reading.attachments.size()) + 1;
    attachment.name = name.empty() ? NameByType(attachment.number, type) : std::move(name);
    attachment.type = std::move(type);
    attachment.size = size;
    out_.reading.attachments.push_back(std::move(attachment));
    out_.sources.push_back(std::move(source));
    return out_.reading.attachments.back();
  }

  void AddPart(GMimePart* part) {
    const char* filename = g_mime_part_get_filename(part);
    Add(SafeFileName(filename != nullptr ? filename : ""), TypeOf(GMIME_OBJECT(part)),
        DecodedSize(part), {GMIME_OBJECT(part), {}});
  }

  void AddMessage(GMimeMessagePart* part) {
    GMimeObject* object = GMIME_OBJECT(part);
    std::string name = SafeFileName(Parameter(object, "filename", "name"));
    GMimeMessage* message = g_mime_message_part_get_message(part);
    if (name.empty() && message != nullptr) {
      const std::string subject = DecodedHeaderText(RawHeader(GMIME_OBJECT(message), "Subject"));
      if (!SafeFileName(subject).empty()) name = SafeFileName(subject + ".eml");
    }
    ObjectPtr<GMimeStream> counter(g_mime_stream_null_new());
    WriteMessagePart(part, counter.get());
    Add(std::move(name), TypeOf(object), GMIME_STREAM_NULL(counter.get())->written, {object, {}});
  }

  const Attachment& AddUuencoded(const UuencodedBlock& block) {
    std::string name = SafeFileName(block.name);
    std::string type(TypeOfFileName(name));
    const std::uint64_t size = block.bytes.size();
    return Add(std::move(name), std::move(type), size, {nullptr, block.bytes});
  }

  MessageReading& out_;
  std::size_t parts_ = 0;
  std::size_t skipped_ = 0;
};

}  // namespace

MessageReading ReadMessage(GMimeMessage* message) {
  MessageReading read;
  ReadingBuilder(read).Read(message);
  return read;
}

MessageReading ReadUnparsed(std::string_view bytes) {
  MessageReading read;
  ReadingBuilder(read).ReadPlain(bytes);
  return read;
}

bool WriteMessagePart(GMimeMessagePart* part, GMimeStream* stream) {
  GMimeMessage* message = g_mime_message_part_get_message(part);
  if (message == nullptr) return true;
  return g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, stream) >= 0;
}

}  // namespace zeb::mail
