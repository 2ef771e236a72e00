// GMime, started once for the process, and the parser options every reading
// of this library uses: loose RFC 2047 and parameter rules (what real mail
// programs write), and 8-bit text without a charset taken as UTF-8, else as
// Windows-1252 (the system's own set).
#pragma once

#include <gmime/gmime.h>

#include <memory>

namespace zeb::mail {

// g_mime_init once; the options live as long as the process.
GMimeParserOptions* ReadingOptions();

// A GObject reference owned by a unique_ptr.
struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// A g_malloc'd text owned by a unique_ptr.
struct TextFree {
  void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, TextFree>;

}  // namespace zeb::mail
