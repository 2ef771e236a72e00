// The resource compiler's middle and back end: reads a script and every
// picture it names, checks what needs the pictures (icons are 32 x 32), and
// writes the C++ source that defines the module's zeb::ui::Resources table.
//
// The source is a pure function of the script and picture texts, the
// symbol and the script's file name (no dates, no absolute paths), so two
// builds of the same inputs write the same bytes. Its tables are constant
// data in an anonymous namespace; only the symbol has external linkage.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/rc/picture_file.h"
#include "platform/ui/rc/rc_diagnostic.h"
#include "platform/ui/rc/rc_script.h"

namespace zeb::rc {

inline constexpr int kIconSide = 32;

struct CompiledPicture {
  int id = 0;
  PictureData data;
};

struct CompiledResources {
  Script script;
  std::string scriptName;                // the script's file name without its directory
  std::vector<CompiledPicture> bitmaps;  // in script order
  std::vector<CompiledPicture> icons;
  std::vector<std::filesystem::path> inputs;  // the script, then each picture read
};

// Reads and checks the script at `path` and the pictures it names (paths
// relative to the script's directory).
bool CompileScript(const std::filesystem::path& path, CompiledResources* out, Diagnostic* error);

// A C++ name, optionally qualified with namespaces: "kResources",
// "zeb::terminal::kResources". No leading "::", no keywords checked.
bool IsValidSymbol(std::string_view symbol);

// The generated source defining `symbol` (REQUIRES: IsValidSymbol(symbol)).
std::string WriteTables(const CompiledResources& resources, std::string_view symbol);

}  // namespace zeb::rc
