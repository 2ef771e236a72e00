// Loading a server plug-in module. The file is opened with RTLD_NOW, so a
// module with an unresolved reference fails here rather than in the middle
// of a session, and RTLD_LOCAL, so its exports never satisfy or shadow those
// of another module loaded beside it. Every entry point is found by its
// plain name before LIBMAIN runs; a file that lacks one is closed again and
// the error names the first one missing. A module whose LIBMAIN answers 0
// refuses to load and is closed without WEP.
#include "hosts/server/server_plugin_loader.h"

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

// In the order of ServerPluginEntries, so the first missing one is named.
bool ResolveAll(void* h, ServerPluginEntries* e, std::string* missing) {
  return Resolve(h, "WEP", &e->WEP, missing) && Resolve(h, "LIBMAIN", &e->LIBMAIN, missing) &&
         Resolve(h, "PLUGTYPE", &e->PLUGTYPE, missing) &&
         Resolve(h, "PLUGPROCESS", &e->PLUGPROCESS, missing) &&
         Resolve(h, "PLUGDESTROY", &e->PLUGDESTROY, missing) &&
         Resolve(h, "PLUGUNIQUE", &e->PLUGUNIQUE, missing) &&
         Resolve(h, "PLUGDIALOG", &e->PLUGDIALOG, missing) &&
         Resolve(h, "PLUGBUTTON", &e->PLUGBUTTON, missing) &&
         Resolve(h, "PLUGDATA", &e->PLUGDATA, missing) &&
         Resolve(h, "PLUGMOUSE", &e->PLUGMOUSE, missing) &&
         Resolve(h, "PLUGDLLSIZE", &e->PLUGDLLSIZE, missing) &&
         Resolve(h, "PLUGNEXTDLL", &e->PLUGNEXTDLL, missing) &&
         Resolve(h, "PLUGDLLVERIFY", &e->PLUGDLLVERIFY, missing) &&
         Resolve(h, "PLUGCOMMAND", &e->PLUGCOMMAND, missing) &&
         Resolve(h, "PLUGACTIVATE", &e->PLUGACTIVATE, missing) &&
         Resolve(h, "PLUGPAINT", &e->PLUGPAINT, missing) &&
         Resolve(h, "PLUGRESIZE", &e->PLUGRESIZE, missing);
}

}  // namespace

std::unique_ptr<ServerPlugin> ServerPlugin::Load(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    SetError(error, "cannot load " + path + ": " + (reason ? reason : "unknown error"));
    return nullptr;
  }
  ServerPluginEntries entries;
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
  std::unique_ptr<ServerPlugin> plugin(new ServerPlugin());
  plugin->handle_ = handle;
  plugin->path_ = path;
  plugin->entries_ = entries;
  return plugin;
}

ServerPlugin::~ServerPlugin() {
  if (handle_ == nullptr) return;
  entries_.WEP(0);
  dlclose(handle_);
}

}  // namespace zeb::host
