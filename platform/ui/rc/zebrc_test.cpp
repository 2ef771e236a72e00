// Tests of the resource compiler: script and picture parsers meeting broken
// input (each fault reported at its line), compiling scripts with real
// picture files in a temporary directory, the tables zebrc generated for a
// small script of this test (testdata/small.rc), its list working in a
// dialog of the headless window layer, and the terminal module's real table
// compiled from resources/zebterm.rc.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/rc/picture_file.h"
#include "platform/ui/rc/rc_script.h"
#include "platform/ui/rc/rc_tables.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui.h"
#include "resources/zebterm_resources.h"

#include "tests/support/test_support.h"

namespace zeb::testing {
// Runs the compiler's functions in-process on texts held in literals or written into a scratch
// directory, and separately reads two finished tables linked into the test program: this one and
// terminal::kResources. The parser tests walk arrays of broken inputs, each paired with the line
// and a part of the message the single Diagnostic must carry. CompileScriptTest keeps one
// directory, one result and one diagnostic for the steps of a test. The table tests compare
// pictures and dialogs with values written out here, so a change to a script or picture behind a
// table needs the matching change in these expectations.
extern const ui::Resources kSmallResources;
}  // namespace zeb::testing

namespace zeb::rc {
namespace {

namespace fs = std::filesystem;
using ui::DialogItemKind;

// The standard 16-colour VGA palette every picture of the terminal uses.
constexpr std::uint32_t kVga[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Builds a valid picture text whose pixels all have the one colour index `pixel`, a hexadecimal
// digit. The 16 colour lines are complete and in index order because the parser refuses any other
// palette, so a test using this text can only fail for its size or its path.
std::string VgaPictureText(int width, int height, char pixel) {
  std::string text = "size " + std::to_string(width) + " " + std::to_string(height) + "\n";
  const char* digits = "0123456789ABCDEF";
  char line[32];
  for (int i = 0; i < 16; ++i) {
    // Index 9 becomes "color 9 FF0000": 15 characters with the line feed and a terminating zero,
    // well within the 32 of the buffer.
    std::snprintf(line, sizeof line, "color %c %06X\n", digits[i], kVga[i]);
    text += line;
  }
  text += "pixels\n";
  for (int row = 0; row < height; ++row) text += std::string(width, pixel) + "\n";
  return text;
}

// Linear search that returns a pointer into the table itself, not a copy, or null when no entry
// has the id. Bitmaps and icons are numbered separately, so the caller chooses the list to search.
const ui::Picture* FindPicture(const ui::Picture* list, std::size_t count, int id) {
  for (std::size_t i = 0; i < count; ++i) {
    if (list[i].id == id) return &list[i];
  }
  return nullptr;
}

// Finds a dialog by id whatever its place in the table; null when there is none, which callers
// must check before reading it.
const ui::DialogTemplate* FindTemplate(const ui::Resources& r, int id) {
  for (std::size_t i = 0; i < r.dialogCount; ++i) {
    if (r.dialogs[i].id == id) return &r.dialogs[i];
  }
  return nullptr;
}

// Pixels are one palette index per byte, row after row without padding: in a picture 3 wide, (1,
// 1) is byte 1 * 3 + 1 = 4. Nothing is range-checked, so x and y must lie inside the picture.
std::uint32_t ColourAt(const ui::Picture& p, int x, int y) {
  return p.palette[p.pixels[static_cast<std::size_t>(y * p.width + x)]];
}

// --- script parser ----------------------------------------------------------

struct ScriptErrorCase {
  // Shown through SCOPED_TRACE when the case fails, since the loop gives the cases no test names
  // of their own.
  const char* name;
  const char* script;
  // Counted from 1. For a dialog that is never begun or never ended this is the DIALOG line, not
  // the last line of the text.
  int line;
  const char* message;  // a part of the expected message
};

// Three lines that leave a dialog open after BEGIN, so the text that follows must supply the items
// and END. An item put directly after it stands three lines below the line before the head, which
// matters for the line numbers expected.
constexpr char kDialogHead[] =
    "DIALOG 1 0, 0, 100, 50\n"
    "STYLE CAPTION\n"
    "BEGIN\n";

const ScriptErrorCase kScriptErrors[] = {
    {"unknown statement", "MODULE \"a.dll\"\nPICTURE 1 \"a.pic\"\n", 2,
     "unknown statement 'PICTURE'"},
    {"lower-case keyword", "bitmap 1 \"a.pic\"\n", 1, "unknown statement 'bitmap'"},
    {"id zero", "\n\nBITMAP 0 \"a.pic\"\n", 3, "bitmap id 0 is out of range"},
    {"id too large", "ICON 65536 \"a.pic\"\n", 1, "out of range"},
    {"duplicate bitmap", "BITMAP 4 \"a.pic\"\nBITMAP 5 \"b.pic\"\nBITMAP 4 \"c.pic\"\n", 3,
     "bitmap id 4 given twice (first at line 1)"},
    {"same id as bitmap and icon is fine, dialogs twice not",
     "BITMAP 1 \"a.pic\"\nICON 1 \"a.pic\"\nDIALOG 1 0,0,9,9\nBEGIN\nEND\nDIALOG 1 0,0,9,9\n", 6,
     "dialog id 1 given twice (first at line 3)"},
    {"missing path", "BITMAP 4\n", 1, "expected picture file in double quotes"},
    {"empty path", "BITMAP 4 \"\"\n", 1, "empty picture file name"},
    {"unterminated text", "MODULE \"zebterm.dll\n", 1, "not closed"},
    {"unknown escape", "MODULE \"a\\q\"\n", 1, "unknown escape '\\q'"},
    {"non-ASCII text", "MODULE \"caf\xC3\xA9\"\n", 1, "printable ASCII"},
    {"stray character", "BITMAP 4 \"a.pic\" ;\n", 1, "unexpected character ';'"},
    {"trailing token", "BITMAP 4 \"a.pic\" 5\n", 1, "unexpected '5' at the end"},
    {"malformed number", "BITMAP 4x \"a.pic\"\n", 1, "malformed number '4x'"},
    {"module twice", "MODULE \"a\"\n// note\nMODULE \"b\"\n", 3,
     "MODULE given twice (first at line 1)"},
    {"dialog missing comma", "DIALOG 1 0, 0 100, 50\n", 1, "expected ',' after y"},
    {"dialog zero width", "DIALOG 1 0, 0, 0, 50\n", 1, "width 0 is out of range"},
    {"negative place", "DIALOG 1 -5, 0, 10, 50\n", 1, "x -5 is out of range"},
    {"unknown dialog style", "DIALOG 1 0, 0, 100, 50\nSTYLE CAPTION | THICKFRAME\n", 2,
     "style 'THICKFRAME' does not apply to a dialog"},
    {"style ends in a bar", "DIALOG 1 0, 0, 100, 50\nSTYLE CAPTION |\n", 2,
     "expected a style name"},
    {"caption twice", "DIALOG 1 0, 0, 100, 50\nSTYLE CAPTION\nCAPTION \"a\"\nCAPTION \"b\"\n", 4,
     "CAPTION given twice (first at line 3)"},
    {"caption text without style", "DIALOG 1 0, 0, 100, 50\nCAPTION \"a\"\nBEGIN\n", 3,
     "no CAPTION style"},
    {"font size", "DIALOG 1 0, 0, 100, 50\nFONT 0, \"MS Sans Serif\"\n", 2, "font size 0"},
    {"item before BEGIN", "DIALOG 1 0, 0, 100, 50\nLTEXT \"a\", -1, 0, 0, 10, 8\n", 2,
     "expected STYLE, CAPTION, FONT or BEGIN"},
    {"no BEGIN", "\nDIALOG 7 0, 0, 100, 50\nSTYLE CAPTION\n", 2, "dialog 7 has no BEGIN"},
    {"no END", "DIALOG 7 0, 0, 100, 50\nBEGIN\nLTEXT \"a\", -1, 0, 0, 10, 8\n", 1,
     "dialog 7 has no END"},
    {"unknown item", "DIALOG 1 0, 0, 100, 50\nBEGIN\nCHECKBOX \"a\", 3, 0, 0, 10, 8\n", 3,
     "unknown dialog item 'CHECKBOX'"},
    {"item missing text", "DIALOG 1 0, 0, 100, 50\nBEGIN\nLTEXT -1, 0, 0, 10, 8\n", 3,
     "expected text in double quotes"},
    {"item missing height", "DIALOG 1 0, 0, 100, 50\nBEGIN\nEDITTEXT 3, 0, 0, 10\n", 3,
     "expected ',' after width"},
    {"edit style on a button",
     "DIALOG 1 0, 0, 100, 50\nBEGIN\nPUSHBUTTON \"a\", 1, 0, 0, 10, 8, READONLY\n", 3,
     "style 'READONLY' does not apply to PUSHBUTTON"},
    {"styles on a text", "DIALOG 1 0, 0, 100, 50\nBEGIN\nCTEXT \"a\", -1, 0, 0, 10, 8, BORDER\n", 3,
     "CTEXT takes no styles"},
    {"button without id", "DIALOG 1 0, 0, 100, 50\nBEGIN\nPUSHBUTTON \"a\", -1, 0, 0, 10, 8\n", 3,
     "needs a control id"},
    {"id below -1", "DIALOG 1 0, 0, 100, 50\nBEGIN\nLTEXT \"a\", -2, 0, 0, 10, 8\n", 3,
     "control id -2 is out of range"},
    {"item too wide", "DIALOG 1 0, 0, 100, 50\nBEGIN\nLTEXT \"a\", -1, 60, 0, 41, 8\n", 3,
     "outside its dialog (100 x 50)"},
    {"item too low", "DIALOG 1 0, 0, 100, 50\nBEGIN\nLTEXT \"a\", -1, 0, 45, 10, 6\n", 3,
     "outside its dialog"},
    {"control id twice",
     "DIALOG 1 0, 0, 100, 50\nBEGIN\nEDITTEXT 9, 0, 0, 10, 8\nLTEXT \"a\", -1, 0, 9, 10, 8\n"
     "LTEXT \"b\", -1, 0, 9, 10, 8\nPUSHBUTTON \"c\", 9, 0, 20, 10, 8\n",
     6, "control id 9 used twice in dialog 1 (first at line 3)"},
    {"two default buttons",
     "DIALOG 1 0, 0, 100, 50\nBEGIN\nDEFPUSHBUTTON \"a\", 1, 0, 0, 10, 8\n"
     "DEFPUSHBUTTON \"b\", 2, 20, 0, 10, 8\n",
     4, "a second default push button (first at line 3)"},
    {"END with extra", "DIALOG 1 0, 0, 100, 50\nBEGIN\nEND 1\n", 3, "unexpected '1'"},
    {"statement starts with a number", "DIALOG 1 0, 0, 100, 50\nBEGIN\n1, 2\n", 3,
     "expected a keyword"},
    {"list without id", "DIALOG 1 0, 0, 100, 50\nBEGIN\nLISTBOX -1, 0, 0, 40, 30\n", 3,
     "a button, edit field or list needs a control id"},
    {"list with a text", "DIALOG 1 0, 0, 100, 50\nBEGIN\nLISTBOX \"a\", 4, 0, 0, 40, 30\n", 3,
     "expected control id"},
    {"list missing its height", "DIALOG 1 0, 0, 100, 50\nBEGIN\nLISTBOX 4, 0, 0, 40\n", 3,
     "expected ',' after width"},
    {"edit style on a list",
     "DIALOG 1 0, 0, 100, 50\nBEGIN\nLISTBOX 4, 0, 0, 40, 30, NOTIFY | READONLY\n", 3,
     "style 'READONLY' does not apply to LISTBOX"},
    {"list style on an edit field",
     "DIALOG 1 0, 0, 100, 50\nBEGIN\nEDITTEXT 4, 0, 0, 40, 12, SORT\n", 3,
     "style 'SORT' does not apply to EDITTEXT"},
    {"list outside its dialog", "DIALOG 1 0, 0, 100, 50\nBEGIN\nLISTBOX 4, 60, 0, 41, 30\n", 3,
     "outside its dialog"},
};

// Parses every case into a fresh Script and Diagnostic, so nothing left by one case can satisfy
// the next. A new fault needs only a new row in the array.
TEST(ScriptParser, ReportsEachFaultAtItsLine) {
  for (const ScriptErrorCase& c : kScriptErrors) {
    SCOPED_TRACE(c.name);
    Script script;
    Diagnostic error;
    // ASSERT rather than EXPECT: a script that parses leaves no diagnostic to compare, and the
    // test ends here with the case's name in the trace.
    ASSERT_FALSE(ParseScript(c.script, "test.rc", &script, &error));
    EXPECT_EQ(error.file, "test.rc");
    EXPECT_EQ(error.line, c.line) << error.ToString();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.ToString();
    // rfind with position 0 can match only at the start, so a result of 0 means the printed form
    // begins with "test.rc:<line>: ", the shape zebrc prints to stderr.
    EXPECT_EQ(error.ToString().rfind("test.rc:" + std::to_string(c.line) + ": ", 0), 0u);
  }
}

// Mixes CR LF with the bare LF of kDialogHead, and puts blanks, a trailing comment, a space before
// a comma and a bar without spaces into one valid script.
TEST(ScriptParser, ReadsCommentsBlanksAndWindowsLineEnds) {
  // The std::string around the first literal makes the later + operators work, since two character
  // arrays cannot be added.
  std::string text = std::string("// heading\r\n\r\n  MODULE \"m.dll\"   // trailing\r\n") +
                     kDialogHead + "  EDITTEXT 3, 1, 2, 30, 12 , BORDER|TABSTOP\r\nEND\r\n";
  Script script;
  Diagnostic error;
  ASSERT_TRUE(ParseScript(text, "t.rc", &script, &error)) << error.ToString();
  EXPECT_EQ(script.module, "m.dll");
  ASSERT_EQ(script.dialogs.size(), 1u);
  ASSERT_EQ(script.dialogs[0].items.size(), 1u);
  const ItemDef& edit = script.dialogs[0].items[0];
  EXPECT_EQ(edit.kind, DialogItemKind::Edit);
  // Comment and blank lines still count: heading 1, blank 2, MODULE 3, the three lines of
  // kDialogHead 4 to 6, and the edit field 7.
  EXPECT_EQ(edit.line, 7);
  EXPECT_EQ(edit.style, std::uint32_t{ui::kItemBorder | ui::kItemTabStop});
  // EDITTEXT has no text operand, so the item keeps an empty text.
  EXPECT_EQ(edit.text, "");
}

// Tries both sides of the limit: kMaxTextLength characters pass and one more is refused. The
// message is matched with the literal 255, so a changed limit needs a change here too.
TEST(ScriptParser, AcceptsATextOfTheLongestLengthOnly) {
  std::string longest(kMaxTextLength, 'x');
  Script script;
  Diagnostic error;
  EXPECT_TRUE(ParseScript("MODULE \"" + longest + "\"\n", "t.rc", &script, &error));
  EXPECT_FALSE(ParseScript("MODULE \"" + longest + "x\"\n", "t.rc", &script, &error));
  EXPECT_NE(error.message.find("longer than 255"), std::string::npos) << error.ToString();
}

// --- picture parser ---------------------------------------------------------

struct PictureErrorCase {
  // Names the case in the trace of a failing check.
  const char* name;
  // A std::string, unlike the script cases, because most of these texts are joined at run time
  // from a size line, Palette() and rows.
  std::string text;
  int line;  // 0: the fault belongs to the whole file
  const char* message;
};

// Gives the first `colours` palette lines, in order, with colour i holding the value i: index 10
// becomes "color A 00000A". `colours` must be from 0 to 16, as the digits come from a literal with
// 16 of them; fewer than 16 makes a palette that is deliberately incomplete.
std::string Palette(int colours) {
  std::string text;
  for (int i = 0; i < colours; ++i) {
    text += "color " + std::string(1, "0123456789ABCDEF"[i]) + " 00000" +
            std::string(1, "0123456789ABCDEF"[i]) + "\n";
  }
  return text;
}

TEST(PictureParser, ReportsEachFaultAtItsLine) {
  const std::string head = "size 2 2\n" + Palette(16) + "pixels\n";  // rows start at line 19
  const PictureErrorCase cases[] = {
      {"empty", "", 0, "no 'size' line"},
      {"only comments", "# nothing\n\n", 0, "no 'size' line"},
      {"colour before size", "color 0 000000\n", 1, "expected 'size"},
      {"size zero", "size 0 4\n", 1, "from 1 to 256"},
      {"size too large", "# big\nsize 257 1\n", 2, "from 1 to 256"},
      {"size missing height", "size 4\n", 1, "from 1 to 256"},
      {"size not a number", "size 4 four\n", 1, "from 1 to 256"},
      {"fifteen colours", "size 1 1\n" + Palette(15) + "pixels\n0\n", 17, "has 15 colours"},
      {"colours out of order", "size 1 1\ncolor 0 000000\ncolor 2 000000\n", 3,
       "colour index must be 1"},
      {"seventeen colours", "size 1 1\n" + Palette(16) + "color 0 000000\n", 18,
       "more than 16 colours"},
      {"short colour", "size 1 1\ncolor 0 00000\n", 2, "six hexadecimal digits"},
      {"colour not hex", "size 1 1\ncolor 0 00G000\n", 2, "six hexadecimal digits"},
      {"no pixels section", "size 1 1\n" + Palette(16), 0, "no 'pixels' section"},
      {"short row", head + "0\n", 19, "row has 1 pixels, expected 2"},
      {"long row", head + "00\n000\n", 20, "row has 3 pixels, expected 2"},
      {"not a digit", head + "0G\n", 19, "'G' is not a colour index"},
      {"too few rows", head + "00\n", 0, "has 1 rows, expected 2"},
      {"text after last row", head + "00\n00\n00\n", 21, "after the last pixel row"},
  };
  for (const PictureErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    PictureData picture;
    Diagnostic error;
    // Stops the test at the first text that wrongly parses, because its diagnostic would mean
    // nothing to the checks below.
    ASSERT_FALSE(ParsePicture(c.text, "p.pic", &picture, &error));
    EXPECT_EQ(error.file, "p.pic");
    EXPECT_EQ(error.line, c.line) << error.ToString();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.ToString();
  }
}

// Covers what the format tolerates: CR LF, lower-case hexadecimal digits in colours and rows, and
// comments, empty lines and surrounding blanks, even between pixel rows.
TEST(PictureParser, ReadsPaletteAndPixelsRowByRow) {
  // Palette(15) supplies indices 0 to E, and the sixteenth line is written by hand to give index F
  // a lower-case colour.
  std::string text = "# a comment\r\nsize 3 2\r\n" + Palette(15) +
                     "color F abcdef\r\n\r\npixels\r\n0Fa\r\n# between rows\r\n  e12  \r\n";
  PictureData picture;
  Diagnostic error;
  ASSERT_TRUE(ParsePicture(text, "p.pic", &picture, &error)) << error.ToString();
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(picture.palette[0], 0x000000u);
  EXPECT_EQ(picture.palette[10], 0x00000Au);
  EXPECT_EQ(picture.palette[15], 0xABCDEFu);
  // "0Fa" gives 0, 15, 10 and "e12" gives 14, 1, 2, joined without a gap: one byte per pixel, not
  // two pixels packed into one.
  EXPECT_EQ(picture.pixels, (std::vector<std::uint8_t>{0, 15, 10, 14, 1, 2}));
}

// --- compiling with picture files --------------------------------------------

class CompileScriptTest : public ::testing::Test {
 protected:
  // Opening a file for writing does not create its directory, so "pictures" must exist before any
  // test writes a picture into it.
  void SetUp() override { fs::create_directories(dir_ / "pictures"); }

  // `name` is relative to the scratch directory. The stream is a temporary, closed at the end of
  // the statement, so the text is on disk before the compiler reads it. Binary mode keeps the line
  // ends exactly as given.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Writes `script` over test.rc and compiles it, leaving the outcome in compiled_ and error_.
  // Picture files must be written first. A test may call it repeatedly; each call replaces the
  // script but keeps the pictures already there.
  bool Compile(const std::string& script) {
    Write("test.rc", script);
    return CompileScript(dir_ / "test.rc", &compiled_, &error_);
  }

  // Must stay declared before dir_: members are initialised in the order of their declaration, and
  // dir_ is made from this object's path.
  zeb::testing::TempDir scratch_;
  fs::path dir_{scratch_.path()};
  // Filled by Compile() and meaningful only after it returned true.
  CompiledResources compiled_;
  // Shared by the calls of one test, so its content is checked directly after the call expected to
  // fail.
  Diagnostic error_;
};

// With no line to blame, the printed form goes straight from the file name to the message, without
// a number between them.
TEST_F(CompileScriptTest, MissingScriptIsReported) {
  EXPECT_FALSE(CompileScript(dir_ / "absent.rc", &compiled_, &error_));
  EXPECT_NE(error_.ToString().find("absent.rc: cannot read"), std::string::npos);
}

TEST_F(CompileScriptTest, MissingPictureIsReportedAtTheScriptLine) {
  EXPECT_FALSE(Compile("MODULE \"m\"\nBITMAP 3 \"pictures/none.pic\"\n"));
  EXPECT_EQ(error_.line, 2);
  EXPECT_NE(error_.message.find("cannot read picture file"), std::string::npos);
  EXPECT_NE(error_.file.find("test.rc"), std::string::npos);
}

TEST_F(CompileScriptTest, PictureFaultNamesThePictureAndItsLine) {
  Write("pictures/bad.pic", "size 2 1\n" + Palette(16) + "pixels\n0\n");
  EXPECT_FALSE(Compile("BITMAP 3 \"pictures/bad.pic\"\n"));
  EXPECT_NE(error_.file.find("bad.pic"), std::string::npos) << error_.ToString();
  EXPECT_EQ(error_.line, 19);
}

TEST_F(CompileScriptTest, IconMustBe32By32) {
  Write("pictures/big.pic", VgaPictureText(36, 36, '7'));
  EXPECT_TRUE(Compile("BITMAP 3 \"pictures/big.pic\"\n")) << error_.ToString();
  EXPECT_FALSE(Compile("\nICON 3 \"pictures/big.pic\"\n"));
  EXPECT_EQ(error_.line, 2);
  EXPECT_NE(error_.message.find("icon 3 is 36 x 36; an icon must be 32 x 32"), std::string::npos);
}

// The picture exists and is valid, so only the form of its path can be the reason for the refusal.
TEST_F(CompileScriptTest, AbsolutePicturePathIsRefused) {
  Write("pictures/a.pic", VgaPictureText(1, 1, '0'));
  std::string absolute = (dir_ / "pictures/a.pic").string();
  EXPECT_FALSE(Compile("BITMAP 3 \"" + absolute + "\"\n"));
  EXPECT_NE(error_.message.find("relative"), std::string::npos);
}

// Compiles one script in two directories and compares the generated texts byte for byte, then
// looks for the fragments that show how names, texts and palettes are written.
TEST_F(CompileScriptTest, GeneratedSourceDependsOnlyOnTheInputs) {
  Write("pictures/a.pic", VgaPictureText(2, 2, 'C'));
  Write("pictures/b.pic", VgaPictureText(32, 32, '7'));
  // After C++ unescaping the script contains "Say \"hi\"" and "a\\b". The parser removes that
  // escaping and WriteTables must put it back, or the generated source would not compile or would
  // hold other texts.
  const std::string script =
      "MODULE \"m.dll\"\nBITMAP 3 \"pictures/a.pic\"\nICON 9 \"pictures/b.pic\"\n"
      "DIALOG 4 0, 0, 50, 20\nSTYLE CAPTION\nCAPTION \"Say \\\"hi\\\"\"\nBEGIN\n"
      "LTEXT \"a\\\\b\", -1, 0, 0, 10, 8\nEND\n";
  ASSERT_TRUE(Compile(script)) << error_.ToString();
  // The script itself and its two pictures; this is the list from which zebrc writes the depfile.
  EXPECT_EQ(compiled_.inputs.size(), 3u);
  EXPECT_EQ(compiled_.scriptName, "test.rc");
  std::string first = WriteTables(compiled_, "zeb::x::kTable");

  // The same inputs elsewhere give the same bytes: no paths, no dates.
  fs::path moved = dir_ / "moved";
  // copy_file does not create directories, so the target's "pictures" has to be made before the
  // loop.
  fs::create_directories(moved / "pictures");
  for (const char* name : {"test.rc", "pictures/a.pic", "pictures/b.pic"}) {
    fs::copy_file(dir_ / name, moved / name);
  }
  CompiledResources again;
  ASSERT_TRUE(CompileScript(moved / "test.rc", &again, &error_)) << error_.ToString();
  EXPECT_EQ(WriteTables(again, "zeb::x::kTable"), first);
  // Equal output alone would not exclude a path both runs share; this rules out the scratch
  // directory, which is also the parent of `moved`.
  EXPECT_EQ(first.find(dir_.string()), std::string::npos);

  EXPECT_NE(first.find("namespace zeb::x {"), std::string::npos);
  EXPECT_NE(first.find("extern const zeb::ui::Resources kTable;"), std::string::npos);
  EXPECT_NE(first.find("\"Say \\\"hi\\\"\""), std::string::npos);
  EXPECT_NE(first.find("\"a\\\\b\""), std::string::npos);
  // One palette for both pictures.
  EXPECT_NE(first.find("kPalette0"), std::string::npos);
  // Both pictures come from VgaPictureText and so have equal palettes; a second table would mean
  // that sharing failed.
  EXPECT_EQ(first.find("kPalette1"), std::string::npos);

  std::string bare = WriteTables(compiled_, "kTable");
  // A symbol without qualification is defined at global scope, so no named zeb namespace may be
  // opened. The anonymous one around the data does not match this search.
  EXPECT_EQ(bare.find("namespace zeb"), std::string::npos);
  EXPECT_NE(bare.find("extern const zeb::ui::Resources kTable;"), std::string::npos);
}

// The refused names cover an empty name, a leading and a trailing "::", a third colon, a digit at
// the start, and a hyphen and a space inside. WriteTables requires a name accepted here.
TEST(SymbolName, QualifiedNamesAreAcceptedAndOthersRefused) {
  for (const char* good : {"kResources", "zeb::terminal::kResources", "_a1::b_2"}) {
    EXPECT_TRUE(IsValidSymbol(good)) << good;
  }
  for (const char* bad : {"", "::kResources", "zeb::", "zeb:::k", "1abc", "zeb::a-b", "a b"}) {
    EXPECT_FALSE(IsValidSymbol(bad)) << bad;
  }
}

// --- the small script's generated tables -------------------------------------

TEST(SmallTable, PicturesCarryTheirPixelsAndPalettes) {
  const ui::Resources& r = zeb::testing::kSmallResources;
  EXPECT_STREQ(r.module, "small.dll");
  // ASSERT guards the indexing below: with fewer entries the tests would read past the end of the
  // arrays.
  ASSERT_EQ(r.bitmapCount, 2u);
  ASSERT_EQ(r.iconCount, 1u);
  EXPECT_EQ(r.bitmaps[0].id, 7);  // script order
  EXPECT_EQ(r.bitmaps[1].id, 8);

  const ui::Picture& checker = r.bitmaps[0];
  EXPECT_EQ(checker.width, 3);
  EXPECT_EQ(checker.height, 2);
  // Two rows of three: 0 F 1, then A 2 B. Six different values make swapped rows, columns or
  // digits show up.
  const std::uint8_t expected[] = {0x0, 0xF, 0x1, 0xA, 0x2, 0xB};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(checker.pixels[i], expected[i]) << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(checker.palette[i], kVga[i]) << i;

  const ui::Picture& stripe = r.bitmaps[1];
  EXPECT_EQ(stripe.width, 4);
  EXPECT_EQ(stripe.height, 1);
  // This picture has a palette of its own, so reading it with the shared one would give another
  // colour here.
  EXPECT_EQ(stripe.palette[15], 0x0F1E2Du);
  EXPECT_EQ(ColourAt(stripe, 0, 0), 0x0F1E2Du);
  EXPECT_EQ(ColourAt(stripe, 3, 0), 0x0C1824u);

  const ui::Picture& icon = r.icons[0];
  EXPECT_EQ(icon.id, 1);
  EXPECT_EQ(icon.width, 32);
  // Compares the two pointers, not the colours behind them: the icon and the bitmap must refer to
  // the very same array.
  EXPECT_EQ(icon.palette, checker.palette);  // the same palette is written once
  // Columns 5 and 26 mirror each other in a row of 32 (31 - 5 = 26) yet differ in colour, so a
  // picture flipped left to right would fail.
  EXPECT_EQ(ColourAt(icon, 5, 5), 0x0000FFu);
  EXPECT_EQ(ColourAt(icon, 26, 5), 0xFFFFFFu);
  EXPECT_EQ(ColourAt(icon, 6, 5), 0xC0C0C0u);
}

// Compares the first dialog item by item, then a dialog without any optional statement to pin the
// defaults.
TEST(SmallTable, DialogsCarryTheirItemsAndStyles) {
  const ui::Resources& r = zeb::testing::kSmallResources;
  ASSERT_EQ(r.dialogCount, 2u);
  const ui::DialogTemplate& d = r.dialogs[0];
  EXPECT_EQ(d.id, 10);
  // The tab, quotes and backslash have gone through two rounds of escaping, in the script and in
  // the generated C++, and must come out as single characters.
  EXPECT_STREQ(d.caption, "Tab\there \"quoted\" back\\slash");
  EXPECT_EQ((std::vector<int>{d.x, d.y, d.width, d.height}), (std::vector<int>{1, 2, 120, 60}));
  EXPECT_STREQ(d.fontName, "Courier New");
  EXPECT_EQ(d.fontPoints, 10);
  EXPECT_EQ(d.style, std::uint32_t{ui::kDialogPopup | ui::kDialogCaption | ui::kDialogSystemMenu |
                                   ui::kDialogModalFrame});

  struct Expected {
    DialogItemKind kind;
    int id;
    const char* text;
    int x, y, width, height;
    std::uint32_t style;
  };
  // In script order, which the table keeps. Two items reach the dialog's edge exactly and are
  // still inside: the centred text ends at 0 + 120 = 120 of 120, and the last list at 58 + 2 = 60
  // of 60.
  const Expected items[] = {
      {DialogItemKind::LeftText, -1, "Left", 0, 0, 40, 8, 0},
      {DialogItemKind::Edit, 5, "", 10, 10, 30, 12,
       ui::kItemReadOnly | ui::kItemAutoHScroll | ui::kItemBorder | ui::kItemTabStop},
      {DialogItemKind::PushButton, 6, "Go", 50, 40, 30, 14, ui::kItemTabStop},
      {DialogItemKind::DefaultPushButton, 7, "Stop", 85, 40, 30, 14, 0},
      {DialogItemKind::CentredText, 8, "", 0, 20, 120, 8, 0},
      {DialogItemKind::RightText, -1, "Right", 60, 0, 60, 8, 0},
      {DialogItemKind::ListBox, 9, "", 0, 30, 45, 28,
       ui::kItemNotify | ui::kItemVScroll | ui::kItemBorder | ui::kItemTabStop | ui::kItemSort},
      {DialogItemKind::ListBox, 3, "", 0, 58, 20, 2, 0},
  };
  // The loop runs to d.itemCount and indexes `items` with it, so unequal counts must end the test
  // before that.
  ASSERT_EQ(d.itemCount, std::size(items));
  for (std::size_t i = 0; i < d.itemCount; ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    const ui::DialogItem& got = d.items[i];
    EXPECT_EQ(got.kind, items[i].kind);
    EXPECT_EQ(got.id, items[i].id);
    EXPECT_STREQ(got.text, items[i].text);
    EXPECT_EQ((std::vector<int>{got.x, got.y, got.width, got.height}),
              (std::vector<int>{items[i].x, items[i].y, items[i].width, items[i].height}));
    EXPECT_EQ(got.style, items[i].style);
  }

  const ui::DialogTemplate& empty = r.dialogs[1];
  EXPECT_EQ(empty.id, 11);
  EXPECT_STREQ(empty.caption, "");
  // No FONT statement stands behind this dialog's values: 8 points and "MS Sans Serif" are the
  // defaults, as the empty caption and zero style are.
  EXPECT_STREQ(empty.fontName, "MS Sans Serif");
  EXPECT_EQ(empty.fontPoints, 8);
  EXPECT_EQ(empty.style, 0u);
  EXPECT_EQ(empty.itemCount, 0u);
  // A dialog without items has a null pointer instead of an empty array, so users of a template
  // must go by itemCount.
  EXPECT_EQ(empty.items, nullptr);
}

// The list the script declares, compiled, is a list of the dialog in the
// window layer: sorted, reporting its selections to the dialog procedure.
std::vector<int> g_listNotes;  // what the small dialog's list reported

// Fills the list in unsorted order when the dialog opens, so that sorted lines can only come from
// the list's SORT style, and records each notification from control 9. It is a plain function
// without captures, which is why the record is a global. A double click closes the dialog with the
// selected row as its result.
std::intptr_t SmallDialogProc(ui::Window dialog, const ui::Message* message) {
  const ui::Window list = ui::GetControl(dialog, 9);
  if (message->kind == ui::MessageKind::InitDialog) {
    for (const char* line : {"zeta", "Alpha", "beta"}) ui::ListAdd(list, line);
  } else if (message->kind == ui::MessageKind::Command && message->id == 9) {
    g_listNotes.push_back(message->notification);
    if (message->notification == ui::kListDoubleClick) {
      ui::EndDialog(dialog, ui::ListGetSelection(list));
    }
  }
  return 1;
}

// Runs the real dialog call without a screen. The callback given to ExpectDialog plays the user
// while DialogBox is running, so it must be registered before that call; lines are collected there
// because the list belongs to the open dialog.
TEST(SmallTable, ItsListWorksInADialog) {
  ui::HeadlessUi headless;
  // The record is global and would otherwise keep entries when the test is repeated in the same
  // process.
  g_listNotes.clear();
  std::vector<std::string> lines;
  headless.ExpectDialog(10, [&](ui::RunningDialog& dialog) {
    const ui::Window list = ui::GetControl(dialog.handle(), 9);
    EXPECT_EQ(ui::GetFocus(), ui::GetControl(dialog.handle(), 5));  // the first TABSTOP item
    for (int i = 0; i < ui::ListCount(list); ++i) lines.push_back(ui::ListGetText(list, i));
    EXPECT_TRUE(dialog.Select(9, 0));
    // Ends the dialog through SmallDialogProc, so it must be the last action of the callback.
    EXPECT_TRUE(dialog.DoubleClick(9, 1));
  });
  // Row 1 was double-clicked, and the procedure passes that row to EndDialog, which makes it the
  // result of DialogBox.
  EXPECT_EQ(ui::DialogBox(zeb::testing::kSmallResources, 10, 0, SmallDialogProc), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  // Selecting row 0 reports one change. The double click on row 1 reports two things, first the
  // changed selection and then the click itself, so the selection is already current when the
  // procedure reads it.
  EXPECT_EQ(g_listNotes, (std::vector<int>{ui::kListSelectionChange, ui::kListSelectionChange,
                                           ui::kListDoubleClick}));
}

// --- the terminal module's resources -----------------------------------------

using terminal::ButtonFace;

// Coordinates on a face run from 0 to 35.
constexpr int kFaceSide = 36;
constexpr int kFrame = 3;  // outline and two-pixel bevel

// Fifteen faces, each with a normal and a pressed bitmap. A face added to the terminal belongs
// here too, and the totals of 30 and 31 checked below grow with it.
const ButtonFace kFaces[] = {
    terminal::kFaceOpenFolder,   terminal::kFaceNetId,       terminal::kFaceSignatureOn,
    terminal::kFaceSignatureOff, terminal::kFaceAddressBook, terminal::kFaceClose,
    terminal::kFacePrevious,     terminal::kFaceNext,        terminal::kFaceRead,
    terminal::kFaceDelete,       terminal::kFaceCompose,     terminal::kFacePrint,
    terminal::kFacePost,         terminal::kFaceAddAddress,  terminal::kFaceAttach,
};

// Looks up a bitmap of the terminal and always gives the caller a usable reference. A missing id
// is recorded as a failure without ending the test, and a 1 x 1 black picture stands in; it is
// static because the reference outlives the call. Loops over whole faces must therefore check the
// size before they read pixels.
const ui::Picture& Bitmap(int id) {
  const ui::Resources& r = terminal::kResources;
  const ui::Picture* p = FindPicture(r.bitmaps, r.bitmapCount, id);
  if (p == nullptr) {
    ADD_FAILURE() << "no bitmap " << id;
    static const std::uint32_t palette[16] = {};
    static const std::uint8_t pixel[1] = {};
    static const ui::Picture none{0, 1, 1, palette, pixel};
    return none;
  }
  return *p;
}

TEST(TerminalResources, EveryFaceIsThereAt36By36WithTheLogoAt40By18) {
  const ui::Resources& r = terminal::kResources;
  EXPECT_STREQ(r.module, "zebterm.dll");
  std::set<int> ids;
  for (const ButtonFace& face : kFaces) {
    for (int id : {face.normal, face.pressed}) {
      SCOPED_TRACE("bitmap " + std::to_string(id));
      const ui::Picture& p = Bitmap(id);
      EXPECT_EQ(p.width, kFaceSide);
      EXPECT_EQ(p.height, kFaceSide);
      ids.insert(id);
    }
  }
  // A set drops repeats, so 15 * 2 = 30 also proves that no two faces share a bitmap id.
  EXPECT_EQ(ids.size(), 30u);
  const ui::Picture& logo = Bitmap(terminal::kBitmapLogo);
  EXPECT_EQ(logo.width, 40);
  EXPECT_EQ(logo.height, 18);
  // The four corners of a 40 x 18 picture, whose last column is 39 and last row 17.
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 17}, {39, 17}}) {
    EXPECT_EQ(ColourAt(logo, x, y), 0xC0C0C0u) << x << "," << y;
  }
  // The 30 face bitmaps and the logo, so an extra bitmap in the script fails here even though
  // nothing looks it up.
  EXPECT_EQ(r.bitmapCount, 31u);
}

// The count together with the four lookups leaves no room for an icon beyond those listed.
TEST(TerminalResources, IconsAre32By32) {
  const ui::Resources& r = terminal::kResources;
  EXPECT_EQ(r.iconCount, 4u);
  for (int id : {terminal::kIconOption, terminal::kIconMail, terminal::kIconSignature,
                 terminal::kIconAddressBook}) {
    SCOPED_TRACE("icon " + std::to_string(id));
    const ui::Picture* icon = FindPicture(r.icons, r.iconCount, id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
  }
}

// Walks the table itself rather than a list of ids, so a picture added later is covered without a
// change here. Colours are compared by value; whether the pictures share one array does not
// matter.
TEST(TerminalResources, EveryPictureUsesTheVgaPalette) {
  const ui::Resources& r = terminal::kResources;
  for (const auto& [list, count] : {std::pair{r.bitmaps, r.bitmapCount}, {r.icons, r.iconCount}}) {
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE("picture " + std::to_string(list[i].id));
      for (int c = 0; c < 16; ++c) EXPECT_EQ(list[i].palette[c], kVga[c]) << c;
    }
  }
}

// The pressed face is the normal one sunken: the bevel's light and dark
// sides swap, and the glyph moves one pixel right and down.
TEST(TerminalResources, PressedFaceIsTheNormalFaceSunken) {
  constexpr std::uint32_t kLight = 0xFFFFFF, kDark = 0x808080, kOutline = 0x000000;
  for (const ButtonFace& face : kFaces) {
    SCOPED_TRACE("faces " + std::to_string(face.normal) + "/" + std::to_string(face.pressed));
    const ui::Picture& up = Bitmap(face.normal);
    const ui::Picture& down = Bitmap(face.pressed);
    if (up.width != kFaceSide || down.width != kFaceSide) continue;
    for (int i = 0; i < kFaceSide; ++i) {
      EXPECT_EQ(ColourAt(up, i, 0), kOutline);
      EXPECT_EQ(ColourAt(down, kFaceSide - 1, i), kOutline);
    }
    // Runs from 3 to 32 and so leaves out the bevel's corners, where the light and dark sides
    // meet.
    for (int i = kFrame; i < kFaceSide - kFrame; ++i) {
      // The bevel is pixels 1 and 2 from each side; on the far side these are 36 - 1 - 1 = 34 and
      // 36 - 1 - 2 = 33.
      for (int edge : {1, 2}) {
        EXPECT_EQ(ColourAt(up, i, edge), kLight);                 // top
        EXPECT_EQ(ColourAt(up, edge, i), kLight);                 // left
        EXPECT_EQ(ColourAt(up, i, kFaceSide - 1 - edge), kDark);  // bottom
        EXPECT_EQ(ColourAt(up, kFaceSide - 1 - edge, i), kDark);  // right
        EXPECT_EQ(ColourAt(down, i, edge), kDark);
        EXPECT_EQ(ColourAt(down, edge, i), kDark);
        EXPECT_EQ(ColourAt(down, i, kFaceSide - 1 - edge), kLight);
        EXPECT_EQ(ColourAt(down, kFaceSide - 1 - edge, i), kLight);
      }
    }
    int differing = 0;
    // The area inside the frame is 3 to 32. Stopping at 31 keeps the shifted pixel, at most 32,
    // inside it; one step further would compare the glyph with the bevel at 33.
    for (int y = kFrame; y < kFaceSide - kFrame - 1; ++y) {
      for (int x = kFrame; x < kFaceSide - kFrame - 1; ++x) {
        EXPECT_EQ(ColourAt(down, x + 1, y + 1), ColourAt(up, x, y)) << x << "," << y;
        // Takes the top left pixel inside the frame as the background and counts what differs from
        // it. Without this an entirely blank face would pass the shift check.
        if (ColourAt(up, x, y) != ColourAt(up, kFrame, kFrame)) ++differing;
      }
    }
    EXPECT_GT(differing, 40) << "the face carries a glyph";
  }
}

// Compares every pair once: 30 bitmaps make 30 * 29 / 2 = 435 pairs. This catches a picture
// entered under two ids, which the check for distinct ids cannot see.
TEST(TerminalResources, EveryFaceDiffersFromEveryOther) {
  std::vector<int> ids;
  for (const ButtonFace& face : kFaces) ids.insert(ids.end(), {face.normal, face.pressed});
  for (std::size_t a = 0; a < ids.size(); ++a) {
    for (std::size_t b = a + 1; b < ids.size(); ++b) {
      const ui::Picture& p = Bitmap(ids[a]);
      const ui::Picture& q = Bitmap(ids[b]);
      // Pictures of different size differ already, and std::equal would otherwise read q over the
      // length of p.
      if (p.width != q.width || p.height != q.height) continue;
      // Compares palette indices, not colours, which is enough as long as all pictures use the
      // same palette, a rule EveryPictureUsesTheVgaPalette checks.
      bool same = std::equal(p.pixels, p.pixels + p.width * p.height, q.pixels);
      EXPECT_FALSE(same) << "bitmaps " << ids[a] << " and " << ids[b];
    }
  }
}

// One row of kDialogs in the order of its fields: kind, id, text, place and size in dialog units,
// style bits.
struct ExpectedItem {
  DialogItemKind kind;
  int id;
  const char* text;
  int x, y, width, height;
  std::uint32_t style;
};

// Has no font fields, because every dialog of the terminal is expected to use the default font and
// the test checks that directly.
struct ExpectedDialog {
  int id;
  const char* caption;
  int x, y, width, height;
  std::uint32_t style;
  std::vector<ExpectedItem> items;
};

// The style shared by all six dialogs; only the printing dialog, id 3, adds the popup style to it.
constexpr std::uint32_t kModal = ui::kDialogModalFrame | ui::kDialogCaption | ui::kDialogSystemMenu;
constexpr auto kDef = DialogItemKind::DefaultPushButton;
constexpr auto kPush = DialogItemKind::PushButton;
constexpr auto kCentre = DialogItemKind::CentredText;
constexpr auto kRight = DialogItemKind::RightText;
constexpr auto kEdit = DialogItemKind::Edit;
constexpr auto kLeft = DialogItemKind::LeftText;
constexpr auto kList = DialogItemKind::ListBox;
constexpr std::uint32_t kTab = ui::kItemTabStop;

// Written out by hand rather than derived from the script, so an unintended edit there is noticed.
// Items stand in table order. Details that are easily "corrected" by mistake: in dialog 4 the
// default button is Cancel, not Add; dialog 3 has no default button; the read-only field in dialog
// 2 is not a tab stop; and the "&" in button texts is part of the stored text.
const ExpectedDialog kDialogs[] = {
    {1,
     "UserID Editor",
     91,
     73,
     194,
     119,
     kModal,
     {{kDef, 1, "Yes", 42, 96, 50, 14, kTab},
      {kPush, 2, "No", 102, 96, 50, 14, kTab},
      {kCentre, -1, "Your e-mail address is", 27, 9, 139, 8, 0},
      {kCentre, 3, "", 27, 26, 139, 8, 0},
      {kCentre, -1, "Your UserID is", 27, 43, 139, 8, 0},
      {kCentre, 4, "", 27, 61, 139, 8, 0},
      {kCentre, -1, "Do you want to change your UserID?", 27, 77, 139, 8, 0}}},
    {2,
     "Userid Editor",
     87,
     75,
     194,
     87,
     kModal,
     {{kEdit, 102, "", 69, 33, 117, 12, ui::kItemBorder | ui::kItemAutoHScroll | kTab},
      {kDef, 1, "OK", 42, 60, 50, 14, kTab},
      {kPush, 2, "Cancel", 102, 60, 50, 14, kTab},
      {kRight, -1, "Your old userid", 9, 10, 56, 8, 0},
      {kEdit, 101, "", 69, 9, 117, 12, ui::kItemReadOnly},
      {kRight, -1, "Your new userid", 5, 35, 60, 8, 0}}},
    {3,
     "ZEB Ovrelin!",
     72,
     50,
     141,
     86,
     kModal | ui::kDialogPopup,
     {{kPush, 2, "Cancel", 45, 56, 50, 14, kTab}, {kCentre, -1, "Printing...", 40, 20, 60, 8, 0}}},
    {4,
     "Add Address",
     79,
     85,
     207,
     89,
     kModal,
     {{kRight, -1, "Name", 10, 10, 51, 8, 0},
      {kEdit, 101, "", 67, 8, 128, 12, ui::kItemAutoHScroll | kTab},
      {kRight, -1, "E-Mail Address", 10, 33, 51, 8, 0},
      {kEdit, 102, "", 67, 31, 127, 12, ui::kItemAutoHScroll | kTab},
      {kPush, 1, "Add", 37, 64, 50, 14, kTab},
      {kDef, 2, "Cancel", 120, 64, 50, 14, kTab}}},
    {5,
     "Confirmation",
     88,
     95,
     194,
     62,
     kModal,
     {{kDef, 1, "OK", 73, 40, 50, 14, kTab},
      {kCentre, 201, "Your message has been posted!", 14, 14, 165, 8, 0}}},
    {6,
     "Detach attached files",
     40,
     30,
     280,
     152,
     kModal,
     {{kLeft, -1, "Files attached to this mail:", 8, 6, 264, 8, 0},
      {kList, 601, "", 8, 17, 264, 78,
       ui::kItemNotify | ui::kItemVScroll | ui::kItemBorder | kTab},
      {kLeft, -1, "Save into:", 8, 104, 40, 8, 0},
      {kEdit, 602, "", 50, 102, 168, 12, ui::kItemAutoHScroll | ui::kItemBorder | kTab},
      {kPush, 603, "&Browse...", 222, 101, 50, 14, kTab},
      {kDef, 604, "Save &all", 8, 130, 60, 14, kTab},
      {kPush, 605, "&Save", 74, 130, 60, 14, kTab},
      {kPush, 2, "Close", 212, 130, 60, 14, kTab}}},
};

// Dialogs are looked up by id, so their order in the table is free, while items are compared by
// position. The equal count and one successful lookup for each expected id together exclude any
// further dialog.
TEST(TerminalResources, DialogsHoldExactlyTheirItems) {
  const ui::Resources& r = terminal::kResources;
  EXPECT_EQ(r.dialogCount, std::size(kDialogs));
  for (const ExpectedDialog& want : kDialogs) {
    SCOPED_TRACE("dialog " + std::to_string(want.id));
    const ui::DialogTemplate* d = FindTemplate(r, want.id);
    // Ends the test instead of going on, since everything below reads through this pointer.
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->caption, want.caption);
    EXPECT_EQ((std::vector<int>{d->x, d->y, d->width, d->height}),
              (std::vector<int>{want.x, want.y, want.width, want.height}));
    EXPECT_EQ(d->style, want.style);
    EXPECT_STREQ(d->fontName, "MS Sans Serif");
    EXPECT_EQ(d->fontPoints, 8);
    // Must hold before the loop, which uses the table's count to index want.items.
    ASSERT_EQ(d->itemCount, want.items.size());
    for (std::size_t i = 0; i < d->itemCount; ++i) {
      SCOPED_TRACE("item " + std::to_string(i));
      const ui::DialogItem& got = d->items[i];
      const ExpectedItem& item = want.items[i];
      EXPECT_EQ(got.kind, item.kind);
      EXPECT_EQ(got.id, item.id);
      EXPECT_STREQ(got.text, item.text);
      EXPECT_EQ((std::vector<int>{got.x, got.y, got.width, got.height}),
                (std::vector<int>{item.x, item.y, item.width, item.height}));
      EXPECT_EQ(got.style, item.style);
    }
  }
}

}  // namespace
}  // namespace zeb::rc
