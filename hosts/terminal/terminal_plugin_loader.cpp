// Loading a terminal plug-in module. The file is opened with RTLD_NOW, so a
// module with an unresolved reference fails here, and RTLD_LOCAL, so its
// exports (the same names as the server module's) never meet another
// module's. All six entry points are found by their plain names before
// LIBMAIN runs; a file that lacks one is closed again and the error names
// the first one missing. A module whose LIBMAIN answers 0 refuses to load
// and is closed without WEP.
#include "hosts/terminal/terminal_plugin_loader.h"

#include "hosts/plugin_library.h"

namespace zeb::host {
namespace {

// In the order of TerminalPluginEntries, so the first missing one is named.
bool ResolveAll(void* h, TerminalPluginEntries* e, std::string* missing) {
  return ResolveEntryPoint(h, "LIBMAIN", &e->LIBMAIN, missing) &&
         ResolveEntryPoint(h, "PLUGINIT", &e->PLUGINIT, missing) &&
         ResolveEntryPoint(h, "PLUGPROCESS", &e->PLUGPROCESS, missing) &&
         ResolveEntryPoint(h, "PLUGCOMMAND", &e->PLUGCOMMAND, missing) &&
         ResolveEntryPoint(h, "PLUGDESTROY", &e->PLUGDESTROY, missing) && ResolveEntryPoint(h, "WEP", &e->WEP, missing);
}

}  // namespace

std::unique_ptr<TerminalPlugin> TerminalPlugin::Load(const std::string& path, std::string* error) {
  void* handle = OpenPluginLibrary(path, error);
  if (handle == nullptr) return nullptr;
  TerminalPluginEntries entries;
  std::string missing;
  if (!ResolveAll(handle, &entries, &missing)) {
    ClosePluginLibrary(handle);
    SetLoadError(error, path + ": missing entry point " + missing);
    return nullptr;
  }
  if (entries.LIBMAIN(handle) == 0) {
    ClosePluginLibrary(handle);
    SetLoadError(error, path + ": LIBMAIN refused to load the module");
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
  ClosePluginLibrary(handle_);
}

void* TerminalPlugin::Symbol(const char* name) const {
  if (name == nullptr) return nullptr;
  return FindEntryPoint(handle_, name);
}

}  // namespace zeb::host
