// zebshow as a separate process on messages written by Python's email
// package: the decoded view of a message in Cyrillic and Chinese, in
// quoted-printable and base64, with its headers in encoded words; the text a
// reply starts with; the literal and full views; and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::testing {
namespace {

const std::string kRule(42, '=');

// Python's email package writes the message: From and Subject as encoded
// words, the body in the transfer encoding asked for.
constexpr char kMakeMessage[] = R"(
import sys
from email.message import EmailMessage
from email.policy import SMTP
m = EmailMessage()
m['From'] = 'Анна Ли <anna@example.ru>'
m['To'] = 'bob@example.org'
m['Subject'] = 'Привет, 你好'
m['Date'] = 'Mon, 04 Jan 2027 09:00:00 +0300'
m.set_content('Добрый день!\n\n你好，世界。\n', cte=sys.argv[2])
open(sys.argv[1], 'wb').write(m.as_bytes(policy=SMTP))
)";

CommandResult Show(const std::vector<std::string>& arguments) {
  return RunCommand(ZEB_SHOW_PROGRAM, arguments);
}

std::string MadeMessage(const TempDir& dir, const std::string& encoding) {
  const std::string path = dir / ("message-" + encoding);
  const CommandResult made = RunCommand("/usr/bin/python3", {"-c", kMakeMessage, path, encoding});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  return path;
}

TEST(ZebShow, TheDecodedViewShowsEveryScriptWhateverTheTransferEncoding) {
  TempDir dir;
  for (const std::string encoding : {"quoted-printable", "base64", "8bit"}) {
    SCOPED_TRACE(encoding);
    const CommandResult run = Show({MadeMessage(dir, encoding)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kRule +
                           "\nFrom: Анна Ли <anna@example.ru>\nTo: bob@example.org\n"
                           "Subject: Привет, 你好\nDate: Mon, 04 Jan 2027 09:00:00 +0300\n" +
                           kRule + "\n\nДобрый день!\n\n你好，世界。\n");
  }
}

TEST(ZebShow, AReplyQuotesTheDecodedText) {
  TempDir dir;
  const CommandResult run = Show({"--reply", MadeMessage(dir, "base64")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "To: Анна Ли <anna@example.ru>\nSubject: Re: Привет, 你好\n\n"
            "On Mon, 04 Jan 2027 09:00:00 +0300, Анна Ли wrote:\n"
            "> Добрый день!\n>\n> 你好，世界。\n");
}

TEST(ZebShow, TheLiteralAndFullViewsShowTheFileAsItStands) {
  TempDir dir;
  const std::string path = dir / "plain";
  WriteText(path,
            "Received: by x\nFrom: ann@example.org\nSubject: =?utf-8?q?caf=C3=A9?=\n\n"
            "caf=C3=A9\n");
  const CommandResult literal = Show({"--literal", path});
  ASSERT_EQ(literal.exitCode, 0) << literal.err;
  EXPECT_EQ(literal.out, kRule + "\nFrom: ann@example.org\nSubject: =?utf-8?q?caf=C3=A9?=\n" +
                             kRule + "\n\ncaf=C3=A9\n");
  const CommandResult full = Show({"--full", path});
  ASSERT_EQ(full.exitCode, 0) << full.err;
  EXPECT_EQ(full.out, ReadText(path));
}

TEST(ZebShow, ExitStatusSaysWhatHappened) {
  TempDir dir;
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;  // what standard error begins with
  };
  const Case cases[] = {
      {{}, 2, "usage: zebshow "},
      {{"--bogus", "x"}, 2, "usage: zebshow "},
      {{"--reply"}, 2, "usage: zebshow "},
      {{"a", "b"}, 2, "usage: zebshow "},
      {{dir / "missing"}, 1, "zebshow: " + (dir / "missing") + ": No such file or directory\n"},
      {{"--reply", dir / "missing"}, 1, "zebshow: "},
      {{"--full", dir / "missing"}, 1, "zebshow: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments[0]);
    const CommandResult run = Show(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace zeb::testing
