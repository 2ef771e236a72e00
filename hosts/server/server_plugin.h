/* The entry points a server plug-in module exports, by name and C type, as
 * the server host finds them with dlsym. A module includes this header to
 * declare its exports; a host uses the typedefs to call them.
 *
 *   WEP(value)                        module unload              -> 1
 *   LIBMAIN(instance)                 module load                -> 1
 *   PLUGTYPE(session, name[255])      start a caller's session   -> 3 or 1
 *   PLUGPROCESS(session)              periodic step              -> 0, 1, 2
 *   PLUGDESTROY(session)              end the session
 *   PLUGUNIQUE(session, a, b)                                    -> 1
 *   PLUGDIALOG(session, value)        session is to end          -> 1
 *   PLUGBUTTON(session, value)                                   -> 0
 *   PLUGDATA(session, value, result)  query result               -> 0
 *   PLUGMOUSE(session, x, y, keys)                               -> 0
 *   PLUGDLLSIZE(value)                size of the terminal module
 *   PLUGNEXTDLL(session, first, n, second, m)  names it          -> 1 or 0
 *   PLUGDLLVERIFY(a, b, fixed, company, module, version, product) -> 0, 1, 3
 *   PLUGCOMMAND(session, packet, length)       a packet          -> 1
 *   PLUGACTIVATE(session, value), PLUGPAINT(session, a, b),
 *   PLUGRESIZE(session, w, h)          no effect
 *
 * PLUGNEXTDLL's and PLUGDLLVERIFY's text buffers must hold at least 64
 * bytes each. A host hands PLUGCOMMAND the received bytes followed by a NUL
 * that the length does not count.
 */
#ifndef ZEB_HOSTS_SERVER_SERVER_PLUGIN_H
#define ZEB_HOSTS_SERVER_SERVER_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZEB_PLUGIN_EXPORT __attribute__((visibility("default")))

typedef int16_t (*ServerWepFn)(int16_t value);
typedef int16_t (*ServerLibMainFn)(void* instance);
typedef int16_t (*PlugTypeFn)(uint32_t session, char* name);
typedef int16_t (*PlugProcessFn)(uint32_t session);
typedef void (*PlugDestroyFn)(uint32_t session);
typedef int16_t (*PlugUniqueFn)(uint32_t session, uint32_t a, uint32_t b);
typedef int16_t (*PlugDialogFn)(uint32_t session, uint16_t value);
typedef int16_t (*PlugButtonFn)(uint32_t session, uint16_t value);
typedef int16_t (*PlugDataFn)(uint32_t session, uint16_t value, const void* result);
typedef int16_t (*PlugMouseFn)(uint32_t session, uint16_t x, uint16_t y, uint16_t keys);
typedef uint32_t (*PlugDllSizeFn)(uint32_t value);
typedef int16_t (*PlugNextDllFn)(uint32_t session, char* first, uint16_t firstValue,
                                 char* second, uint16_t secondValue);
typedef int16_t (*PlugDllVerifyFn)(uint32_t a, uint32_t b, const void* fixedVersion,
                                   char* company, char* module, char* version, char* product);
typedef int16_t (*PlugCommandFn)(uint32_t session, const uint8_t* packet, uint16_t length);
typedef void (*PlugActivateFn)(uint32_t session, uint16_t value);
typedef void (*PlugPaintFn)(uint32_t session, uint32_t a, uint32_t b);
typedef void (*PlugResizeFn)(uint32_t session, uint16_t width, uint16_t height);

#ifdef ZEB_DECLARE_SERVER_PLUGIN
ZEB_PLUGIN_EXPORT int16_t WEP(int16_t value);
ZEB_PLUGIN_EXPORT int16_t LIBMAIN(void* instance);
ZEB_PLUGIN_EXPORT int16_t PLUGTYPE(uint32_t session, char* name);
ZEB_PLUGIN_EXPORT int16_t PLUGPROCESS(uint32_t session);
ZEB_PLUGIN_EXPORT void PLUGDESTROY(uint32_t session);
ZEB_PLUGIN_EXPORT int16_t PLUGUNIQUE(uint32_t session, uint32_t a, uint32_t b);
ZEB_PLUGIN_EXPORT int16_t PLUGDIALOG(uint32_t session, uint16_t value);
ZEB_PLUGIN_EXPORT int16_t PLUGBUTTON(uint32_t session, uint16_t value);
ZEB_PLUGIN_EXPORT int16_t PLUGDATA(uint32_t session, uint16_t value, const void* result);
ZEB_PLUGIN_EXPORT int16_t PLUGMOUSE(uint32_t session, uint16_t x, uint16_t y, uint16_t keys);
ZEB_PLUGIN_EXPORT uint32_t PLUGDLLSIZE(uint32_t value);
ZEB_PLUGIN_EXPORT int16_t PLUGNEXTDLL(uint32_t session, char* first, uint16_t firstValue,
                                      char* second, uint16_t secondValue);
ZEB_PLUGIN_EXPORT int16_t PLUGDLLVERIFY(uint32_t a, uint32_t b, const void* fixedVersion,
                                        char* company, char* module, char* version,
                                        char* product);
ZEB_PLUGIN_EXPORT int16_t PLUGCOMMAND(uint32_t session, const uint8_t* packet, uint16_t length);
ZEB_PLUGIN_EXPORT void PLUGACTIVATE(uint32_t session, uint16_t value);
ZEB_PLUGIN_EXPORT void PLUGPAINT(uint32_t session, uint32_t a, uint32_t b);
ZEB_PLUGIN_EXPORT void PLUGRESIZE(uint32_t session, uint16_t width, uint16_t height);
#endif

#ifdef __cplusplus
}
#endif

#endif
