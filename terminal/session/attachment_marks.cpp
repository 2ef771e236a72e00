// The attachment marks of the mail list; see attachment_marks.h.
#include "terminal/session/attachment_marks.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "mail/mail_message.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/folder_record.h"
#include "terminal/session/local_store.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {
namespace {

// Remembers, folder by folder, which stored messages carry attachments, so that a message need not
// be opened each time the list loads. Load lists the messages on disk and reads the side file
// against that list; Carries answers from the two and opens a message only when it is on disk but
// not yet noted; Save writes the result back if anything changed. NoteStoredMessage works without
// such an object: it appends one line to the side file, which the next Load reads.
constexpr std::string_view kMessageSuffix = ".001";

// Built from the session at each call, so Load and Save must run with the same folder selected to
// mean the same file.
std::string SideFilePath() {
  const TerminalSession& s = Session();
  return FormatString("%s\\%s.att", s.localDir, s.folderName);
}

// ReadLine accepts exactly this form, less the newline; change both together.
std::string Line(std::string_view baseName, bool carries) {
  return std::string(baseName) + (carries ? " 1\n" : " 0\n");
}

// The base names of the messages in the message directory, by one listing.
std::unordered_set<std::string> MessagesOnDisk() {
  std::unordered_set<std::string> names;
  std::error_code error;
  const std::filesystem::path directory(
      NativePath(FormatString("%s\\uucpmail", Session().localDir)));
  // The error code keeps a missing directory from throwing; the set is then empty. An error midway
  // ends the listing with the names found so far.
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Strictly longer, so that a file named just ".001" does not yield an empty base name.
    if (name.size() > kMessageSuffix.size() && name.ends_with(kMessageSuffix)) {
      names.insert(name.substr(0, name.size() - kMessageSuffix.size()));
    }
  }
  return names;
}

// A file that cannot be opened or read gives an empty string, which Load takes as nothing noted
// yet.
std::string ReadWhole(const std::string& path) {
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  if (file == kNoFile) return {};
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(FileLength(file), 0)), '\0');
  const std::int32_t n = ReadFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  CloseFile(file);
  // Cuts the buffer to the bytes really read, so no padding zeros reach the line parser.
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

// "BASENAME 1" or "BASENAME 0": the name and what it carries.
std::optional<std::pair<std::string, bool>> ReadLine(std::string_view line) {
  // The order of the tests matters: the size check proves that exactly one character follows the
  // blank before it is looked at. "AB 1" has its blank at 2 and size 4.
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0 || blank > proto::kBaseNameSize ||
      line.size() != blank + 2 || (line[blank + 1] != '0' && line[blank + 1] != '1')) {
    return std::nullopt;
  }
  const std::string_view name = line.substr(0, blank);
  if (!IsPlainFileName(name)) return std::nullopt;
  return std::pair{std::string(name), line[blank + 1] == '1'};
}

// Whether the stored message carries attachments, by the mail library; a
// message that does not read carries none.
bool LooksCarrying(std::string_view messageName) {
  const std::optional<mail::Message> message =
      mail::Message::FromFile(NativePath(MessagePathOf(messageName)));
  return message && !message->reading().attachments.empty();
}

}  // namespace

AttachmentMarks AttachmentMarks::Load() {
  AttachmentMarks marks;
  marks.onDisk_ = MessagesOnDisk();
  const std::string text = ReadWhole(SideFilePath());
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the end of the text; at then passes the size and the
    // loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    // A line that does not parse is skipped without asking for a rewrite, so it stays in the file
    // until something else causes one.
    if (const auto line = ReadLine(std::string_view(text).substr(at, end - at))) {
      // A name not on disk never enters known_, which is how Save drops it. For a repeated name
      // the later line wins: "AB 0" then "AB 1" leaves true.
      if (!marks.onDisk_.contains(line->first)) {
        marks.rewrite_ = true;  // the message has gone
      } else if (!marks.known_.insert_or_assign(line->first, line->second).second) {
        marks.rewrite_ = true;  // noted twice
      }
    }
    at = end + 1;
  }
  return marks;
}

bool AttachmentMarks::Carries(const std::string& baseName) {
  if (onDisk_.empty() || !onDisk_.contains(baseName)) return false;
  if (const auto it = known_.find(baseName); it != known_.end()) return it->second;
  const bool carries = LooksCarrying(baseName + std::string(kMessageSuffix));
  // A false answer is kept too, so a message that does not read is not opened again at every load.
  known_.emplace(baseName, carries);
  rewrite_ = true;
  return carries;
}

void AttachmentMarks::Save() {
  if (!rewrite_) return;
  std::string text;
  for (const auto& [name, carries] : known_) text += Line(name, carries);
  const std::string path = SideFilePath();
  const std::string temporary = path + ".new";
  FileHandle file = CreateFile(temporary.c_str());
  // rewrite_ stays set here, so a later Save on this object tries again.
  if (file == kNoFile) return;
  const bool written = WriteFile(file, text.data(), static_cast<std::uint32_t>(text.size())) >= 0;
  CloseFile(file);
  // The old side file is replaced only after a write that reported no error; otherwise the
  // temporary file goes and the old one stays.
  if (!written || !RenameFile(temporary.c_str(), path.c_str())) RemoveFile(temporary.c_str());
  rewrite_ = false;
}

bool NoteStoredMessage(std::string_view messageName) {
  if (!messageName.ends_with(kMessageSuffix)) return false;
  const bool carries = LooksCarrying(messageName);
  FileHandle file = OpenOrCreateFile(SideFilePath().c_str());
  // The side file is only a cache, so the caller still gets the answer when it cannot be opened.
  if (file == kNoFile) return carries;
  std::string line =
      Line(messageName.substr(0, messageName.size() - kMessageSuffix.size()), carries);
  // A line a crash left torn is ended first, so that it cannot join this one.
  char last = '\n';
  const std::int64_t length = FileLength(file);
  // last starts as a newline, so an empty file gets no blank line. If the file ends in a torn
  // "AB", the new line becomes "\nCD 1\n" and ReadLine later ignores "AB" alone.
  if (length > 0 && SeekFile(file, length - 1, SeekFrom::Start) >= 0) ReadFile(file, &last, 1);
  if (last != '\n') line.insert(0, "\n");
  // Writing must start at the end, or it would overwrite earlier lines.
  if (SeekFile(file, 0, SeekFrom::End) >= 0) {
    WriteFile(file, line.data(), static_cast<std::uint32_t>(line.size()));
  }
  CloseFile(file);
  return carries;
}

std::string MarkedEntry(std::string entry, bool carries) {
  // The empty test also guards substr(1), which throws on an empty string.
  if (!carries || entry.empty()) return entry;
  const std::string summary = entry.substr(1);
  // A summary that brings its own blank gets no second one; without one, "NAnn" becomes "N @ Ann".
  return entry.substr(0, 1) + " " + kAttachmentMark + (summary.starts_with(' ') ? "" : " ") +
         summary;
}

}  // namespace zeb::terminal
