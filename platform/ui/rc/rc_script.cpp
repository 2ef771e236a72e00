// Parser of resource scripts: a tokenizer for one line at a time (every
// statement stands on one line) and a small state machine over top-level
// statements, dialog headers and dialog bodies.
#include "platform/ui/rc/rc_script.h"

#include <charconv>
#include <optional>

#include "platform/ui/rc/text_lines.h"

namespace zeb::rc {
namespace {

using ui::DialogItemKind;

// Turns script text into a Script, stopping at the first fault. For each line, Tokenize refills
// tokens_, ParseStatement consumes the leading word and passes it to the parser that state_ calls
// for, and the Expect functions check the remaining tokens while moving the cursor next_. A DIALOG
// statement appends its DialogDef at once, so the header and body statements after it work on the
// last dialog in the script. Fail records the diagnostic and returns false, which lets steps be
// chained with && and ends the parse. Finish has to run after the last line, since a dialog left
// open shows up there.
enum class TokenKind { Word, Number, String, Comma, Bar };

// Numbers keep their digits in text, and commas and bars their character, so that a message can
// quote a token of any kind.
struct Token {
  TokenKind kind = TokenKind::Word;
  std::string text;  // a word, or a string's decoded contents
  long long number = 0;
};

// Ties a style word to its bit. The tables below are split by the statement that accepts them, so
// a word known elsewhere, such as SORT on a push button, is refused rather than ignored.
struct StyleName {
  std::string_view name;
  std::uint32_t bit;
};

constexpr StyleName kDialogStyles[] = {
    {"MODALFRAME", ui::kDialogModalFrame},
    {"CAPTION", ui::kDialogCaption},
    {"SYSMENU", ui::kDialogSystemMenu},
    {"POPUP", ui::kDialogPopup},
};

constexpr StyleName kButtonStyles[] = {{"TABSTOP", ui::kItemTabStop}};

constexpr StyleName kEditStyles[] = {
    {"READONLY", ui::kItemReadOnly},
    {"AUTOHSCROLL", ui::kItemAutoHScroll},
    {"BORDER", ui::kItemBorder},
    {"TABSTOP", ui::kItemTabStop},
};

constexpr StyleName kListStyles[] = {
    {"NOTIFY", ui::kItemNotify},   {"VSCROLL", ui::kItemVScroll}, {"BORDER", ui::kItemBorder},
    {"TABSTOP", ui::kItemTabStop}, {"SORT", ui::kItemSort},
};

struct ItemKeyword {
  std::string_view word;
  DialogItemKind kind;
};

// Words match exactly, case included. A kind added here also needs its place in IsButton,
// HasNoText and ExpectItemStyles, which decide its syntax and checks, and its word in the message
// of ParseDialogBody.
constexpr ItemKeyword kItemKeywords[] = {
    {"PUSHBUTTON", DialogItemKind::PushButton},
    {"DEFPUSHBUTTON", DialogItemKind::DefaultPushButton},
    {"LTEXT", DialogItemKind::LeftText},
    {"CTEXT", DialogItemKind::CentredText},
    {"RTEXT", DialogItemKind::RightText},
    {"EDITTEXT", DialogItemKind::Edit},
    {"LISTBOX", DialogItemKind::ListBox},
};

bool IsWordStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsWordChar(char c) {
  return IsWordStart(c) || IsDigit(c);
}

// The character an escape "\\c" in a text stands for.
bool Unescape(char c, char* decoded) {
  switch (c) {
    case '"':
    case '\\':
      *decoded = c;
      return true;
    case 'n':
      *decoded = '\n';
      return true;
    case 't':
      *decoded = '\t';
      return true;
    default:
      return false;
  }
}

bool IsButton(DialogItemKind kind) {
  return kind == DialogItemKind::PushButton || kind == DialogItemKind::DefaultPushButton;
}

// Edit fields and lists have no text in the script, only an id.
bool HasNoText(DialogItemKind kind) {
  return kind == DialogItemKind::Edit || kind == DialogItemKind::ListBox;
}

// Good for one script: the module line and the state carry over from line to line and are not
// reset by Parse.
class ScriptParser {
 public:
  ScriptParser(const std::string& file, Script* script, Diagnostic* error)
      : file_(file), script_(script), error_(error) {}

  bool Parse(std::string_view text) {
    TextLines lines(text);
    std::string_view line;
    while (lines.Next(&line)) {
      // Set before Tokenize, because Fail copies line_ into the diagnostic.
      line_ = lines.number();
      if (!Tokenize(line)) return false;
      // Blank and comment-only lines end here, which is what lets ParseStatement read the first
      // token unchecked.
      if (tokens_.empty()) continue;
      if (!ParseStatement()) return false;
    }
    return Finish();
  }

