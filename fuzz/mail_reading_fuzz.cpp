// Fuzz target: the mail library's reading of a message of any content (mail
// comes from anywhere on the Internet): the parse, the reading, the decoded
// view, the reply and every attachment written out.
//
// What must hold: the view and the quote are valid UTF-8; every attachment
// has a name that is safe (SafeFileName leaves it as it is) and not empty,
// numbers 1, 2, ... in order, and writes exactly the size it reports; the
// reply's To and Subject stay within their limits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "mail/attachment_files.h"
#include "mail/decoded_view.h"
#include "mail/mail_message.h"
#include "mail/reply_text.h"
#include "platform/text/utf8.h"
#include "tests/support/test_support.h"

namespace zeb::fuzz {
namespace {

// The bytes WriteAttachment gives, counted in a scratch file.
std::uint64_t WrittenSize(const mail::Message& message, int number, int fd) {
  Require(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0, "the scratch file resets");
  Require(message.WriteAttachment(number, fd), "an attachment writes");
  struct stat status;
  Require(fstat(fd, &status) == 0, "the scratch file stats");
  return static_cast<std::uint64_t>(status.st_size);
}

void CheckReading(const mail::Message& message, int scratch) {
  const mail::Reading& reading = message.reading();
  Require(IsValidUtf8(mail::DecodedViewText(reading, "message.001")), "the view is UTF-8");
  const mail::ReplyText reply = mail::ReplyTo(reading);
  Require(IsValidUtf8(reply.quoted), "the quote is UTF-8");
  Require(Utf8Length(reply.to) <= mail::kMaxReplyTo, "the reply's To within its limit");
  Require(Utf8Length(reply.subject) <= mail::kMaxReplySubject,
          "the reply's Subject within its limit");
  int number = 0;
  for (const mail::Attachment& a : reading.attachments) {
    Require(a.number == ++number, "attachments are numbered in order");
    Require(!a.name.empty() && mail::SafeFileName(a.name) == a.name,
            "an attachment's name is safe: " + a.name);
    Require(WrittenSize(message, a.number, scratch) == a.size,
            "an attachment writes the size it reports: " + a.name);
  }
  Require(!message.WriteAttachment(number + 1, scratch), "no attachment past the last");
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  static testing::TempDir* dir = new testing::TempDir;
  static const int scratch =
      open((*dir / "attachment").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  fuzz::Require(scratch >= 0, "a scratch file");
  const mail::Message message =
      mail::Message::FromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::CheckReading(message, scratch);
  // Writing to /dev/null as a reader's tool would.
  static const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (const mail::Attachment& a : message.reading().attachments) {
    fuzz::Require(message.WriteAttachment(a.number, null), "an attachment writes to /dev/null");
  }
  return 0;
}
