// Opening plug-in modules; see plugin_library.h.
#include "hosts/plugin_library.h"

#include <dlfcn.h>

#include <string_view>

namespace zeb::host {

void SetLoadError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

namespace {

constexpr std::string_view kNotFound = ": cannot open shared object file";

// The library a module needs and the system lacks, from dlopen's reason
// ("libgmime-3.0.so.0: cannot open shared object file: ..."); empty when the
// reason is another, or names the module itself.
std::string MissingLibrary(std::string_view reason, const std::string& path) {
  const std::size_t at = reason.find(kNotFound);
  if (at == std::string_view::npos || reason.substr(0, at) == path) return {};
  return std::string(reason.substr(0, at));
}

}  // namespace

void* OpenPluginLibrary(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    const std::string reason = text ? text : "unknown error";
    const std::string missing = MissingLibrary(reason, path);
    SetLoadError(error, "cannot load " + path + ": " +
                            (missing.empty() ? reason
                                             : "it needs the library " + missing +
                                                   ", which is not installed on this computer"));
  }
  return handle;
}

void ClosePluginLibrary(void* handle) {
  if (handle != nullptr) dlclose(handle);
}

void* FindEntryPoint(void* handle, const char* name) {
  // Discards any earlier error, so a later dlerror reports on this lookup alone.
  dlerror();
  return dlsym(handle, name);
}

}  // namespace zeb::host
