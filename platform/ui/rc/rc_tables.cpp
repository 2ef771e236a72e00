// Loading of the pictures a script names and generation of the C++ tables.
#include "platform/ui/rc/rc_tables.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace zeb::rc {
namespace {

namespace fs = std::filesystem;

// Reads a script and the pictures it names into a CompiledResources, then prints that as C++
// source. CompileScript parses the script first, because its picture references tell LoadPictures
// what to read, and reports the first fault through a Diagnostic. WriteTables takes the filled
// result and has TableWriter build the text in memory, each array ahead of the tables that refer
// to it. The written names, such as kPalette0 or kBitmaps, are put together in several methods and
// have to agree between them.
bool ReadFile(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool LoadPicture(const fs::path& directory, const std::string& script_file, const PictureRef& ref,
                 std::vector<fs::path>* inputs, PictureData* picture, Diagnostic* error) {
  fs::path relative(ref.path);
  // Joining a directory with an absolute path yields the absolute path alone, so the script's
  // directory would be ignored.
  if (relative.is_absolute()) {
    *error = {script_file, ref.line, "picture file must be relative to the script: " + ref.path};
    return false;
  }
  fs::path path = directory / relative;
  std::string text;
  if (!ReadFile(path, &text)) {
    *error = {script_file, ref.line, "cannot read picture file " + path.string()};
    return false;
  }
  // Recorded once read, even if parsing then fails. An unreadable file is blamed on the script's
  // line, a malformed one on its own path and line.
  inputs->push_back(path);
  return ParsePicture(text, path.string(), picture, error);
}

bool LoadPictures(const fs::path& directory, const std::string& script_file,
                  const std::vector<PictureRef>& refs, bool icons, CompiledResources* out,
                  Diagnostic* error) {
  // Pictures loaded before a fault stay in this list. Adding to it does not disturb refs, which
  // CompileScript takes from out->script, a separate member.
  std::vector<CompiledPicture>& list = icons ? out->icons : out->bitmaps;
  for (const PictureRef& ref : refs) {
    CompiledPicture picture{ref.id, {}};
    if (!LoadPicture(directory, script_file, ref, &out->inputs, &picture.data, error)) {
      return false;
    }
    if (icons && (picture.data.width != kIconSide || picture.data.height != kIconSide)) {
      *error = {script_file, ref.line,
                "icon " + std::to_string(ref.id) + " is " + std::to_string(picture.data.width) +
                    " x " + std::to_string(picture.data.height) + "; an icon must be 32 x 32"};
      return false;
    }
    list.push_back(std::move(picture));
  }
  return true;
}

// --- writing ---------------------------------------------------------------

bool IsIdentifier(std::string_view part) {
  if (part.empty()) return false;
  auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!start(part.front())) return false;
  for (char c : part) {
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Gives a quoted C++ literal that reads back as the same bytes.
std::string Literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u > 0x7E) {
      // An octal escape takes at most three digits, so writing all three keeps a following digit
      // apart: byte 1 before the character 2 gives \0012, which reads back as two characters.
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", u);
      out += octal;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The digit count is a minimum: Hex(0xFF, 6) gives 0x0000FF, while Hex(0x1A3, 1) gives 0x1A3.
std::string Hex(std::uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, static_cast<unsigned>(value));
  return buffer;
}

// The result is pasted after zeb::ui::DialogItemKind:: in the output, so it must be the
// enumerator's exact name. A kind added to the enum needs a case here, or it would be written as
// LeftText.
std::string_view KindName(ui::DialogItemKind kind) {
  switch (kind) {
    case ui::DialogItemKind::PushButton:
      return "PushButton";
    case ui::DialogItemKind::DefaultPushButton:
      return "DefaultPushButton";
    case ui::DialogItemKind::LeftText:
      return "LeftText";
    case ui::DialogItemKind::CentredText:
      return "CentredText";
    case ui::DialogItemKind::RightText:
      return "RightText";
    case ui::DialogItemKind::Edit:
      return "Edit";
    case ui::DialogItemKind::ListBox:
      return "ListBox";
  }
  return "LeftText";
}

// Meant for one call of Write, since out_ and palettes_ keep what that call put in. It refers to
// the resources and the symbol without copying them, so both must outlive it.
class TableWriter {
 public:
  TableWriter(const CompiledResources& resources, std::string_view symbol)
      : resources_(resources), symbol_(symbol) {}

  std::string Write() {
    WriteHeading();
    out_ << "namespace {\n\n";
    // Must precede the pictures, which name the palette arrays and look up their indices in
    // palettes_.
    WritePalettes();
    WritePictures("Bitmap", resources_.bitmaps);
    WritePictures("Icon", resources_.icons);
    WriteDialogs();
    out_ << "}  // namespace\n\n";
    WriteSymbol();
    return out_.str();
  }

 private:
  void WriteHeading() {
    out_ << "// The resource tables of " << ModuleForComment() << ", written by zebrc from "
         << resources_.scriptName << ".\n"
         << "// Generated: edit the script or its pictures, not this file.\n"
         << "#include <cstddef>\n#include <cstdint>\n\n"
         << "#include \"platform/ui/resources.h\"\n\n";
  }

  std::string ModuleForComment() const {
    const std::string& m = resources_.script.module;
    // A line break in the name would end the // comment and leave the rest to be read as code. The
    // .module field still gets the full name, through Literal.
    for (char c : m) {
      if (c == '\n' || c == '\\') return "this module";
    }
    return m.empty() ? "this module" : m;
  }

  void WritePalettes() {
    for (const auto* list : {&resources_.bitmaps, &resources_.icons}) {
      for (const CompiledPicture& p : *list) {
        // Pictures with equal colours share one array, bitmaps and icons alike. The map's size
        // before insertion is the next free index: if the first and third of three pictures match,
        // kPalette0 and kPalette1 are written and the third uses kPalette0.
        if (palettes_.count(p.data.palette) != 0) continue;
        std::size_t index = palettes_.size();
        palettes_.emplace(p.data.palette, index);
        out_ << "constexpr std::uint32_t kPalette" << index << "[16] = {\n";
        for (int i = 0; i < kPaletteSize; ++i) {
          out_ << (i % 8 == 0 ? "    " : " ") << Hex(p.data.palette[i], 6) << ","
               << (i % 8 == 7 ? "\n" : "");
        }
        out_ << "};\n\n";
      }
    }
  }

  void WritePictures(std::string_view kind, const std::vector<CompiledPicture>& list) {
    for (const CompiledPicture& p : list) {
      out_ << "constexpr std::uint8_t k" << kind << p.id << "Pixels[" << p.data.width << " * "
           << p.data.height << "] = {\n";
      for (int row = 0; row < p.data.height; ++row) {
        out_ << "    ";
        for (int col = 0; col < p.data.width; ++col) {
          // Converted to int so that the stream prints a number; a std::uint8_t would come out as
          // a character.
          out_ << int{p.data.pixels[static_cast<std::size_t>(row * p.data.width + col)]} << ",";
        }
        out_ << "\n";
      }
      out_ << "};\n\n";
    }
    // C++ has no arrays of zero elements, so none is written for an empty list, and Table puts
    // nullptr in its place.
    if (list.empty()) return;
    out_ << "constexpr zeb::ui::Picture k" << kind << "s[] = {\n";
    for (const CompiledPicture& p : list) {
      // Designated initializers must follow the order in which zeb::ui::Picture declares its
      // members, so a change there has to be matched here. The same holds for the dialog tables.
      out_ << "    {.id = " << p.id << ", .width = " << p.data.width
           << ", .height = " << p.data.height << ", .palette = kPalette"
           << palettes_.at(p.data.palette) << ", .pixels = k" << kind << p.id << "Pixels},\n";
    }
    out_ << "};\n\n";
  }

  void WriteDialogs() {
    const std::vector<DialogDef>& dialogs = resources_.script.dialogs;
    // The item arrays go out in a pass of their own, because the kDialogs initializer below cannot
    // be interrupted to define them.
    for (const DialogDef& d : dialogs) {
      if (d.items.empty()) continue;
      out_ << "constexpr zeb::ui::DialogItem kDialog" << d.id << "Items[] = {\n";
      for (const ItemDef& item : d.items) {
        out_ << "    {.kind = zeb::ui::DialogItemKind::" << KindName(item.kind)
             << ", .id = " << item.id << ", .text = " << Literal(item.text) << ", .x = " << item.x
             << ", .y = " << item.y << ", .width = " << item.width << ", .height = " << item.height
             << ", .style = " << Hex(item.style, 1) << "u},\n";
      }
      out_ << "};\n\n";
    }
    if (dialogs.empty()) return;
    out_ << "constexpr zeb::ui::DialogTemplate kDialogs[] = {\n";
    for (const DialogDef& d : dialogs) {
      out_ << "    {.id = " << d.id << ",\n     .caption = " << Literal(d.caption)
           << ",\n     .x = " << d.x << ", .y = " << d.y << ", .width = " << d.width
           << ", .height = " << d.height << ",\n     .fontName = " << Literal(d.fontName)
           << ", .fontPoints = " << d.fontPoints << ", .style = " << Hex(d.style, 1) << "u,\n";
      if (d.items.empty()) {
        out_ << "     .items = nullptr, .itemCount = 0},\n";
      } else {
        out_ << "     .items = kDialog" << d.id << "Items, .itemCount = " << d.items.size()
             << "},\n";
      }
    }
    out_ << "};\n\n";
  }

  void WriteSymbol() {
    // Splits at the last ::, so zeb::app::kTables gives namespace zeb::app and name kTables. A
    // symbol without :: is defined at global scope.
    std::size_t split = symbol_.rfind("::");
    std::string_view space = split == std::string_view::npos ? "" : symbol_.substr(0, split);
    std::string_view name = split == std::string_view::npos ? symbol_ : symbol_.substr(split + 2);
    if (!space.empty()) out_ << "namespace " << space << " {\n\n";
    // A const object at namespace scope has internal linkage by default; the extern declaration
    // ahead of the definition makes it visible to other source files.
    out_ << "extern const zeb::ui::Resources " << name << ";\n"
         << "const zeb::ui::Resources " << name << " = {\n"
         << "    .module = " << Literal(resources_.script.module) << ",\n";
    Table("bitmaps", "bitmapCount", "kBitmaps", resources_.bitmaps.size());
    Table("icons", "iconCount", "kIcons", resources_.icons.size());
    Table("dialogs", "dialogCount", "kDialogs", resources_.script.dialogs.size());
    out_ << "};\n";
    if (!space.empty()) out_ << "\n}  // namespace " << space << "\n";
  }

  // The array name must be the one WritePictures or WriteDialogs wrote, and size 0 must coincide
  // with their writing none.
  void Table(std::string_view field, std::string_view count, std::string_view array,
             std::size_t size) {
    if (size == 0) {
      out_ << "    ." << field << " = nullptr, ." << count << " = 0,\n";
    } else {
      out_ << "    ." << field << " = " << array << ", ." << count << " = " << size << ",\n";
    }
  }

  const CompiledResources& resources_;
  std::string_view symbol_;
  std::ostringstream out_;
  std::map<std::array<std::uint32_t, kPaletteSize>, std::size_t> palettes_;
};

}  // namespace

bool CompileScript(const fs::path& path, CompiledResources* out, Diagnostic* error) {
  *out = CompiledResources{};
  std::string file = path.string();
  std::string text;
  if (!ReadFile(path, &text)) {
    *error = {file, 0, "cannot read the resource script"};
    return false;
  }
  out->inputs.push_back(path);
  out->scriptName = path.filename().string();
  if (!ParseScript(text, file, &out->script, error)) return false;
  fs::path directory = path.parent_path();
  return LoadPictures(directory, file, out->script.bitmaps, false, out, error) &&
         LoadPictures(directory, file, out->script.icons, true, out, error);
}

// Checks the parts between :: one by one, so zeb::kTables passes, while ::kTables and zeb:: fail
// on an empty part. When no :: is left, split is npos and substr takes the whole rest.
bool IsValidSymbol(std::string_view symbol) {
  while (true) {
    std::size_t split = symbol.find("::");
    if (!IsIdentifier(symbol.substr(0, split))) return false;
    if (split == std::string_view::npos) return true;
    symbol.remove_prefix(split + 2);
  }
}

// The symbol goes into the output as it stands, so it has to satisfy IsValidSymbol beforehand.
std::string WriteTables(const CompiledResources& resources, std::string_view symbol) {
  return TableWriter(resources, symbol).Write();
}

}  // namespace zeb::rc
