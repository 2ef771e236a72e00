// Building version blocks: the description file's parser, the fixed file
// information's encoder and decoder, and the writer of the block tree.
//
// Guarantees: the parser accepts exactly the statements documented in
// version.h and names the line of the first one it rejects; the writer puts
// every key and value on a 4-byte boundary, pads with zeros, and sets each
// cbBlock once the block's children are written, so the result reads back
// through QueryVersionValue path by path.
#include "platform/version/version.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace zeb::version {
namespace {

// Turns a textual module description into a VersionDescription, and a VersionDescription into the
// bytes of nested version blocks. The parser walks the text line by line, collects its result in
// members and stops at the first problem, which becomes the error text. The writer appends to one
// growing buffer: a block is opened with a length of zero, its children follow, and closing it
// patches the length in. Blocks must therefore be closed innermost first, the root last. An
// overflow anywhere is remembered and surfaces only when the finished bytes are taken, as an empty
// result.
constexpr std::size_t kMaxBlock = 0xFFFF;  // cbBlock is 16 bits

// --- Fixed file information -------------------------------------------------

void PutU32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v);
  out[1] = static_cast<std::uint8_t>(v >> 8);
  out[2] = static_cast<std::uint8_t>(v >> 16);
  out[3] = static_cast<std::uint8_t>(v >> 24);
}

// The casts come before the shifts because a uint8_t promotes to signed int, where a byte of 0x80
// or more shifted by 24 would reach the sign bit.
std::uint32_t GetU32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// --- Description parser -----------------------------------------------------

bool IsBlank(char c) {
  // '\r' counts as a blank, so lines ending in CR LF parse like those ending in LF. '\n' is absent
  // because Parse has already split on it.
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first blank-separated word of `rest`.
std::string_view NextWord(std::string_view& rest) {
  // Trimming first makes index 0 the start of the word. When nothing is left, the word comes back
  // empty, which callers treat as a missing argument.
  rest = Trim(rest);
  std::size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  // What remains is trimmed at both ends but keeps its inner blanks, so ParseString can take it
  // whole as the value.
  rest = Trim(rest.substr(end));
  return word;
}

// Drops a trailing comment from the arguments of a numeric statement.
std::string_view WithoutComment(std::string_view args) {
  std::size_t hash = args.find('#');
  return Trim(hash == std::string_view::npos ? args : args.substr(0, hash));
}

// Writes *out only on success. The length limit counts leading zeros too: "00001" passes as
// decimal, "000001" does not.
bool ParseNumber(std::string_view text, int base, std::uint16_t* out) {
  if (text.empty() || text.size() > (base == 16 ? 4u : 5u)) return false;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The end check rejects trailing characters: "12x" stops at 'x', and "0x1F" in base 16 stops
  // after the 0. Five decimal digits can reach 99999, hence the range check as well.
  if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return false;
  *out = static_cast<std::uint16_t>(value);
  return true;
}

// "a.b.c.d", four decimal parts of 16 bits each.
bool ParseVersion(std::string_view text, std::uint32_t* ms, std::uint32_t* ls) {
  std::array<std::uint16_t, 4> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::size_t dot = text.find('.');
    bool last = i + 1 == parts.size();
    if (last != (dot == std::string_view::npos)) return false;
    if (!ParseNumber(text.substr(0, dot), 10, &parts[i])) return false;
    text = last ? std::string_view() : text.substr(dot + 1);
  }
  *ms = static_cast<std::uint32_t>(parts[0]) << 16 | parts[1];
  *ls = static_cast<std::uint32_t>(parts[2]) << 16 | parts[3];
  return true;
}

// Holds the state of one parse. The result is moved out at the end and the seen flags are not
// reset, so each text needs a fresh parser.
class DescriptionParser {
 public:
  std::optional<VersionDescription> Parse(std::string_view text, std::string* error) {
    std::size_t line = 0;
    // The line == 0 test lets empty text pass through once as a single blank line, which is
    // accepted. A final newline does not produce an extra line.
    while (!text.empty() || line == 0) {
      ++line;
      std::size_t newline = text.find('\n');
      std::string_view current = text.substr(0, newline);
      text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
      if (!ParseLine(current, line)) return Fail(line, error);
    }
    // This can be checked only after the last line, since a Translation may come after the
    // strings. The error names the first String line.
    if (!result_.strings.empty() && result_.translations.empty()) {
      problem_ = "String without a Translation statement to file it under";
      return Fail(firstStringLine_, error);
    }
    return std::move(result_);
  }

