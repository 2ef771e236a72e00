// What a terminal tells the site about its copy of a module (the body of a
// ModuleReport), read from the copy's version block with the platform's
// version calls: the 52 bytes of fixed file information and four texts of
// the block's first string table — CompanyName, InternalName, FileVersion,
// and ProductName or, when the table has none, FileDescription.
#pragma once

#include <optional>
#include <string>

#include "hosts/link/messages.h"

namespace zeb::link {

struct ModuleVersion {
  std::array<std::uint8_t, kFixedVersionLength> fixedVersion{};
  std::string company;
  std::string module;
  std::string version;
  std::string product;
};

// Nothing when the file has no well-formed version block with fixed file
// information; a text the block lacks is empty.
std::optional<ModuleVersion> ReadModuleVersion(const std::string& moduleFile);

}  // namespace zeb::link
