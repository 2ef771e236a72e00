// Real messages from real mail programs, read by the library and judged by
// Python's email package run as a separate process (testdata/oracle.py says
// what it checks): every msg_*.txt of Python's test_email data, messages
// Python's email package writes (testdata/make_messages.py), and messages
// of mpack and GNU uuencode. A disagreement prints the message, the oracle's
// findings and our view.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "mail/decoded_view.h"
#include "mail/mail_message.h"
#include "mail/reply_text.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::mail {
namespace {

const std::string kPython = "/usr/bin/python3";

std::string Testdata(const std::string& name) {
  return std::string(ZEB_MAIL_TESTDATA) + "/" + name;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Python's test_email data, found through the system Python.
std::string TestEmailData() {
  const testing::CommandResult found =
      testing::RunCommand(kPython, {"-c",
                                    "import os, test.test_email as t; "
                                    "print(os.path.join(os.path.dirname(t.__file__), 'data'))"});
  EXPECT_EQ(found.exitCode, 0) << "the system Python's test data is missing (scripts/setup.sh): "
                               << found.err;
  return Trimmed(found.out);
}

std::vector<std::string> FilesMatching(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> paths;
  for (const std::string& name : testing::FilesIn(dir)) {
    if (name.starts_with(prefix)) paths.push_back(dir + "/" + name);
  }
  return paths;
}

void Write(const std::string& path, const std::string& text) {
  testing::WriteText(path, text);
}

// What the library makes of the message, laid out for the oracle.
void WriteOurs(const Message& message, const std::string& path, const std::string& dir) {
  testing::MakeDirs(dir + "/files");
  const Reading& reading = message.reading();
  Write(dir + "/view.txt", DecodedViewText(reading, path));
  Write(dir + "/quote.txt", ReplyTo(reading).quoted);
  std::string list;
  for (const Attachment& a : reading.attachments) {
    list += std::to_string(a.number) + "\t" + a.name + "\t" + a.type + "\t" +
            std::to_string(a.size) + "\n";
    const std::string file = dir + "/files/" + std::to_string(a.number);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << file;
    EXPECT_TRUE(message.WriteAttachment(a.number, fd)) << path << " attachment " << a.number;
    close(fd);
  }
  Write(dir + "/attachments.tsv", list);
}

// Messages whose text holds lines like the boundaries of multiparts already
// closed or not yet opened: RFC 2046 (and GMime) reads them as text, Python's
// parser ends a part at each. The boundary lines are not judged for those.
bool HoldsStaleBoundaries(const std::string& path) {
  return path.ends_with("/msg_38.txt");
}

void ExpectPythonAgrees(const std::vector<std::string>& messages, const testing::TempDir& temp) {
  ASSERT_FALSE(messages.empty());
  int row = 0;
  for (const std::string& path : messages) {
    const std::string ours = temp / ("ours-" + std::to_string(row++));
    const std::optional<Message> message = Message::FromFile(path);
    ASSERT_TRUE(message.has_value()) << path;
    WriteOurs(*message, path, ours);
    std::vector<std::string> arguments{Testdata("oracle.py"), path, ours};
    if (HoldsStaleBoundaries(path)) arguments.push_back("stale-boundaries");
    const testing::CommandResult judged = testing::RunCommand(kPython, arguments);
    EXPECT_EQ(judged.exitCode, 0) << path << ": " << judged.err;
    EXPECT_EQ(judged.out, "") << "message " << path << "\n"
                              << DecodedViewText(message->reading(), path);
  }
}

TEST(RealMessages, PythonsTestDataReadsAsPythonReadsIt) {
  testing::TempDir temp;
  const std::vector<std::string> messages = FilesMatching(TestEmailData(), "msg_");
  EXPECT_GE(messages.size(), 40u);
  ExpectPythonAgrees(messages, temp);
}

TEST(RealMessages, MessagesPythonWritesReadAsPythonReadsThem) {
  testing::TempDir temp;
  const std::string made = temp / "made";
  testing::MakeDirs(made);
  const testing::CommandResult result =
      testing::RunCommand(kPython, {Testdata("make_messages.py"), made, TestEmailData()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ExpectPythonAgrees(FilesMatching(made, "py_"), temp);
}

// Runs /usr/bin/<program>, which scripts/setup.sh installs.
std::string RunPeer(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& input = {}) {
  const testing::CommandResult result =
      testing::RunCommand("/usr/bin/" + program, arguments, input, {{"SPLITSIZE", ""}});
  EXPECT_EQ(result.exitCode, 0) << program << ": " << result.err;
  return result.out;
}

TEST(RealMessages, MpackAndUuencodeMessagesReadAsPythonReadsThem) {
  testing::TempDir temp;
  const std::string data = TestEmailData();
  std::vector<std::string> messages;
  for (const std::string name : {"python.png", "python.gif", "python.tiff"}) {
    const std::string message = temp / ("mpack-" + name + ".eml");
    RunPeer("mpack", {"-s", "A picture: " + name, "-o", message, data + "/" + name});
    messages.push_back(message);
  }
  const std::string notes = temp / "notes.txt";
  Write(notes, "Notes for Friday.\nBring chairs.\n");
  messages.push_back(temp / "mpack-notes.eml");
  RunPeer("mpack", {"-s", "The notes", "-o", messages.back(), notes});

  const std::vector<std::uint8_t> png = testing::ReadBytes(data + "/python.png");
  const std::string block =
      RunPeer("uuencode", {"python.png"}, std::string(png.begin(), png.end()));
  messages.push_back(temp / "uuencoded.eml");
  Write(messages.back(),
        "From: ann@example.org\nSubject: The logo\n\nHere it is:\n\n" + block + "\nAnn\n");
  ExpectPythonAgrees(messages, temp);

  // Python does not take uuencoded files out of a plain message: the block
  // is ours to find, and its bytes are uudecode's.
  const std::optional<Message> uuencoded = Message::FromFile(messages.back());
  ASSERT_TRUE(uuencoded.has_value());
  ASSERT_EQ(uuencoded->reading().attachments.size(), 1u);
  EXPECT_EQ(uuencoded->reading().attachments[0].name, "python.png");
  EXPECT_EQ(uuencoded->reading().attachments[0].type, "image/png");
  EXPECT_NE(uuencoded->reading().text.find("[uuencoded file python.png: attachment 1]"),
            std::string::npos);
  const std::string out = temp / "decoded.png";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(uuencoded->WriteAttachment(1, fd));
  close(fd);
  EXPECT_EQ(testing::ReadBytes(out), png);
}

}  // namespace
}  // namespace zeb::mail
