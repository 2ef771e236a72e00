// The sizes the reader lists are the sizes saved: an attachment's size, as
// the mail library counts it without decoding, is the number of bytes
// WriteAttachment writes, for base64 as encoders write it and for every
// form a careless or hostile sender might use instead.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "mail/mail_message.h"

namespace zeb::mail {
namespace {

std::string WithAttachment(const std::string& encoding, const std::string& content) {
  return "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
         "--b\nContent-Type: text/plain\n\ntext\n"
         "--b\nContent-Type: application/octet-stream; name=\"x.bin\"\n"
         "Content-Transfer-Encoding: " +
         encoding + "\n\n" + content + "\n--b--\n";
}

std::uint64_t BytesWritten(const Message& message, int number) {
  FILE* file = tmpfile();
  EXPECT_NE(file, nullptr);
  EXPECT_TRUE(message.WriteAttachment(number, fileno(file)));
  const off_t size = lseek(fileno(file), 0, SEEK_END);
  fclose(file);
  return static_cast<std::uint64_t>(size);
}

TEST(PartContent, TheSizeListedIsTheSizeSaved) {
  struct Case {
    const char* what;
    std::string encoding;
    std::string content;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"canonical, no padding", "base64", "QUJD\nREVG", 6},
      {"canonical, one '='", "base64", "QUJDREU=", 5},
      {"canonical, two '='", "base64", "QUJDRA==\n", 4},
      {"CR LF line ends", "base64", "QUJD\r\nREVG\r\n", 6},
      {"padding missing", "base64", "QUJDRA", 4},
      {"blanks inside", "base64", "QU JD RE VG", 6},
      {"padding in the middle", "base64", "QQ==QUJD", 0},
      {"garbage after the padding", "base64", "QUJDRA==!!", 0},
      {"three '='", "base64", "QUJDR===", 0},
      {"a lone letter", "base64", "Q", 0},
      {"empty", "base64", "", 0},
      {"quoted-printable", "quoted-printable", "caf=C3=A9 =\nau lait", 0},
      {"8bit", "8bit", "plain bytes", 0},
  };
  for (const Case& c : cases) {
    const Message message = Message::FromBytes(WithAttachment(c.encoding, c.content));
    const auto& attachments = message.reading().attachments;
    ASSERT_EQ(attachments.size(), 1u) << c.what;
    EXPECT_EQ(attachments[0].size, BytesWritten(message, attachments[0].number)) << c.what;
    if (c.size != 0) {
      EXPECT_EQ(attachments[0].size, c.size) << c.what;
    }
  }
}

}  // namespace
}  // namespace zeb::mail
