// zebshow and zebextract as separate processes on real messages from real
// mail programs, judged by Python's email package through the mail library's
// oracle (mail/testdata/oracle.py): every msg_*.txt of Python's test_email
// data and the messages Python's email package writes for the library's
// tests. What the oracle reads is what the programs print and save: the view
// is zebshow's output, the quote is what zebshow --reply quotes, the list is
// zebextract --list, and each file is the one zebextract saved under the
// name it printed. So every attachment Python finds is saved byte for byte
// by zebextract under its decoded name.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::testing {
namespace {

const std::string kPython = "/usr/bin/python3";

std::string Testdata(const std::string& name) {
  return std::string(ZEB_MAIL_TESTDATA) + "/" + name;
}

std::string TestEmailData() {
  const CommandResult found =
      RunCommand(kPython, {"-c",
                           "import os, test.test_email as t; "
                           "print(os.path.join(os.path.dirname(t.__file__), 'data'), end='')"});
  EXPECT_EQ(found.exitCode, 0) << "the system Python's test data is missing (scripts/setup.sh): "
                               << found.err;
  return found.out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream cut(line);
  for (std::string field; std::getline(cut, field, '\t');) fields.push_back(field);
  return fields;
}

// The quoted text of zebshow --reply: what follows its To, Subject and empty
// lines.
std::string QuoteOf(const std::string& reply) {
  const std::size_t start = reply.find("\n\n");
  return start == std::string::npos ? std::string() : reply.substr(start + 2);
}

// What the programs make of the message, laid out for the oracle; false
// when a program failed.
bool WriteTheirs(const std::string& message, const std::string& dir) {
  MakeDirs(dir + "/files");
  MakeDirs(dir + "/saved");
  const CommandResult view = RunCommand(ZEB_SHOW_PROGRAM, {message});
  const CommandResult reply = RunCommand(ZEB_SHOW_PROGRAM, {"--reply", message});
  const CommandResult list = RunCommand(ZEB_EXTRACT_PROGRAM, {"--list", message});
  EXPECT_EQ(view.exitCode, 0) << message << ": " << view.err;
  EXPECT_EQ(reply.exitCode, 0) << message << ": " << reply.err;
  WriteText(dir + "/view.txt", view.out);
  WriteText(dir + "/quote.txt", QuoteOf(reply.out));
  std::string rows;
  std::istringstream listed(list.out);
  for (std::string line; std::getline(listed, line);) {
    const std::vector<std::string> f = Fields(line);  // number, name, type, bytes, sha256
    if (f.size() != 5) return false;
    rows += f[0] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3] + "\n";
  }
  WriteText(dir + "/attachments.tsv", rows);
  if (rows.empty()) return list.exitCode == 1;  // "no attached file"

  const CommandResult saved = RunCommand(ZEB_EXTRACT_PROGRAM, {message, dir + "/saved"});
  EXPECT_EQ(saved.exitCode, 0) << message << ": " << saved.err;
  std::istringstream lines(saved.out);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = Fields(line);  // name, size, sha256
    if (f.empty()) return false;
    std::filesystem::copy_file(dir + "/saved/" + f[0], dir + "/files/" + std::to_string(++number));
  }
  return true;
}

void ExpectPythonAgrees(const std::vector<std::string>& messages, const TempDir& temp) {
  ASSERT_FALSE(messages.empty());
  int row = 0;
  for (const std::string& message : messages) {
    const std::string theirs = temp / ("theirs-" + std::to_string(row++));
    ASSERT_TRUE(WriteTheirs(message, theirs)) << message;
    std::vector<std::string> arguments{Testdata("oracle.py"), message, theirs};
    // Its text holds lines like the boundaries of multiparts already closed,
    // which Python's parser takes for boundaries and RFC 2046 does not.
    if (message.ends_with("/msg_38.txt")) arguments.push_back("stale-boundaries");
    const CommandResult judged = RunCommand(kPython, arguments);
    EXPECT_EQ(judged.exitCode, 0) << message << ": " << judged.err;
    EXPECT_EQ(judged.out, "") << "message " << message << "\n" << ReadText(theirs + "/view.txt");
  }
}

std::vector<std::string> Matching(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> paths;
  for (const std::string& name : FilesIn(dir)) {
    if (name.starts_with(prefix)) paths.push_back(dir + "/" + name);
  }
  return paths;
}

TEST(ToolsOnRealMessages, PythonsTestDataShownAndSavedAsPythonReadsIt) {
  TempDir temp;
  const std::vector<std::string> messages = Matching(TestEmailData(), "msg_");
  EXPECT_GE(messages.size(), 40u);
  ExpectPythonAgrees(messages, temp);
}

TEST(ToolsOnRealMessages, MessagesPythonWritesShownAndSavedAsPythonReadsThem) {
  TempDir temp;
  const std::string made = temp / "made";
  MakeDirs(made);
  const CommandResult result =
      RunCommand(kPython, {Testdata("make_messages.py"), made, TestEmailData()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ExpectPythonAgrees(Matching(made, "py_"), temp);
}

}  // namespace
}  // namespace zeb::testing
