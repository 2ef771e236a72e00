/* The entry points a terminal plug-in module exports, by name and C type, as
 * the terminal host finds them with dlsym.
 *
 *   LIBMAIN(instance)                   module load                 -> 1
 *   PLUGINIT(session, unused)           start the plug-in           -> 1
 *   PLUGPROCESS(session)                one state-machine step      -> 0
 *   PLUGCOMMAND(session, packet, len)   a packet from the server    -> 2 on Exit, else 1
 *   PLUGDESTROY(unused)                 release what PLUGINIT made
 *   WEP(value)                          module unload               -> 1
 *
 * A host hands PLUGCOMMAND the received bytes followed by a NUL that the
 * length does not count.
 */
#ifndef ZEB_HOSTS_TERMINAL_TERMINAL_PLUGIN_H
#define ZEB_HOSTS_TERMINAL_TERMINAL_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZEB_PLUGIN_EXPORT
#define ZEB_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

typedef int16_t (*TermLibMainFn)(void* instance);
typedef int16_t (*PlugInitFn)(uint32_t session, uint32_t unused);
typedef int16_t (*TermProcessFn)(uint32_t session);
typedef int16_t (*TermCommandFn)(uint32_t session, const uint8_t* packet, uint16_t length);
typedef int16_t (*TermDestroyFn)(uint32_t unused);
typedef int16_t (*TermWepFn)(int16_t value);

#ifdef ZEB_DECLARE_TERMINAL_PLUGIN
ZEB_PLUGIN_EXPORT int16_t LIBMAIN(void* instance);
ZEB_PLUGIN_EXPORT int16_t PLUGINIT(uint32_t session, uint32_t unused);
ZEB_PLUGIN_EXPORT int16_t PLUGPROCESS(uint32_t session);
ZEB_PLUGIN_EXPORT int16_t PLUGCOMMAND(uint32_t session, const uint8_t* packet, uint16_t length);
ZEB_PLUGIN_EXPORT int16_t PLUGDESTROY(uint32_t unused);
ZEB_PLUGIN_EXPORT int16_t WEP(int16_t value);
#endif

#ifdef __cplusplus
}
#endif

#endif
