// The reader's views of a message; see message_view.h.
#include "terminal/ui/message_view.h"

#include <algorithm>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace zeb::terminal {
namespace {

constexpr std::size_t kLineRead = TextReader::kMaxLineRead + 1;
// A line longer than this is handed on in pieces as read, each taken by the
// stored-text rule on its own, so that no line makes the reader hold more.
constexpr std::size_t kLongestWholeLine = 64 * 1024;
const std::string kRule = std::string(42, '=') + "\r\n";

bool IsEmptyLine(std::string_view line) {
  return line == "\n";
}

// The pieces of one physical line (its LF included) as a text-mode read of
// at most 511 bytes takes them: up to the LF when it comes within 511
// bytes, else 511 bytes, cut back to a character boundary in a UTF-8 line.
template <typename Handle>
bool HandlePieces(std::string_view line, bool utf8, Handle& handle) {
  while (!line.empty()) {
    std::size_t length = std::min(line.size(), TextReader::kMaxLineRead);
    const std::size_t lineEnd = line.find('\n');
    if (lineEnd != std::string_view::npos && lineEnd < length) {
      length = lineEnd + 1;
    } else if (utf8) {
      length = std::max<std::size_t>(CutUtf8(line, length).size(), 1);
    }
    const std::string_view piece = line.substr(0, length);
    line.remove_prefix(length);
    if (!handle(utf8 ? std::string(piece) : Utf8FromWindows1252(piece))) return false;
  }
  return true;
}

// Reads the message line by line, each piece in UTF-8 (a line that is valid
// UTF-8 as it is, any other in the Windows set); the callback says whether
// to go on. A line of the Windows set is cut into exactly the pieces a read
// of 511 characters gives; a UTF-8 one never splits a character.
template <typename Handle>
bool ForEachLine(const char* path, Handle handle) {
  TextReader reader;
  if (!reader.Open(path)) return false;
  char buffer[kLineRead];
  std::string line;
  std::size_t n;
  while ((n = reader.ReadLine(buffer, sizeof buffer)) > 0) {
    line.append(buffer, n);
    if (line.back() != '\n' && n == TextReader::kMaxLineRead && line.size() < kLongestWholeLine) {
      continue;
    }
    if (!HandlePieces(line, !IsAscii(line) && IsValidUtf8(line), handle)) return true;
    line.clear();
  }
  if (!line.empty()) HandlePieces(line, !IsAscii(line) && IsValidUtf8(line), handle);
  return true;
}

// The caller keeps `found` across lines: each name is taken once, in file order, and a second
// "Subject:" line finds its flag set and is left out.
bool IsShownHeader(std::string_view line, bool found[3]) {
  static constexpr std::string_view kNames[] = {"From:", "Subject:", "Date:"};
  for (int kind = 0; kind < 3; ++kind) {
    if (!found[kind] && HeaderIs(line, kNames[kind])) {
      found[kind] = true;
      return true;
    }
  }
  return false;
}

// The value of a header line: from `offset` on, without its line end.
std::string ValueOf(std::string_view line, std::size_t offset) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return offset < line.size() ? std::string(line.substr(offset)) : std::string();
}

// Where a cut at `at` must go back to so as not to split a UTF-8
// character: to its lead byte when `at` falls on a continuation byte.
std::size_t Utf8Boundary(std::string_view text, std::size_t at) {
  std::size_t cut = at;
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 &&
         at - cut < 4) {
    --cut;
  }
  return cut;
}

// Back to the start of an encoded word that the cut would split.
std::size_t EncodedWordBoundary(std::string_view text, std::size_t at) {
  for (std::size_t start = text.find("=?"); start != std::string_view::npos && start < at;
       start = text.find("=?", start + 2)) {
    const std::size_t q1 = text.find('?', start + 2);
    const std::size_t q2 = q1 == std::string_view::npos ? q1 : text.find('?', q1 + 1);
    // The search begins after the third '?', since encoded text may itself start with '=': in
    // "=?utf-8?q?=C3=A9?=" the first "?=" is not the end of the word.
    const std::size_t end = q2 == std::string_view::npos ? q2 : text.find("?=", q2 + 1);
    if (end == std::string_view::npos) break;  // not an encoded word after all
    // A word that ends exactly at the cut is kept. With 80 characters and a blank before a word of
    // 29, the word runs from 81 to 110, so a cut at 99 goes back to 81.
    if (end + 2 > at) return start;
    start = end;
  }
  return at;
}

