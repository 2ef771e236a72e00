// What loading a plug-in module takes on either host: the file opened with
// RTLD_NOW (an unresolved reference fails at once, not in a session) and
// RTLD_LOCAL (both modules export the same names, so neither may satisfy or
// shadow the other's), and its entry points found by their plain names.
// Errors are texts for the host's log: "cannot load <path>: <reason>",
// "<path>: missing entry point <NAME>".
#pragma once

#include <string>

namespace zeb::host {

// The open module, or null with the reason in *error (when given).
void* OpenPluginLibrary(const std::string& path, std::string* error);
void ClosePluginLibrary(void* handle);
void SetLoadError(std::string* error, std::string text);

void* FindEntryPoint(void* handle, const char* name);

// Fills one entry point; on failure names it in *missing.
template <typename Fn>
bool ResolveEntryPoint(void* handle, const char* name, Fn* slot, std::string* missing) {
  void* symbol = FindEntryPoint(handle, name);
  if (symbol == nullptr) {
    *missing = name;
    return false;
  }
  *slot = reinterpret_cast<Fn>(symbol);
  return true;
}

}  // namespace zeb::host
