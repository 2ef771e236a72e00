// Fuzz target: the reader's view of a message file, its reply, and the
// extraction of attached files, on messages of any content (they come
// from anywhere on the Internet through the server).
//
// The input is the message file. What must hold: both views are lines that
// end in CR LF and stop after the line that passes 50000 characters; the
// reply's To and Subject stay within their fields and its quote within its
// limit; every name an extraction proposes is a safe one (one component,
// no control character, not "." or ".."), every file it writes lies in the
// directory it was given, and what it reports written is what the file
// holds.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/files/files.h"
#include "terminal/ui/attachment_extraction.h"
#include "terminal/ui/message_view.h"
#include "tests/support/test_support.h"

namespace zeb::fuzz {
namespace {

namespace fs = std::filesystem;
using terminal::ExtractedFile;

void CheckLines(const std::string& text, std::size_t limit, const char* what) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    Require(at > 0 && text[at - 1] == '\r', std::string(what) + ": every line ends in CR LF");
  }
  Require(text.size() <= limit + 2 * 512 + 100, std::string(what) + " stops at its limit");
}

void CheckViews(const char* path) {
  for (const bool full : {false, true}) {
    terminal::MessageView view;
    Require(terminal::BuildMessageView(path, full, view), "the message file opens");
    CheckLines(view.text, terminal::kViewLimit, "a view");
  }
  terminal::ReplyText reply;
  Require(terminal::BuildReply(path, reply), "the message file opens for a reply");
  Require(reply.to.size() <= terminal::kMaxReplyFrom, "a reply's To within its field");
  Require(reply.subject.size() <= terminal::kMaxReplySubject + 4, "a reply's Subject in its field");
  CheckLines(reply.quoted, terminal::kQuoteLimit, "a quote");
}

bool IsSafeName(const std::string& name) {
  if (name == "." || name == ".." || name.size() > terminal::kMaxProposedName) return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
  }
  return true;
}

void CheckExtraction(const char* path, const std::string& out) {
  for (const bool mime : {true, false}) {
    fs::remove_all(out);
    testing::MakeDirs(out);
    int n = 0;
    const terminal::OpenTarget open = [&](const std::string& proposed) {
      Require(IsSafeName(proposed), "a proposed name is safe: " + proposed);
      terminal::PartTarget target;
      target.path = out + "/" + std::to_string(n++) + (proposed.empty() ? "" : "-" + proposed);
      target.file = CreateFile(target.path.c_str());
      return target;
    };
    const std::vector<ExtractedFile> files =
        mime ? terminal::ExtractMimeParts(path, open) : terminal::ExtractUuencodedFile(path, open);
    for (const ExtractedFile& file : files) {
      Require(fs::path(file.path).parent_path() == fs::path(out), "a file lies where it was put");
      Require(fs::file_size(file.path) == file.size, "a file holds what was reported");
    }
    Require(NamesIn(out).size() == files.size(), "every file written is reported");
  }
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  static testing::TempDir* dir = new testing::TempDir;
  const std::string message = dir->path() + "/message.001";
  testing::WriteBytes(message, std::vector<std::uint8_t>(data, data + size));
  fuzz::CheckViews(message.c_str());
  fuzz::CheckExtraction(message.c_str(), dir->path() + "/out");
  return 0;
}
