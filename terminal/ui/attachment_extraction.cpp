// Attachment extraction from a message file; see attachment_extraction.h.
//
// One pass over the message's lines, as the reader reads them (at most 511
// characters a read), with the state of the part being looked at. The
// bytes of each content line are decoded into an array that holds all one
// line can give, and written at once. Header names and the "begin" and
// "end" marks are compared with ASCII case ignored (HeaderIs); every other
// search looks anywhere in the line and respects case.
#include "terminal/ui/attachment_extraction.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>

#include "platform/text/text.h"
#include "terminal/ui/attachment_decoders.h"
#include "terminal/ui/message_view.h"

namespace zeb::terminal {
namespace {

constexpr std::string_view kBlanks = " \t";

bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}
bool IsEmptyLine(std::string_view line) {
  return line == "\n";
}
bool IsContinuation(std::string_view line) {
  return !line.empty() && kBlanks.find(line[0]) != std::string_view::npos;
}
bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line;
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The message file, one read of a line at a time.
class MessageLines {
 public:
  bool Open(const char* path) { return reader_.Open(path); }
  // The next line as read (its LF included when it has one); none at the end.
  std::optional<std::string_view> Next() {
    const std::size_t n = reader_.ReadLine(buffer_, sizeof buffer_);
    if (n == 0) return std::nullopt;
    return std::string_view(buffer_, n);
  }

 private:
  TextReader reader_;
  char buffer_[TextReader::kMaxLineRead + 1];
};

// The part being written: opened through the target, recorded in the list
// of files, closed at the part's end (or at the end of the extraction).
class PartWriter {
 public:
  PartWriter(const OpenTarget& open, std::vector<ExtractedFile>& files)
      : open_(open), files_(files) {}
  ~PartWriter() { Close(); }
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  // False when the caller cancelled or the file could not be created.
  bool Open(std::string_view proposedName) {
    Close();
    PartTarget target = open_(SafeProposedName(proposedName));
    if (target.file == kNoFile) return false;
    file_ = target.file;
    files_.push_back({.path = std::move(target.path)});
    return true;
  }
  // False when the write failed; the file is closed then.
  bool Write(std::span<const std::uint8_t> bytes) {
    if (file_ == kNoFile || bytes.empty()) return true;
    if (WriteFile(file_, bytes.data(), static_cast<std::uint32_t>(bytes.size())) < 0) {
      files_.back().complete = false;
      Close();
      return false;
    }
    files_.back().size += bytes.size();
    return true;
  }
  void Close() { CloseFile(file_); }

 private:
  const OpenTarget& open_;
  std::vector<ExtractedFile>& files_;
  FileHandle file_ = kNoFile;
};

bool WriteUuLine(std::string_view line, PartWriter& out) {
  std::array<std::uint8_t, kDecodedLineMax> bytes;
  return out.Write(std::span(bytes).first(UudecodeLine(line, bytes)));
}

bool WriteBase64Line(std::string_view line, PartWriter& out) {
  std::array<std::uint8_t, kDecodedLineMax> bytes;
  return out.Write(std::span(bytes).first(Base64DecodeLine(WithoutLineEnd(line), bytes)));
}

// ---- MIME parts ---------------------------------------------------------------------

struct MimeState {
  bool boundaryKnown = false;
  std::string boundary;  // in force until another "boundary=" line replaces it
  bool typeFound = false;
  bool nameGiven = false;  // a "name=" gave the name text
  std::string nameText;    // the rest of its line after "name="
  bool encodingFound = false;
  bool isUu = false;
  bool inContent = false;
  bool uuBegun = false;

