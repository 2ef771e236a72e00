// The message model; see mail_message.h. GMime's work on the tree (the
// parse, writing a forwarded message out, the release) runs on the large
// stack of large_stack.h, since it follows the message's nesting.
#include "mail/mail_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "mail/gmime_library.h"
#include "mail/large_stack.h"
#include "mail/message_bytes.h"
#include "mail/message_reading.h"
#include "mail/part_content.h"

namespace zeb::mail {
namespace {

std::optional<std::string> FileBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat status;
  if (fstat(fd, &status) == 0 && status.st_size > 0) bytes.reserve(status.st_size);
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return bytes;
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

  void Parse(std::string_view bytes) {
    message.reset();
    stream.reset(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    ObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    message.reset(g_mime_parser_construct_message(parser.get(), ReadingOptions()));
  }

  ~Impl() {
    RunOnLargeStack([this] {
      message.reset();
      stream.reset();
    });
  }
};

std::optional<Message> Message::FromFile(const std::string& path) {
  std::optional<std::string> bytes = FileBytes(path);
  if (!bytes) return std::nullopt;
  return FromBytes(*bytes);
}

Message Message::FromBytes(std::string_view bytes) {
  auto impl = std::make_unique<Impl>();
  RunOnLargeStack([&] {
    std::string fixed;
    if (std::optional<std::string> separated = WithHeaderSeparator(bytes)) {
      fixed = std::move(*separated);
    } else {
      fixed.assign(bytes);
    }
    impl->Parse(fixed);
    for (int pass = 0; pass < kPaddingPasses && impl->message != nullptr; ++pass) {
      std::optional<std::string> unpadded =
          WithoutBoundaryPadding(fixed, Boundaries(impl->message.get()));
      if (!unpadded) break;
      fixed = std::move(*unpadded);
      impl->Parse(fixed);
    }
    impl->read = impl->message != nullptr ? ReadMessage(impl->message.get()) : ReadUnparsed(bytes);
  });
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
  RunOnLargeStack([&] {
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
