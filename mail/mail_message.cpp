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

}  // namespace

struct Message::Impl {
  ObjectPtr<GMimeStream> stream;
  ObjectPtr<GMimeMessage> message;  // null when GMime found no message in the bytes
  MessageReading read;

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
    GMimeParserOptions* options = ReadingOptions();
    impl->stream.reset(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    ObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(impl->stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    impl->message.reset(g_mime_parser_construct_message(parser.get(), options));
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
