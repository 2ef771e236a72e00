// GMime's start and the reading options; see gmime_library.h.
#include "mail/gmime_library.h"

#include <dlfcn.h>

namespace zeb::mail {
namespace {

// GMime registers its types with GObject once for the process. A module that
// brought GMime in may be unloaded and loaded again while GObject stays (the
// host uses GLib too); GMime loaded anew would then register its types a
// second time and fail. So once started it stays loaded for good.
void KeepGMimeLoaded() {
  Dl_info info;
  if (dladdr(reinterpret_cast<const void*>(&g_mime_init), &info) == 0 ||
      info.dli_fname == nullptr) {
    return;
  }
  dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

GMimeParserOptions* ReadingOptions() {
  static GMimeParserOptions* const options = [] {
    KeepGMimeLoaded();
    g_mime_init();
    GMimeParserOptions* made = g_mime_parser_options_new();
    g_mime_parser_options_set_rfc2047_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_address_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
    static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(made, fallback);
    return made;
  }();
  return options;
}

}  // namespace zeb::mail
