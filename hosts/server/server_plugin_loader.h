// Loads a server plug-in module with dlopen (RTLD_LOCAL, so two modules that
// export the same names can live in one process), resolves all seventeen
// entry points by name, calls LIBMAIN after loading and WEP before
// unloading. Used by bbsd and by the test host.
#pragma once

#include <memory>
#include <string>

#include "hosts/server/server_plugin.h"

namespace zeb::host {

struct ServerPluginEntries {
  ServerWepFn WEP = nullptr;
  ServerLibMainFn LIBMAIN = nullptr;
  PlugTypeFn PLUGTYPE = nullptr;
  PlugProcessFn PLUGPROCESS = nullptr;
  PlugDestroyFn PLUGDESTROY = nullptr;
  PlugUniqueFn PLUGUNIQUE = nullptr;
  PlugDialogFn PLUGDIALOG = nullptr;
  PlugButtonFn PLUGBUTTON = nullptr;
  PlugDataFn PLUGDATA = nullptr;
  PlugMouseFn PLUGMOUSE = nullptr;
  PlugDllSizeFn PLUGDLLSIZE = nullptr;
  PlugNextDllFn PLUGNEXTDLL = nullptr;
  PlugDllVerifyFn PLUGDLLVERIFY = nullptr;
  PlugCommandFn PLUGCOMMAND = nullptr;
  PlugActivateFn PLUGACTIVATE = nullptr;
  PlugPaintFn PLUGPAINT = nullptr;
  PlugResizeFn PLUGRESIZE = nullptr;
};

class ServerPlugin {
 public:
  // Null with the reason in *error (when error is not null) if the file does
  // not load ("cannot load <path>: <dlerror text>"), lacks an entry point
  // ("<path>: missing entry point <first missing name>") or its LIBMAIN
  // answers 0; the file is closed again in each case.
  static std::unique_ptr<ServerPlugin> Load(const std::string& path, std::string* error);
  ~ServerPlugin();
  ServerPlugin(const ServerPlugin&) = delete;
  ServerPlugin& operator=(const ServerPlugin&) = delete;

  const ServerPluginEntries& entries() const { return entries_; }
  const std::string& path() const { return path_; }

 private:
  ServerPlugin() = default;
  void* handle_ = nullptr;
  std::string path_;
  ServerPluginEntries entries_;
};

}  // namespace zeb::host