 private:
  // DIALOG leads to the header, BEGIN to the body and END back to the top level. No step goes from
  // header to top level, so even a dialog without items needs BEGIN and END.
  enum class State { TopLevel, DialogHeader, DialogBody };

  // --- tokens -------------------------------------------------------------

  bool Tokenize(std::string_view line) {
    tokens_.clear();
    next_ = 0;
    std::size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
        // Strings are consumed whole further down, so a // inside quotes stays part of the text. A
        // single slash ends up as an unexpected character.
        break;
      } else if (c == ',' || c == '|') {
        tokens_.push_back({c == ',' ? TokenKind::Comma : TokenKind::Bar, std::string(1, c), 0});
        ++i;
      } else if (c == '"') {
        if (!TokenizeString(line, &i)) return false;
      } else if (IsDigit(c) || c == '-') {
        if (!TokenizeNumber(line, &i)) return false;
      } else if (IsWordStart(c)) {
        std::size_t start = i;
        while (i < line.size() && IsWordChar(line[i])) ++i;
        tokens_.push_back({TokenKind::Word, std::string(line.substr(start, i - start)), 0});
      } else {
        return Fail(std::string("unexpected character '") + c + "'");
      }
    }
    return true;
  }

  // Starts at the opening quote at *i and leaves *i just past the closing one. Escapes are decoded
  // on the way: "a\tb" in the script becomes three characters.
  bool TokenizeString(std::string_view line, std::size_t* i) {
    std::string text;
    for (std::size_t j = *i + 1; j < line.size(); ++j) {
      char c = line[j];
      if (c == '"') {
        tokens_.push_back({TokenKind::String, std::move(text), 0});
        *i = j + 1;
        return true;
      }
      // A raw tab falls under this too, although between tokens it counts as a space.
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
        return Fail("a text may hold only printable ASCII characters (use \\t, \\n)");
      }
      if (c == '\\') {
        // A backslash at the very end of the line has nothing to escape, and line[j] would be out
        // of range; leaving the loop reports the text as not closed. An escaped quote is consumed
        // in this branch and so cannot end the text.
        if (++j == line.size()) break;
        char decoded = 0;
        if (!Unescape(line[j], &decoded)) {
          return Fail(std::string("unknown escape '\\") + line[j] + "' in a text");
        }
        text += decoded;
        continue;
      }
      text += c;
    }
    return Fail("text is not closed with '\"' on its line");
  }

  // Refuses input such as 12ab instead of splitting it into 12 and ab, quoting it up to the first
  // wrong character: '12a'. A lone minus fails as well, since j has not moved past digits.
  bool TokenizeNumber(std::string_view line, std::size_t* i) {
    std::size_t start = *i;
    std::size_t j = start + (line[start] == '-' ? 1 : 0);
    std::size_t digits = j;
    while (j < line.size() && IsDigit(line[j])) ++j;
    if (j == digits || (j < line.size() && IsWordChar(line[j]))) {
      return Fail("malformed number '" + std::string(line.substr(start, j + 1 - start)) + "'");
    }
    long long value = 0;
    std::from_chars_result read = std::from_chars(line.data() + start, line.data() + j, value);
    // from_chars reports a value too large for long long. The limit of a million either way is a
    // coarse one; ExpectNumber applies the range of the field.
    if (read.ec != std::errc() || value < -1000000 || value > 1000000) {
      return Fail("number out of range: " + std::string(line.substr(start, j - start)));
    }
    tokens_.push_back({TokenKind::Number, std::string(line.substr(start, j - start)), value});
    *i = j;
    return true;
  }

  bool AtEnd() const { return next_ == tokens_.size(); }
  // Null at the end of the statement, so callers test the pointer before the kind.
  const Token* Peek() const { return AtEnd() ? nullptr : &tokens_[next_]; }

  bool ExpectEnd() {
    if (AtEnd()) return true;
    return Fail("unexpected '" + tokens_[next_].text + "' at the end of the statement");
  }

  bool ExpectComma(std::string_view after) {
    const Token* t = Peek();
    if (t != nullptr && t->kind == TokenKind::Comma) {
      ++next_;
      return true;
    }
    return Fail("expected ',' after " + std::string(after));
  }

  // Both low and high are accepted. The comparison is made in long long, before the cast to int
  // could lose anything, and *value and the cursor change on success alone.
  bool ExpectNumber(std::string_view what, int low, int high, int* value) {
    const Token* t = Peek();
    if (t == nullptr || t->kind != TokenKind::Number) return Fail("expected " + std::string(what));
    if (t->number < low || t->number > high) {
      return Fail(std::string(what) + " " + t->text + " is out of range (" + std::to_string(low) +
                  " to " + std::to_string(high) + ")");
    }
    *value = static_cast<int>(t->number);
    ++next_;
    return true;
  }

  bool ExpectString(std::string_view what, std::string* value) {
    const Token* t = Peek();
    if (t == nullptr || t->kind != TokenKind::String) {
      return Fail("expected " + std::string(what) + " in double quotes");
    }
    // Counted after decoding, so \n is one character: 255 pass, 256 fail.
    if (t->text.size() > kMaxTextLength) {
      return Fail(std::string(what) + " is longer than " + std::to_string(kMaxTextLength) +
                  " characters");
    }
    *value = t->text;
    ++next_;
    return true;
  }

  // NAME | NAME | ... against the names that apply where it stands.
  template <std::size_t N>
  bool ExpectStyles(const StyleName (&names)[N], std::string_view where, std::uint32_t* bits) {
    *bits = 0;
    // Each pass needs a name, and a bar after it calls for another, so a list ending in a bar
    // fails. Repeating a name just sets the same bit again. A token other than a bar ends the list
    // and is left for ExpectEnd.
    while (true) {
      const Token* t = Peek();
      if (t == nullptr || t->kind != TokenKind::Word) return Fail("expected a style name");
      std::optional<std::uint32_t> bit = FindStyle(names, t->text);
      if (!bit) {
        return Fail("style '" + t->text + "' does not apply to " + std::string(where));
      }
      *bits |= *bit;
      ++next_;
      t = Peek();
      if (t == nullptr || t->kind != TokenKind::Bar) return true;
      ++next_;
    }
  }

  template <std::size_t N>
  static std::optional<std::uint32_t> FindStyle(const StyleName (&names)[N],
                                                std::string_view name) {
    for (const StyleName& s : names) {
      if (s.name == name) return s.bit;
    }
    return std::nullopt;
  }

  // --- statements ---------------------------------------------------------

  bool ParseStatement() {
    // Consumes the keyword, so the statement parsers begin at the token after it. The reference
    // stays valid while they run because tokens_ is next changed when the following line is
    // tokenized.
    const Token& first = tokens_[next_++];
    if (first.kind != TokenKind::Word) {
      return Fail("expected a keyword at the start of the statement, not '" + first.text + "'");
    }
    switch (state_) {
      case State::TopLevel:
        return ParseTopLevel(first.text);
      case State::DialogHeader:
        return ParseDialogHeader(first.text);
      case State::DialogBody:
        return ParseDialogBody(first.text);
    }
    return false;
  }

  bool ParseTopLevel(const std::string& word) {
    if (word == "MODULE") return ParseModule();
    if (word == "BITMAP") return ParsePictureRef("bitmap", &script_->bitmaps);
    if (word == "ICON") return ParsePictureRef("icon", &script_->icons);
    if (word == "DIALOG") return ParseDialog();
    return Fail("unknown statement '" + word + "' (expected MODULE, BITMAP, ICON or DIALOG)");
  }

  bool ParseModule() {
    // Lines count from 1, so 0 means that no MODULE has been seen. The statement may also be left
    // out, and the name then stays empty.
    if (module_line_ != 0) {
      return Fail("MODULE given twice (first at line " + std::to_string(module_line_) + ")");
    }
    if (!ExpectString("module name", &script_->module) || !ExpectEnd()) return false;
    module_line_ = line_;
    return true;
  }

  // BITMAP and ICON differ in the list they fill. Ids are compared within that list, so bitmap 5
  // and icon 5 can exist together. The line is kept because the picture is loaded later, and a
  // file that cannot be read is reported against this statement.
  bool ParsePictureRef(std::string_view kind, std::vector<PictureRef>* list) {
    PictureRef ref;
    ref.line = line_;
    if (!ExpectNumber(std::string(kind) + " id", 1, kMaxResourceId, &ref.id)) return false;
    if (!ExpectString("picture file", &ref.path) || !ExpectEnd()) return false;
    if (ref.path.empty()) return Fail("empty picture file name");
    for (const PictureRef& other : *list) {
      if (other.id == ref.id) return Duplicate(kind, ref.id, other.line);
    }
    list->push_back(std::move(ref));
    return true;
  }

  bool ParseDialog() {
    DialogDef dialog;
    dialog.line = line_;
    if (!ExpectNumber("dialog id", 1, kMaxResourceId, &dialog.id)) return false;
    if (!ExpectPlace(&dialog.x, &dialog.y, &dialog.width, &dialog.height) || !ExpectEnd()) {
      return false;
    }
    for (const DialogDef& other : script_->dialogs) {
      if (other.id == dialog.id) return Duplicate("dialog", dialog.id, other.line);
    }
    // From here on back() is the dialog being read, and the state allows no other DIALOG before
    // its END.
    script_->dialogs.push_back(std::move(dialog));
    // Without this, the STYLE of the previous dialog would make the first STYLE of this one a
    // repeat.
    header_ = {};
    state_ = State::DialogHeader;
    return true;
  }

  // A position may be 0, a size starts at 1. No comma is taken after the height, because a DIALOG
  // line ends there and an item may go on with styles.
  bool ExpectPlace(int* x, int* y, int* width, int* height) {
    return ExpectNumber("x", 0, kMaxCoordinate, x) && ExpectComma("x") &&
           ExpectNumber("y", 0, kMaxCoordinate, y) && ExpectComma("y") &&
           ExpectNumber("width", 1, kMaxCoordinate, width) && ExpectComma("width") &&
           ExpectNumber("height", 1, kMaxCoordinate, height);
  }

  bool ParseDialogHeader(const std::string& word) {
    // Fetched anew for each statement; a reference kept across dialogs would dangle once the
    // vector grows.
    DialogDef& dialog = script_->dialogs.back();
    if (word == "STYLE") {
      return Once(&header_.style, "STYLE") &&
             ExpectStyles(kDialogStyles, "a dialog", &dialog.style) && ExpectEnd();
    }
    if (word == "CAPTION") {
      return Once(&header_.caption, "CAPTION") && ExpectString("caption", &dialog.caption) &&
             ExpectEnd();
    }
    if (word == "FONT") return Once(&header_.font, "FONT") && ParseFont(&dialog);
    if (word == "BEGIN") {
      if (!ExpectEnd()) return false;
      // Waits for BEGIN because STYLE and CAPTION may come in either order. The reverse case, the
      // CAPTION style without a text, passes and leaves the caption empty.
      if (header_.caption != 0 && (dialog.style & ui::kDialogCaption) == 0) {
        return Fail("dialog " + std::to_string(dialog.id) +
                    " has a CAPTION text but no CAPTION style");
      }
      state_ = State::DialogBody;
      // The limit of one default button holds per dialog.
      default_button_line_ = 0;
      return true;
    }
    return Fail("expected STYLE, CAPTION, FONT or BEGIN in dialog " + std::to_string(dialog.id) +
                ", not '" + word + "'");
  }

  // *seen_at is the line of the first use, or 0 for none, so the message can point back to it.
  bool Once(int* seen_at, std::string_view keyword) {
    if (*seen_at != 0) {
      return Fail(std::string(keyword) + " given twice (first at line " + std::to_string(*seen_at) +
                  ")");
    }
    *seen_at = line_;
    return true;
  }

  // Replaces the defaults in DialogDef, which stand when a dialog has no FONT line.
  bool ParseFont(DialogDef* dialog) {
    if (!ExpectNumber("font size", 1, 72, &dialog->fontPoints) || !ExpectComma("font size") ||
        !ExpectString("font name", &dialog->fontName) || !ExpectEnd()) {
      return false;
    }
    if (dialog->fontName.empty()) return Fail("empty font name");
    return true;
  }

  bool ParseDialogBody(const std::string& word) {
    if (word == "END") {
      if (!ExpectEnd()) return false;
      state_ = State::TopLevel;
      return true;
    }
    for (const ItemKeyword& k : kItemKeywords) {
      if (k.word == word) return ParseItem(k);
    }
    return Fail("unknown dialog item '" + word +
                "' (expected PUSHBUTTON, DEFPUSHBUTTON, LTEXT, CTEXT, RTEXT, EDITTEXT, LISTBOX "
                "or END)");
  }

  // Reads an optional text, then id, x, y, width, height and optional styles, as in PUSHBUTTON
  // "OK", 1, 10, 20, 50, 14, TABSTOP. An EDITTEXT or LISTBOX starts with the id.
  bool ParseItem(const ItemKeyword& keyword) {
    ItemDef item;
    item.kind = keyword.kind;
    item.line = line_;
    std::string where(keyword.word);
    if (!HasNoText(item.kind) && !(ExpectString("text", &item.text) && ExpectComma("the text"))) {
      return false;
    }
    if (!ExpectNumber("control id", -1, kMaxResourceId, &item.id) || !ExpectComma("the id") ||
        !ExpectPlace(&item.x, &item.y, &item.width, &item.height)) {
      return false;
    }
    if (!AtEnd()) {
      if (!ExpectComma("the height") || !ExpectItemStyles(item.kind, where, &item.style)) {
        return false;
      }
    }
    // CheckItem compares with the items already stored, so it has to come before AddItem; && also
    // ensures that the item is moved away after the check and not before.
    return ExpectEnd() && CheckItem(item) && AddItem(std::move(item));
  }

  bool ExpectItemStyles(DialogItemKind kind, const std::string& where, std::uint32_t* bits) {
    switch (kind) {
      case DialogItemKind::Edit:
        return ExpectStyles(kEditStyles, where, bits);
      case DialogItemKind::ListBox:
        return ExpectStyles(kListStyles, where, bits);
      case DialogItemKind::PushButton:
      case DialogItemKind::DefaultPushButton:
        return ExpectStyles(kButtonStyles, where, bits);
      case DialogItemKind::LeftText:
      case DialogItemKind::CentredText:
      case DialogItemKind::RightText:
        break;
    }
    // Reached by the static text kinds when a comma follows the height.
    return Fail(where + " takes no styles");
  }

  bool CheckItem(const ItemDef& item) {
    const DialogDef& dialog = script_->dialogs.back();
    // Static texts may use -1, and several may share it, as the search for duplicates below passes
    // over that id.
    if (item.id == -1 && (IsButton(item.kind) || HasNoText(item.kind))) {
      return Fail("a button, edit field or list needs a control id (not -1)");
    }
    // Item positions count from the dialog's own corner, so its x and y play no part. Edges may
    // touch: in a dialog 200 wide, x 150 with width 50 gives 200 and passes, width 51 gives 201
    // and fails. Each term is at most 32767, so the sum fits an int.
    if (item.x + item.width > dialog.width || item.y + item.height > dialog.height) {
      return Fail("item lies outside its dialog (" + std::to_string(dialog.width) + " x " +
                  std::to_string(dialog.height) + ")");
    }
    for (const ItemDef& other : dialog.items) {
      if (item.id != -1 && other.id == item.id) {
        return Fail("control id " + std::to_string(item.id) + " used twice in dialog " +
                    std::to_string(dialog.id) + " (first at line " + std::to_string(other.line) +
                    ")");
      }
    }
    // This check also records the button, so CheckItem must run once per item; a second run would
    // report the button as a clash with itself.
    if (item.kind == DialogItemKind::DefaultPushButton) {
      if (default_button_line_ != 0) {
        return Fail("a second default push button (first at line " +
                    std::to_string(default_button_line_) + ")");
      }
      default_button_line_ = line_;
    }
    return true;
  }

  bool AddItem(ItemDef item) {
    script_->dialogs.back().items.push_back(std::move(item));
    return true;
  }

  bool Finish() {
    if (state_ == State::TopLevel) return true;
    const DialogDef& dialog = script_->dialogs.back();
    // The end of the text does not show which dialog was left open, so the diagnostic points to
    // its DIALOG line.
    line_ = dialog.line;
    if (state_ == State::DialogHeader) {
      return Fail("dialog " + std::to_string(dialog.id) + " has no BEGIN");
    }
    return Fail("dialog " + std::to_string(dialog.id) + " has no END");
  }

  bool Duplicate(std::string_view kind, int id, int first_line) {
    return Fail(std::string(kind) + " id " + std::to_string(id) + " given twice (first at line " +
                std::to_string(first_line) + ")");
  }

  // Returning false lets callers write return Fail(...) and pass the stop up through Parse.
  bool Fail(std::string message) {
    *error_ = Diagnostic{file_, line_, std::move(message)};
    return false;
  }

  // Line of each header statement in the current dialog, 0 until it appears.
  struct HeaderLines {
    int style = 0;
    int caption = 0;
    int font = 0;
  };

  // A reference, so the caller's string must outlive the parser; ParseScript uses the parser
  // within a single expression.
  const std::string& file_;
  Script* script_;
  Diagnostic* error_;
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  State state_ = State::TopLevel;
  HeaderLines header_;
  int line_ = 0;
  int module_line_ = 0;
  int default_button_line_ = 0;
};

}  // namespace

// Clears *script first, so nothing from an earlier call remains. After a failure it still holds
// what was read before the fault. *error is left untouched on success.
bool ParseScript(std::string_view text, const std::string& file, Script* script,
                 Diagnostic* error) {
  *script = Script{};
  return ScriptParser(file, script, error).Parse(text);
}

}  // namespace zeb::rc
