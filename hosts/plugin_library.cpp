// Opening plug-in modules; see plugin_library.h.
#include "hosts/plugin_library.h"

#include <dlfcn.h>

namespace zeb::host {

void SetLoadError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

void* OpenPluginLibrary(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept; a second
    // call would return null.
    const char* reason = dlerror();
    SetLoadError(error, "cannot load " + path + ": " + (reason ? reason : "unknown error"));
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
