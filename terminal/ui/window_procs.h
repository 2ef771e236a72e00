// The window and dialog procedures the terminal module exports by name.
#pragma once

#include <cstdint>

#include "platform/ui/ui.h"

#ifndef ZEB_PLUGIN_EXPORT
// The #ifndef around this lets a build supply its own export marking first. Default visibility
// keeps these symbols in the module's dynamic table even when the rest is compiled with hidden
// visibility; without it a lookup by name would not find them.
#define ZEB_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// C linkage leaves each name unmangled, so it can be found by exactly this spelling. The symbol
// then carries no parameter types: a changed signature still links by name, so declaration,
// definition and whatever calls through the looked-up pointer must be changed together.
ZEB_PLUGIN_EXPORT std::intptr_t OPTIONWINDOWPROC(std::uint32_t window,
                                                 const zeb::ui::Message* message);
ZEB_PLUGIN_EXPORT std::intptr_t MAILLISTWINDOWPROC(std::uint32_t window,
                                                   const zeb::ui::Message* message);
ZEB_PLUGIN_EXPORT std::intptr_t MAILREADWINDOWPROC(std::uint32_t window,
                                                   const zeb::ui::Message* message);
ZEB_PLUGIN_EXPORT std::intptr_t MAILCOMPOSEWINDOWPROC(std::uint32_t window,
                                                      const zeb::ui::Message* message);
ZEB_PLUGIN_EXPORT std::intptr_t SIGNATUREWINDOWPROC(std::uint32_t window,
                                                    const zeb::ui::Message* message);
ZEB_PLUGIN_EXPORT std::intptr_t ADDRESSBOOKWINDOWPROC(std::uint32_t window,
                                                      const zeb::ui::Message* message);

// The dialog procedures share the window procedures' signature, the handle here being the dialog's
// own.
ZEB_PLUGIN_EXPORT std::intptr_t NETIDDLGPROC(std::uint32_t dialog,
                                             const zeb::ui::Message* message);
ZEB_PLUGIN_EXPORT std::intptr_t NEWNETIDDLGPROC(std::uint32_t dialog,
                                                const zeb::ui::Message* message);
ZEB_PLUGIN_EXPORT std::intptr_t ADDRESSADDDLGPROC(std::uint32_t dialog,
                                                  const zeb::ui::Message* message);
ZEB_PLUGIN_EXPORT std::intptr_t CONFIRMDLGPROC(std::uint32_t dialog,
                                               const zeb::ui::Message* message);
ZEB_PLUGIN_EXPORT std::intptr_t DETACHDLGPROC(std::uint32_t dialog,
                                              const zeb::ui::Message* message);
// The "Printing..." dialog of a print job, and the job's abort procedure.
ZEB_PLUGIN_EXPORT std::intptr_t PRINTDLGPROC(std::uint32_t dialog,
                                             const zeb::ui::Message* message);
// Differs from the procedures above: it takes a context and an error code and returns a plain int,
// so it cannot stand in for one of them.
ZEB_PLUGIN_EXPORT int ABORTPROC(std::uint32_t context, int error);

}  // extern "C"
