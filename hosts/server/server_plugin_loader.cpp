// Loading a server plug-in module. The file is opened with RTLD_NOW, so a
// module with an unresolved reference fails here rather than in the middle
// of a session, and RTLD_LOCAL, so its exports never satisfy or shadow those
// of another module loaded beside it. Every entry point is found by its
// plain name before LIBMAIN runs; a file that lacks one is closed again and
// the error names the first one missing. A module whose LIBMAIN answers 0
// refuses to load and is closed without WEP.
#include "hosts/server/server_plugin_loader.h"

#include "hosts/plugin_library.h"

namespace zeb::host {
namespace {

// In the order of ServerPluginEntries, so the first missing one is named.
bool ResolveAll(void* h, ServerPluginEntries* e, std::string* missing) {
  return ResolveEntryPoint(h, "WEP", &e->WEP, missing) && ResolveEntryPoint(h, "LIBMAIN", &e->LIBMAIN, missing) &&
         ResolveEntryPoint(h, "PLUGTYPE", &e->PLUGTYPE, missing) &&
         ResolveEntryPoint(h, "PLUGPROCESS", &e->PLUGPROCESS, missing) &&
         ResolveEntryPoint(h, "PLUGDESTROY", &e->PLUGDESTROY, missing) &&
         ResolveEntryPoint(h, "PLUGUNIQUE", &e->PLUGUNIQUE, missing) &&
         ResolveEntryPoint(h, "PLUGDIALOG", &e->PLUGDIALOG, missing) &&
         ResolveEntryPoint(h, "PLUGBUTTON", &e->PLUGBUTTON, missing) &&
         ResolveEntryPoint(h, "PLUGDATA", &e->PLUGDATA, missing) &&
         ResolveEntryPoint(h, "PLUGMOUSE", &e->PLUGMOUSE, missing) &&
         ResolveEntryPoint(h, "PLUGDLLSIZE", &e->PLUGDLLSIZE, missing) &&
         ResolveEntryPoint(h, "PLUGNEXTDLL", &e->PLUGNEXTDLL, missing) &&
         ResolveEntryPoint(h, "PLUGDLLVERIFY", &e->PLUGDLLVERIFY, missing) &&
         ResolveEntryPoint(h, "PLUGCOMMAND", &e->PLUGCOMMAND, missing) &&
         ResolveEntryPoint(h, "PLUGACTIVATE", &e->PLUGACTIVATE, missing) &&
         ResolveEntryPoint(h, "PLUGPAINT", &e->PLUGPAINT, missing) &&
         ResolveEntryPoint(h, "PLUGRESIZE", &e->PLUGRESIZE, missing);
}

}  // namespace

std::unique_ptr<ServerPlugin> ServerPlugin::Load(const std::string& path, std::string* error) {
  void* handle = OpenPluginLibrary(path, error);
  if (handle == nullptr) return nullptr;
  ServerPluginEntries entries;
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
  std::unique_ptr<ServerPlugin> plugin(new ServerPlugin());
  plugin->handle_ = handle;
  plugin->path_ = path;
  plugin->entries_ = entries;
  return plugin;
}

ServerPlugin::~ServerPlugin() {
  if (handle_ == nullptr) return;
  entries_.WEP(0);
  ClosePluginLibrary(handle_);
}

}  // namespace zeb::host