 private:
  bool ParseLine(std::string_view line, std::size_t number) {
    if (line.find('\0') != std::string_view::npos) return Problem("NUL character in line");
    std::string_view rest = Trim(line);
    if (rest.empty() || rest.front() == '#') return true;
    std::string_view statement = NextWord(rest);
    if (statement == "FileVersion") {
      return ParseVersionStatement(statement, rest, &seenFileVersion_, &result_.fixed.fileVersionMS,
                                   &result_.fixed.fileVersionLS);
    }
    if (statement == "ProductVersion") {
      return ParseVersionStatement(statement, rest, &seenProductVersion_,
                                   &result_.fixed.productVersionMS,
                                   &result_.fixed.productVersionLS);
    }
    if (statement == "Translation") return ParseTranslation(rest);
    if (statement == "String") {
      if (firstStringLine_ == 0) firstStringLine_ = number;
      return ParseString(rest);
    }
    return Problem("unknown statement \"" + std::string(statement) + "\"");
  }

  bool ParseVersionStatement(std::string_view statement, std::string_view args, bool* seen,
                             std::uint32_t* ms, std::uint32_t* ls) {
    std::string name(statement);
    if (*seen) return Problem(name + " given twice");
    if (!ParseVersion(WithoutComment(args), ms, ls)) {
      return Problem(name + " needs a version a.b.c.d with parts 0..65535");
    }
    *seen = true;
    return true;
  }

  bool ParseTranslation(std::string_view args) {
    std::string_view rest = WithoutComment(args);
    std::string_view language = NextWord(rest);
    std::string_view codePage = NextWord(rest);
    Translation t;
    // Anything left in rest is a third word. A missing word is empty, which ParseNumber refuses.
    if (!rest.empty() || !ParseNumber(language, 16, &t.language) ||
        !ParseNumber(codePage, 16, &t.codePage)) {
      return Problem("Translation needs a language and a code page in hexadecimal (0409 04E4)");
    }
    result_.translations.push_back(t);
    return true;
  }

  bool ParseString(std::string_view args) {
    std::string_view rest = args;
    std::string name(NextWord(rest));
    if (name.empty()) return Problem("String needs a name and a value");
    // A backslash separates the components of a query path, so a name containing one could not be
    // reached by a query.
    if (name.find('\\') != std::string::npos) return Problem("String name contains '\\'");
    for (const auto& [known, text] : result_.strings) {
      // Compared without regard to case, as queries are: "CompanyName" and "companyname" would
      // otherwise be two strings answering to one path.
      if (KeysEqual(known, name)) return Problem("String " + name + " given twice");
    }
    result_.strings.emplace_back(std::move(name), std::string(rest));
    return true;
  }

  // Returns false so that a caller can record the problem and reject the line in one return
  // statement; Parse then adds the line number through Fail.
  bool Problem(std::string what) {
    problem_ = std::move(what);
    return false;
  }

  std::nullopt_t Fail(std::size_t line, std::string* error) const {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + problem_;
    return std::nullopt;
  }

  VersionDescription result_;
  bool seenFileVersion_ = false;
  bool seenProductVersion_ = false;
  std::size_t firstStringLine_ = 0;
  std::string problem_;
};

// --- Block writer -----------------------------------------------------------

class BlockWriter {
 public:
  // Starts a block; returns its offset for End().
  std::size_t Begin(std::string_view key, std::span<const std::uint8_t> value) {
    // Padding goes in before start is taken, so it stays out of the previous sibling's length,
    // which End has already set. It does count towards the parent, which is closed later.
    Align();
    std::size_t start = out_.size();
    PutU16(0);  // cbBlock, set by End()
    PutU16(value.size());
    out_.insert(out_.end(), key.begin(), key.end());
    out_.push_back(0);
    Align();
    out_.insert(out_.end(), value.begin(), value.end());
    return start;
  }

  void End(std::size_t start) {
    // No padding is added here, so the length stops at the last value or child. A "CompanyName"
    // leaf holding "ZEB Software" takes 4 + 12 + 13 = 29 bytes, and a following sibling starts at
    // 32.
    std::size_t length = out_.size() - start;
    if (length > kMaxBlock) overflow_ = true;
    out_[start] = static_cast<std::uint8_t>(length);
    out_[start + 1] = static_cast<std::uint8_t>(length >> 8);
  }

  void Leaf(std::string_view key, std::span<const std::uint8_t> value) { End(Begin(key, value)); }

  std::vector<std::uint8_t> Take() {
    // After an overflow some stored lengths are truncated to 16 bits, so the whole buffer is
    // withheld.
    if (overflow_) return {};
    return std::move(out_);
  }

 private:
  void PutU16(std::size_t v) {
    if (v > kMaxBlock) overflow_ = true;
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }

