// Loads a terminal plug-in module with dlopen (RTLD_LOCAL), resolves its six
// entry points by name, calls LIBMAIN after loading and WEP before
// unloading. Used by bbsterm and by the test host.
#pragma once

#include <memory>
#include <string>

#include "hosts/terminal/terminal_plugin.h"

namespace zeb::host {

struct TerminalPluginEntries {
  TermLibMainFn LIBMAIN = nullptr;
  PlugInitFn PLUGINIT = nullptr;
  TermProcessFn PLUGPROCESS = nullptr;
  TermCommandFn PLUGCOMMAND = nullptr;
  TermDestroyFn PLUGDESTROY = nullptr;
  TermWepFn WEP = nullptr;
};

class TerminalPlugin {
 public:
  // Null with the reason in *error (when error is not null) if the file does
  // not load ("cannot load <path>: <dlerror text>"), lacks an entry point
  // ("<path>: missing entry point <first missing name>") or its LIBMAIN
  // answers 0; the file is closed again in each case.
  static std::unique_ptr<TerminalPlugin> Load(const std::string& path, std::string* error);
  ~TerminalPlugin();
  TerminalPlugin(const TerminalPlugin&) = delete;
  TerminalPlugin& operator=(const TerminalPlugin&) = delete;

  const TerminalPluginEntries& entries() const { return entries_; }
  // Any further export by name (the window and dialog procedures), or null.
  void* Symbol(const char* name) const;
  const std::string& path() const { return path_; }

 private:
  TerminalPlugin() = default;
  void* handle_ = nullptr;
  std::string path_;
  TerminalPluginEntries entries_;
};

}  // namespace zeb::host
