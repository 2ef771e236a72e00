// Loading a terminal plug-in module. The file is opened with RTLD_NOW, so a
// module with an unresolved reference fails here, and RTLD_LOCAL, so its
// exports (the same names as the server module's) never meet another
// module's. All six entry points are found by their plain names before
// LIBMAIN runs; a file that lacks one is closed again and the error names
// the first one missing. A module whose LIBMAIN answers 0 refuses to load
// and is closed without WEP.
#include "hosts/terminal/terminal_plugin_loader.h"

#include <dlfcn.h>

namespace zeb::host {
namespace {

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn* slot, std::string* missing) {
  dlerror();
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    *missing = name;
    return false;
  }
  *slot = reinterpret_cast<Fn>(symbol);
  return true;
}

// In the order of TerminalPluginEntries, so the first missing one is named.
bool ResolveAll(void* h, TerminalPluginEntries* e, std::string* missing) {
  return Resolve(h, "LIBMAIN", &e->LIBMAIN, missing) &&
         Resolve(h, "PLUGINIT", &e->PLUGINIT, missing) &&
         Resolve(h, "PLUGPROCESS", &e->PLUGPROCESS, missing) &&
         Resolve(h, "PLUGCOMMAND", &e->PLUGCOMMAND, missing) &&
         Resolve(h, "PLUGDESTROY", &e->PLUGDESTROY, missing) && Resolve(h, "WEP", &e->WEP, missing);
}

}  // namespace

std::unique_ptr<TerminalPlugin> TerminalPlugin::Load(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    SetError(error, "cannot load " + path + ": " + (reason ? reason : "unknown error"));
    return nullptr;
  }
  TerminalPluginEntries entries;
  std::string missing;
  if (!ResolveAll(handle, &entries, &missing)) {
    dlclose(handle);
    SetError(error, path + ": missing entry point " + missing);
    return nullptr;
  }
  if (entries.LIBMAIN(handle) == 0) {
    dlclose(handle);
    SetError(error, path + ": LIBMAIN refused to load the module");
    return nullptr;
  }
  std::unique_ptr<TerminalPlugin> plugin(new TerminalPlugin());
  plugin->handle_ = handle;
  plugin->path_ = path;
  plugin->entries_ = entries;
  return plugin;
}

TerminalPlugin::~TerminalPlugin() {
  if (handle_ == nullptr) return;
  entries_.WEP(0);
  dlclose(handle_);
}

void* TerminalPlugin::Symbol(const char* name) const {
  if (name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace zeb::host