  void Align() {
    while (out_.size() % 4 != 0) out_.push_back(0);
  }

  // Alignment is measured from the start of this buffer, where the root block sits at offset 0.
  std::vector<std::uint8_t> out_;
  bool overflow_ = false;
};

void WriteStringTable(BlockWriter& writer, const Translation& t,
                      const VersionDescription& description) {
  char name[16];
  std::snprintf(name, sizeof name, "%04X%04X", static_cast<unsigned>(t.language),
                static_cast<unsigned>(t.codePage));
  // The table has no value of its own, so cbValue is 0 and its string blocks follow the padded key
  // directly.
  std::size_t table = writer.Begin(name, {});
  for (const auto& [key, text] : description.strings) {
    // The value is the text with its terminator: c_str() gives size() + 1 bytes.
    writer.Leaf(key, {reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1});
  }
  writer.End(table);
}

// Language 0409 with code page 04E4 becomes the bytes 09 04 E4 04. No translations give an empty
// value.
std::vector<std::uint8_t> EncodeTranslations(const std::vector<Translation>& translations) {
  std::vector<std::uint8_t> out;
  for (const Translation& t : translations) {
    out.push_back(static_cast<std::uint8_t>(t.language));
    out.push_back(static_cast<std::uint8_t>(t.language >> 8));
    out.push_back(static_cast<std::uint8_t>(t.codePage));
    out.push_back(static_cast<std::uint8_t>(t.codePage >> 8));
  }
  return out;
}

}  // namespace

void EncodeFixedFileInfo(const FixedFileInfo& info, std::uint8_t* out) {
  // The order here is the stored layout and must match the offsets in DecodeFixedFileInfo. The
  // assertion below catches a missing or extra field, not two swapped ones.
  const std::uint32_t fields[] = {info.signature,     info.structVersion,    info.fileVersionMS,
                                  info.fileVersionLS, info.productVersionMS, info.productVersionLS,
                                  info.fileFlagsMask, info.fileFlags,        info.fileOS,
                                  info.fileType,      info.fileSubtype,      info.fileDateMS,
                                  info.fileDateLS};
  static_assert(sizeof fields == FixedFileInfo::kSize);
  for (std::size_t i = 0; i < std::size(fields); ++i) PutU32(out + 4 * i, fields[i]);
}

std::optional<FixedFileInfo> DecodeFixedFileInfo(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < FixedFileInfo::kSize) return std::nullopt;
  const std::uint8_t* in = bytes.data();
  FixedFileInfo info;
  info.signature = GetU32(in + 0);
  if (info.signature != kFixedSignature) return std::nullopt;
  info.structVersion = GetU32(in + 4);
  info.fileVersionMS = GetU32(in + 8);
  info.fileVersionLS = GetU32(in + 12);
  info.productVersionMS = GetU32(in + 16);
  info.productVersionLS = GetU32(in + 20);
  info.fileFlagsMask = GetU32(in + 24);
  info.fileFlags = GetU32(in + 28);
  info.fileOS = GetU32(in + 32);
  info.fileType = GetU32(in + 36);
  info.fileSubtype = GetU32(in + 40);
  info.fileDateMS = GetU32(in + 44);
  info.fileDateLS = GetU32(in + 48);
  return info;
}

std::optional<VersionDescription> ParseDescription(std::string_view text, std::string* error) {
  std::optional<VersionDescription> result = DescriptionParser().Parse(text, error);
  // These values are the same for each description and have no statement of their own. A version
  // that was not stated stays 0.0.0.0.
  if (result) {
    result->fixed.fileFlagsMask = kFileFlagsMask;
    result->fixed.fileOS = kFileOsDosWindows16;
    result->fixed.fileType = kFileTypeDll;
  }
  return result;
}

std::vector<std::uint8_t> BuildBlock(const VersionDescription& description) {
  std::uint8_t fixed[FixedFileInfo::kSize];
  EncodeFixedFileInfo(description.fixed, fixed);

  BlockWriter writer;
  // The key takes 16 bytes with its NUL, so the fixed information lies at offset 20 and the first
  // child at 72.
  std::size_t root = writer.Begin(kRootKey, fixed);
  std::size_t strings = writer.Begin("StringFileInfo", {});
  for (const Translation& t : description.translations) {
    WriteStringTable(writer, t, description);
  }
  writer.End(strings);
  std::size_t vars = writer.Begin("VarFileInfo", {});
  // The temporary vector lives until the end of this statement, and Leaf has copied its bytes by
  // then.
  writer.Leaf("Translation", EncodeTranslations(description.translations));
  writer.End(vars);
  writer.End(root);
  return writer.Take();
}

}  // namespace zeb::version
