// zebrc: the resource compiler, a build tool that turns a module's resource
// script and the picture files it names into a C++ source file defining the
// module's zeb::ui::Resources table (platform/ui/resources.h).
//
//   zebrc [--depfile <file>] <script.rc> <output.cpp> <symbol>
//   zebrc --help | --version
//
// <symbol> is the name the table is defined under, optionally qualified:
// "zeb::terminal::kResources" is defined as
//   namespace zeb::terminal { extern const zeb::ui::Resources kResources; }
// and a bare name at global scope. --depfile writes the pictures read, for
// the build to rerun zebrc when one changes.
//
// Guarantees: the output is rewritten only when its text changes, and always
// whole (temporary file, then rename); the text depends only on the inputs
// (see rc_tables.h). On any fault zebrc prints "file:line: message", leaves
// the old output alone and exits 1 (2 for a wrong command line); 0 when it
// wrote the output (or found it current), and for --help and --version.
//
// The script: one statement per line; "//" starts a comment; keywords are
// upper case; numbers are decimal; texts are in double quotes, printable
// ASCII with the escapes \" \\ \n \t.
//
//   MODULE "zebterm.dll"              the module's name, for messages
//   BITMAP <id> "pictures/x.pic"      a bitmap (any size); ids 1..65535
//   ICON <id> "pictures/y.pic"        an icon (32 x 32)
//   DIALOG <id> <x>, <y>, <width>, <height>
//   STYLE MODALFRAME | CAPTION | SYSMENU | POPUP      (any of them)
//   CAPTION "title"                   needs the CAPTION style
//   FONT <points>, "face"             default 8, "MS Sans Serif"
//   BEGIN
//     PUSHBUTTON    "text", <id>, <x>, <y>, <width>, <height> [, TABSTOP]
//     DEFPUSHBUTTON "text", <id>, <x>, <y>, <width>, <height> [, TABSTOP]
//     LTEXT | CTEXT | RTEXT "text", <id>, <x>, <y>, <width>, <height>
//     EDITTEXT <id>, <x>, <y>, <width>, <height> [, READONLY | AUTOHSCROLL | BORDER | TABSTOP]
//     LISTBOX <id>, <x>, <y>, <width>, <height> [, NOTIFY | VSCROLL | BORDER | TABSTOP | SORT]
//   END
//
// Picture paths are relative to the script's directory; the picture format
// is described in picture_file.h. Places and sizes are dialog units; items
// keep their order. Control id -1 marks a text nobody addresses; buttons,
// edit fields and lists need a real id, unique in their dialog, and a dialog
// has at most one default push button. STYLE, CAPTION and FONT each stand at
// most once, between DIALOG and BEGIN. Each item must lie inside its dialog.
// A list shows its lines sorted with SORT, and reports selection changes and
// double clicks to the dialog with NOTIFY.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/ui/rc/rc_tables.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr char kUsageLine[] = "usage: zebrc [--depfile <file>] <script.rc> <output.cpp> <symbol>\n";
constexpr char kHelp[] =
    "Compiles a module's resource script and the pictures it names into a C++\n"
    "source file that defines the module's zeb::ui::Resources table <symbol>.\n"
    "  --depfile <file>  also write the pictures read, for the build\n"
    "  --help            this text\n"
    "  --version         the program's version\n"
    "Exit status: 0 written or current, 1 a fault in the script or a file\n"
    "(\"file:line: message\" on stderr), 2 usage error.\n";

int Usage() {
  std::fputs(kUsageLine, stderr);
  return kUsage;
}

bool SameText(const fs::path& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return old == text;
}

bool WriteWhole(const fs::path& path, const std::string& text) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

// Make-style dependency line, as Ninja reads it.
std::string DepfileText(const std::string& output, const zeb::rc::CompiledResources& resources) {
  auto escape = [](const std::string& path) {
    std::string out;
    for (char c : path) {
      if (c == ' ' || c == '#') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  std::string text = escape(output) + ":";
  for (const fs::path& input : resources.inputs) text += " \\\n  " + escape(input.string());
  return text + "\n";
}

int Run(const std::string& depfile, const std::string& script, const std::string& output,
        const std::string& symbol) {
  if (!zeb::rc::IsValidSymbol(symbol)) {
    std::fprintf(stderr, "zebrc: '%s' is not a C++ name\n", symbol.c_str());
    return kUsage;
  }
  zeb::rc::CompiledResources resources;
  zeb::rc::Diagnostic error;
  if (!zeb::rc::CompileScript(script, &resources, &error)) {
    std::fprintf(stderr, "%s\n", error.ToString().c_str());
    return kFailed;
  }
  std::string text = zeb::rc::WriteTables(resources, symbol);
  if (!SameText(output, text) && !WriteWhole(output, text)) {
    std::fprintf(stderr, "zebrc: cannot write %s\n", output.c_str());
    return kFailed;
  }
  if (!depfile.empty() && !WriteWhole(depfile, DepfileText(output, resources))) {
    std::fprintf(stderr, "zebrc: cannot write %s\n", depfile.c_str());
    return kFailed;
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::printf("%s%s", kUsageLine, kHelp);
    return kOk;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("zebrc (ZEB Mail) %s\n", ZEB_VERSION);
    return kOk;
  }
  int next = 1;
  std::string depfile;
  if (argc > next && std::string_view(argv[next]) == "--depfile") {
    if (argc <= next + 1) return Usage();
    depfile = argv[next + 1];
    next += 2;
  }
  if (argc - next != 3) return Usage();
  return Run(depfile, argv[next], argv[next + 1], argv[next + 2]);
}