  // Every flag back to 0; the boundary text stays.
  void EndPart() { *this = MimeState{.boundary = std::move(boundary)}; }
};

// The text after "boundary=" less its first character and the line's last
// two (normally the quotes and the line end).
void TakeBoundary(std::string_view line, MimeState& s) {
  static constexpr std::string_view kKey = "boundary=";
  const std::size_t at = line.find(kKey);
  if (s.boundaryKnown || at == std::string_view::npos) return;
  const std::string_view rest = line.substr(at + kKey.size());
  if (rest.size() <= 3) return;  // no text left: passed over
  s.boundary = rest.substr(1, rest.size() - 3);
  s.boundaryKnown = true;
}

bool TakeName(std::string_view line, MimeState& s) {
  static constexpr std::string_view kKey = "name=";
  const std::size_t at = line.find(kKey);
  if (at == std::string_view::npos) return false;
  s.nameText = line.substr(at + kKey.size());
  s.nameGiven = true;
  return true;
}

// A name for a Content-Type line that had none.
void TakeLaterName(std::string_view line, MimeState& s) {
  if (!s.typeFound || s.nameGiven) return;
  if (IsContinuation(line) || HeaderIs(line, "Content-Disposition")) TakeName(line, s);
}

void NotePartHeader(std::string_view line, MimeState& s) {
  if (HeaderIs(line, "Content-Type") && Contains(line, "application/octet-stream")) {
    s.typeFound = true;
    s.nameGiven = false;
    s.nameText.clear();
    TakeName(line, s);
  } else if (HeaderIs(line, "Content-Transfer-Encoding")) {
    if (Contains(line, "base64")) s.encodingFound = true;
    if (Contains(line, "x-uuencode")) s.encodingFound = s.isUu = true;
  } else {
    TakeLaterName(line, s);
  }
}

std::string_view UpToSemicolon(std::string_view text) {
  return TrimBlanks(WithoutLineEnd(text.substr(0, text.find(';'))));
}

// The name text after its first double quote, up to the next one; without
// quotes, or with an opening one only, up to the first ';'.
std::string ProposedName(std::string_view nameText) {
  const std::size_t open = nameText.find('"');
  if (open == std::string_view::npos) return std::string(UpToSemicolon(nameText));
  const std::string_view quoted = nameText.substr(open + 1);
  const std::size_t close = quoted.find('"');
  return std::string(close == std::string_view::npos ? UpToSemicolon(quoted)
                                                     : quoted.substr(0, close));
}

bool AtBoundary(std::string_view line, const MimeState& s) {
  return !s.boundary.empty() && Contains(line, s.boundary);
}

void EndPart(MimeState& s, PartWriter& out) {
  out.Close();
  s.EndPart();
}

// The part headers are done; the empty line after them offers the part.
bool StartContent(std::string_view line, MimeState& s, PartWriter& out) {
  if (!IsEmptyLine(line)) {
    TakeLaterName(line, s);
    return true;
  }
  s.inContent = true;
  return out.Open(ProposedName(s.nameText));
}

bool UuContent(std::string_view line, MimeState& s, PartWriter& out) {
  if (HeaderIs(line, "begin")) {
    s.uuBegun = true;
    return true;
  }
  if (AtBoundary(line, s) || (s.uuBegun && HeaderIs(line, "end"))) {
    EndPart(s, out);
    return true;
  }
  return !s.uuBegun || WriteUuLine(line, out);
}

bool Base64Content(std::string_view line, MimeState& s, PartWriter& out) {
  if (AtBoundary(line, s) || (s.boundary.empty() && line.starts_with("--"))) {
    EndPart(s, out);
    return true;
  }
  return WriteBase64Line(line, out);
}

// False when the extraction ends at this line.
bool MimeLine(std::string_view line, MimeState& s, PartWriter& out) {
  TakeBoundary(line, s);
  if (!s.typeFound || !s.encodingFound) {
    NotePartHeader(line, s);
    return true;
  }
  if (!s.inContent) return StartContent(line, s, out);
  return s.isUu ? UuContent(line, s, out) : Base64Content(line, s, out);
}

// ---- A uuencoded file in a plain message -------------------------------------------

std::vector<std::string_view> WordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(' ', at)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// For a start line ("begin" as its first word), its third word, or an
// empty name when it has fewer; none for any other line.
std::optional<std::string> StartLineName(std::string_view line) {
  const std::vector<std::string_view> words = WordsOf(WithoutLineEnd(line));
  if (words.empty() || !EqualsNoCase(words[0], "begin")) return std::nullopt;
  return std::string(words.size() >= 3 ? words[2] : std::string_view());
}

// Passes the header, then the lines up to the start line; the name it
// proposes, or none when the message has no start line.
std::optional<std::string> FindStartLine(MessageLines& lines) {
  for (auto line = lines.Next(); line && !IsEmptyLine(*line); line = lines.Next()) {
  }
  for (auto line = lines.Next(); line; line = lines.Next()) {
    if (std::optional<std::string> name = StartLineName(*line)) return name;
  }
  return std::nullopt;
}

void ExtractEveryPart(MessageLines& lines, PartWriter& out) {
  MimeState state;
  for (auto line = lines.Next(); line && MimeLine(*line, state, out); line = lines.Next()) {
  }
}

void ExtractFirstBlock(MessageLines& lines, PartWriter& out) {
  const std::optional<std::string> name = FindStartLine(lines);
  if (!name || !out.Open(*name)) return;
  for (auto line = lines.Next(); line && !HeaderIs(*line, "end"); line = lines.Next()) {
    if (!WriteUuLine(*line, out)) return;
  }
}

// One pass over the message, with the writer of its parts; the files it
// wrote.
std::vector<ExtractedFile> RunExtraction(const char* messagePath, const OpenTarget& open,
                                         void (*pass)(MessageLines&, PartWriter&)) {
  std::vector<ExtractedFile> files;
  MessageLines lines;
  if (!lines.Open(messagePath)) return files;
  PartWriter out(open, files);
  pass(lines, out);
  return files;
}

OpenTarget CreatingChosen(const ChooseTarget& choose) {
  return [&choose](const std::string& proposedName) {
    PartTarget target;
    std::optional<std::string> path = choose(proposedName);
    if (!path) return target;
    target.file = CreateFile(path->c_str());
    target.path = std::move(*path);
    return target;
  };
}

}  // namespace

std::string SafeProposedName(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  std::string safe;
  for (const char c : name) {
    if (!IsControl(c)) safe += c;
  }
  if (safe == "." || safe == "..") return {};
  if (safe.size() > kMaxProposedName) safe.resize(kMaxProposedName);
  return safe;
}

std::vector<ExtractedFile> ExtractMimeParts(const char* messagePath, const OpenTarget& open) {
  return RunExtraction(messagePath, open, &ExtractEveryPart);
}

std::vector<ExtractedFile> ExtractUuencodedFile(const char* messagePath, const OpenTarget& open) {
  return RunExtraction(messagePath, open, &ExtractFirstBlock);
}

std::vector<ExtractedFile> ExtractMimeParts(const char* messagePath, const ChooseTarget& choose) {
  return ExtractMimeParts(messagePath, CreatingChosen(choose));
}

std::vector<ExtractedFile> ExtractUuencodedFile(const char* messagePath,
                                                const ChooseTarget& choose) {
  return ExtractUuencodedFile(messagePath, CreatingChosen(choose));
}

}  // namespace zeb::terminal
