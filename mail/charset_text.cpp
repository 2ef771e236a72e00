// Text in a declared charset made UTF-8; see charset_text.h.
#include "mail/charset_text.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>

#include "mail/gmime_library.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

// Turns a part's bytes into UTF-8 by a way chosen from the charset's name. Utf8FromCharset lowers
// the name and compares it with the fixed lists, which are therefore written in lower case, then
// leaves the remaining names to iconv through Converted. If iconv cannot open the charset,
// UnknownCharset starts again from the original bytes. ValidUtf8 serves both declared UTF-8 and
// the output of iconv.
std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return lowered;
}

// Expects a name already lowered. The empty name in the list stands for a part that declares no
// charset.
bool SaysNothing(const std::string& charset) {
  static constexpr std::string_view kNames[] = {
      "",          "us-ascii", "ascii",          "ansi_x3.4-1968", "unknown", "unknown-8bit",
      "x-unknown", "default",  "x-user-defined", "none",           "us",      "iso646-us"};
  return std::find(std::begin(kNames), std::end(kNames), charset) != std::end(kNames);
}

bool IsWindows1252(const std::string& charset) {
  static constexpr std::string_view kNames[] = {"iso-8859-1", "iso8859-1", "iso_8859-1",   "latin1",
                                                "latin-1",    "l1",        "windows-1252", "cp1252",
                                                "x-cp1252",   "cp819",     "ibm819"};
  return std::find(std::begin(kNames), std::end(kNames), charset) != std::end(kNames);
}

// The charset's name for a notice: printable ASCII, not too long.
std::string NoticeName(std::string_view charset) {
  std::string name;
  for (const char c : charset.substr(0, 40)) {
    // Blanks and line ends are dropped, so the name cannot break the one-line notice. Bytes above
    // 127 fail the test whether char is signed (below ' ') or unsigned (not below 127).
    if (c > ' ' && c < 127) name += c;
  }
  return name;
}

CharsetText UnknownCharset(std::string_view bytes, std::string_view charset) {
  CharsetText result;
  result.text.reserve(bytes.size());
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) < 128) {
      result.text += c;
    } else {
      // One byte becomes three here, which stays within kMaxGrowth.
      AppendUtf8(result.text, kReplacementCharacter);
    }
  }
  result.notice = "[Unknown character set " + NoticeName(charset) +
                  ": its characters outside ASCII are shown as \xEF\xBF\xBD]";
  return result;
}

// iconv from the charset into UTF-8, a byte it cannot take becoming U+FFFD.
// Nothing when iconv does not know the charset.
bool Converted(std::string_view bytes, const char* charset, std::string& out) {
  iconv_t cd = g_mime_iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // The loop stops once the output reaches this size; 10 bytes of input give 56. The added 16
  // keeps the limit above zero for empty input.
  const std::size_t limit = bytes.size() * kMaxGrowth + 16;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  bool flushed = false;
  while (out.size() < limit && !flushed) {
    char* outAt = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t done;
    if (inLeft > 0) {
      done = g_mime_iconv(cd, &in, &inLeft, &outAt, &outLeft);
    } else {
      // With the input used up, a call without input makes iconv write out what it still holds. If
      // the buffer is too small for that, E2BIG clears the flag and the call is repeated.
      done = g_mime_iconv(cd, nullptr, nullptr, &outAt, &outLeft);
      flushed = true;
    }
    // Appended before the result is looked at, because iconv may have converted good characters
    // ahead of the one it failed on.
    out.append(buffer, outAt - buffer);
    if (done != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      flushed = false;
      continue;
    }
    // A byte it cannot convert, or a sequence cut off at the end.
    AppendUtf8(out, kReplacementCharacter);
    // The error came with no input left, so there is no byte to skip.
    if (inLeft == 0) break;
    ++in;
    --inLeft;
    // Puts the converter back into its initial shift state, so the bytes after the skipped one are
    // not read in a state left by the broken sequence.
    g_mime_iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  g_mime_iconv_close(cd);
  // The size is tested before a round, so the last round can overshoot by up to a buffer and a
  // replacement character. CutUtf8 keeps the cut on a character boundary.
  if (out.size() > limit) out.resize(CutUtf8(out, limit).size());
  return true;
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t code;
    const std::size_t taken = DecodeUtf8At(bytes, at, &code);
    // A genuine U+FFFD in the text decodes to the same code as a bad byte; comparing the bytes
    // tells them apart.
    if (code == kReplacementCharacter && bytes.substr(at, taken) != "\xEF\xBF\xBD") {
      AppendUtf8(out, kReplacementCharacter);
    } else {
      out.append(bytes.substr(at, taken));
    }
    at += taken;
  }
  return out;
}

CharsetText Utf8FromCharset(std::string_view bytes, std::string_view charset) {
  ReadingOptions();  // GMime's charset tables are set up
  const std::string name = Lowered(std::string(charset));
  CharsetText result;
  if (SaysNothing(name)) {
    result.text = IsValidUtf8(bytes) ? std::string(bytes) : Utf8FromWindows1252(bytes);
    return result;
  }
  if (name == "utf-8" || name == "utf8") {
    result.text = ValidUtf8(bytes);
    return result;
  }
  if (IsWindows1252(name)) {
    result.text = Utf8FromWindows1252(bytes);
    return result;
  }
  const std::string iconvName = g_mime_charset_iconv_name(name.c_str());
  // The notice gets the charset as declared, not the lowered form.
  if (!Converted(bytes, iconvName.c_str(), result.text)) return UnknownCharset(bytes, charset);
  // A second pass, so that valid UTF-8 does not depend on what iconv puts out.
  result.text = ValidUtf8(result.text);
  return result;
}

}  // namespace zeb::mail
