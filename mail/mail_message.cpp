// The message model; see mail_message.h. GMime's work on the tree (the
// parse, writing a forwarded message out, the release) follows the message's
// nesting; for a message that may nest deeply it runs on the large stack of
// large_stack.h.
#include "mail/mail_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "mail/gmime_library.h"
#include "mail/large_stack.h"
#include "mail/message_bytes.h"
#include "mail/message_reading.h"
#include "mail/part_content.h"
#include "platform/text/text.h"

namespace zeb::mail {
namespace {

// The file's bytes in a byte array a memory stream can own, read once.
GByteArray* FileBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  const std::size_t expected =
      fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
  GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(expected + 1));
  for (;;) {
    const std::size_t room = std::max<std::size_t>(expected + 1 - bytes->len, 65536);
    const guint had = bytes->len;
    g_byte_array_set_size(bytes, static_cast<guint>(had + room));
    const ssize_t got = read(fd, bytes->data + had, room);
    g_byte_array_set_size(bytes, static_cast<guint>(had + std::max<ssize_t>(got, 0)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      g_byte_array_unref(bytes);
      return nullptr;
    }
    if (got == 0) break;
  }
  close(fd);
  return bytes;
}

GByteArray* CopiedBytes(std::string_view bytes) {
  GByteArray* array = g_byte_array_sized_new(static_cast<guint>(bytes.size()));
  g_byte_array_append(array, reinterpret_cast<const guint8*>(bytes.data()),
                      static_cast<guint>(bytes.size()));
  return array;
}

std::string_view ViewOf(const GByteArray* bytes) {
  return {reinterpret_cast<const char*>(bytes->data), bytes->len};
}

// GMime's parser, writer and release recurse once for each level a message
// nests, and every level is opened by a Content-Type field naming a
// multipart or a message (a digest's parts are messages by default, but the
// digest itself is named). So a message whose Content-Type fields name them
// fewer than kShallowNesting times in all is worked on the caller's own stack
// (the host's user-interface thread, a program's main thread), and only a
// deeper one takes the large stack's thread, with the cost of starting it.
constexpr std::size_t kShallowNesting = 32;

std::size_t TypesNamed(std::string_view field) {
  std::size_t named = 0;
  for (std::size_t at = 0; at < field.size(); ++at) {
    if ((field[at] | 0x20) != 'm') continue;
    named += EqualsNoCase(field.substr(at, 9), "multipart") ||
                     EqualsNoCase(field.substr(at, 7), "message")
                 ? 1
                 : 0;
  }
  return named;
}

// Where the line that begins at `at` ends (its LF, or the end).
std::size_t LineEnd(std::string_view bytes, std::size_t at) {
  const std::size_t end = bytes.find('\n', at);
  return end == std::string_view::npos ? bytes.size() : end;
}

bool MayNestDeeply(std::string_view bytes) {
  std::size_t named = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = LineEnd(bytes, at);
    if ((bytes[at] | 0x20) == 'c' && EqualsNoCase(bytes.substr(at, 12), "content-type")) {
      while (end + 1 < bytes.size() && (bytes[end + 1] == ' ' || bytes[end + 1] == '\t')) {
        end = LineEnd(bytes, end + 1);
      }
      named += TypesNamed(bytes.substr(at, end - at));
      if (named >= kShallowNesting) return true;
    }
    at = end + 1;
  }
  return false;
}

void RunNested(bool deep, const std::function<void()>& work) {
  if (deep) {
    RunOnLargeStack(work);
  } else {
    work();
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The boundaries of every multipart in the tree.
std::vector<std::string> Boundaries(GMimeMessage* message) {
  std::vector<std::string> boundaries;
  std::vector<GMimeObject*> todo{g_mime_message_get_mime_part(message)};
  while (!todo.empty()) {
    GMimeObject* object = todo.back();
    todo.pop_back();
    if (object == nullptr) continue;
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* multipart = GMIME_MULTIPART(object);
      if (const char* boundary = g_mime_multipart_get_boundary(multipart)) {
        boundaries.push_back(boundary);
      }
      for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
        todo.push_back(g_mime_multipart_get_part(multipart, i));
      }
    } else if (GMIME_IS_MESSAGE_PART(object)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      if (inner != nullptr) todo.push_back(g_mime_message_get_mime_part(inner));
    }
  }
  return boundaries;
}

// Boundary lines with padding hide the multiparts they open: each pass
// takes the padding off the boundaries found so far.
constexpr int kPaddingPasses = 3;

}  // namespace

struct Message::Impl {
  ObjectPtr<GMimeStream> stream;
  ObjectPtr<GMimeMessage> message;  // null when GMime found no message in the bytes
  MessageReading read;
  bool deep = false;  // GMime's work on it takes the large stack

  // Parses the bytes, which the memory stream takes over.
  void Parse(GByteArray* bytes) {
    message.reset();
    stream.reset(g_mime_stream_mem_new_with_byte_array(bytes));
    ObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    message.reset(g_mime_parser_construct_message(parser.get(), ReadingOptions()));
  }

  std::string_view Bytes() const {
    return ViewOf(g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get())));
  }

  // Parses the bytes and reads the message, the bytes mended first where
  // GMime would read them otherwise than the standards say.
  void Read(GByteArray* bytes) {
    deep = MayNestDeeply(ViewOf(bytes));
    RunNested(deep, [&] {
      if (std::optional<std::string> separated = WithHeaderSeparator(ViewOf(bytes))) {
        g_byte_array_unref(bytes);
        bytes = CopiedBytes(*separated);
      }
      Parse(bytes);
      for (int pass = 0; pass < kPaddingPasses && message != nullptr; ++pass) {
        std::optional<std::string> unpadded =
            WithoutBoundaryPadding(Bytes(), Boundaries(message.get()));
        if (!unpadded) break;
        Parse(CopiedBytes(*unpadded));
      }
      read = message != nullptr ? ReadMessage(message.get()) : ReadUnparsed(Bytes());
    });
  }

  ~Impl() {
    RunNested(deep, [this] {
      message.reset();
      stream.reset();
    });
  }
};

std::optional<Message> Message::FromFile(const std::string& path) {
  GByteArray* bytes = FileBytes(path);
  if (bytes == nullptr) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->Read(bytes);
  return Message(std::move(impl));
}

Message Message::FromBytes(std::string_view bytes) {
  auto impl = std::make_unique<Impl>();
  impl->Read(CopiedBytes(bytes));
  return Message(std::move(impl));
}

Message::Message(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Message::Message(Message&&) noexcept = default;
Message& Message::operator=(Message&&) noexcept = default;
Message::~Message() = default;

const Reading& Message::reading() const {
  return impl_->read.reading;
}

bool Message::WriteAttachment(int number, int fd) const {
  const std::vector<AttachmentSource>& sources = impl_->read.sources;
  if (number < 1 || static_cast<std::size_t>(number) > sources.size()) return false;
  const AttachmentSource& source = sources[number - 1];
  if (source.object == nullptr) return WriteAll(fd, source.bytes);
  bool written = false;
  RunNested(impl_->deep, [&] {
    if (GMIME_IS_MESSAGE_PART(source.object)) {
      ObjectPtr<GMimeStream> file(g_mime_stream_fs_new(fd));
      g_mime_stream_fs_set_owner(GMIME_STREAM_FS(file.get()), FALSE);
      written = WriteMessagePart(GMIME_MESSAGE_PART(source.object), file.get());
    } else {
      written = WriteDecodedContent(GMIME_PART(source.object), fd);
    }
  });
  return written;
}

}  // namespace zeb::mail