// The address of "Name <address>", or empty.
std::string_view AngleAddress(std::string_view from) {
  // Taking the last '<' passes over one inside the display name. "<>" gives an empty result, which
  // BuildReply treats like no address.
  const std::size_t open = from.rfind('<');
  const std::size_t close = open == std::string_view::npos ? open : from.find('>', open);
  if (close == std::string_view::npos) return {};
  return from.substr(open + 1, close - open - 1);
}

}  // namespace

std::string CutWhole(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // The encoded word is handled second because its start is an ASCII '=', which keeps the cut on a
  // character boundary. A text that opens with an encoded word longer than the limit comes back
  // empty.
  std::size_t cut = EncodedWordBoundary(text, Utf8Boundary(text, limit));
  while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\t')) --cut;
  return std::string(text.substr(0, cut));
}

std::string ReplySubject(std::string_view subject) {
  if (subject.size() >= 3 && EqualsNoCase(subject.substr(0, 3), "re:")) {
    return std::string(subject);
  }
  return "Re: " + std::string(subject);
}

bool BuildReply(const char* path, ReplyText& reply) {
  reply = ReplyText{};
  bool inHeader = true;
  bool fromFound = false;
  bool subjectFound = false;
  std::string subject;
  std::size_t count = 0;
  const bool opened = ForEachLine(path, [&](std::string_view line) {
    if (inHeader) {
      if (IsEmptyLine(line)) {
        inHeader = false;
      } else if (!fromFound && HeaderIs(line, "From:")) {
        fromFound = true;
        reply.to = ValueOf(line, 6);
      } else if (!subjectFound && HeaderIs(line, "Subject:")) {
        subjectFound = true;
        subject = ValueOf(line, 9);
      }
      return true;
    }
    const std::string quoted = ">" + std::string(line);
    reply.quoted += ConvertLine(quoted);
    count += Utf8Length(quoted) + 2;
    return count <= kQuoteLimit;
  });
  if (!opened) return false;
  if (reply.to.size() > kMaxReplyFrom) {
    const std::string_view address = AngleAddress(reply.to);
    reply.to = !address.empty() && address.size() <= kMaxReplyFrom
                   ? std::string(address)
                   : CutWhole(reply.to, kMaxReplyFrom);
  }
  reply.subject = ReplySubject(CutWhole(subject, kMaxReplySubject));
  return true;
}

bool HeaderIs(std::string_view line, std::string_view name) {
  return line.size() >= name.size() && EqualsNoCase(line.substr(0, name.size()), name);
}

std::string ConvertLine(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return std::string(line) + "\r\n";
}

bool HasMimeVersion(const char* path) {
  bool mime = false;
  ForEachLine(path, [&](std::string_view line) {
    mime = HeaderIs(line, "MIME-Version");
    return !mime && !IsEmptyLine(line);
  });
  return mime;
}

bool BuildMessageView(const char* path, bool fullHeaders, MessageView& view) {
  view = MessageView{};
  bool inHeader = true;
  bool bodyStarted = false;
  bool found[3] = {false, false, false};
  std::size_t count = 0;
  if (!fullHeaders) view.text = kRule;
  return ForEachLine(path, [&](std::string_view line) {
    if (inHeader && !view.mime && HeaderIs(line, "MIME-Version")) view.mime = true;
    if (fullHeaders) {
      if (inHeader && IsEmptyLine(line)) inHeader = false;
      const std::string converted = ConvertLine(line);
      view.text += converted;
      count += Utf8Length(converted);
      return count <= kViewLimit;
    }
    if (inHeader) {
      if (IsEmptyLine(line)) {
        inHeader = false;
      } else if (IsShownHeader(line, found)) {
        view.text += ConvertLine(line);
        count += Utf8Length(line) + 2;
      }
      return true;
    }
    if (!bodyStarted) {
      bodyStarted = true;
      view.text += kRule + "\r\n";
      count += 47;
    }
    view.text += ConvertLine(line);
    count += Utf8Length(line) + 2;
    return count <= kViewLimit;
  });
}

}  // namespace zeb::terminal
