/* EXLIB: the terminal host library that the terminal module links to.
 *
 * Every operation takes the host's 32-bit session value first and forwards
 * to the host interface installed with ExInstallHost: the terminal program
 * (bbsterm) or a test host. Without an installed host every call does
 * nothing and ExGetMdiClient returns NULL. A null packet or text is not
 * handed on to the host.
 */
#ifndef ZEB_HOSTS_TERMINAL_EXLIB_H
#define ZEB_HOSTS_TERMINAL_EXLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXLIB_API __attribute__((visibility("default")))

typedef struct ExHost {
  void* context;
  void* (*getMdiClient)(void* context, uint32_t session);
  void (*sendPacket)(void* context, uint32_t session, const void* packet, uint16_t length);
  void (*showStatus)(void* context, uint32_t session, const char* text);
} ExHost;

/* Installs the host (the struct is copied); NULL removes it. */
EXLIB_API void ExInstallHost(const ExHost* host);

/* The host's MDI client window: the window layer's MDI client object. */
EXLIB_API void* ExGetMdiClient(uint32_t session);
/* Carries the packet to the server module, in the order of the calls; the
 * bytes are taken before the call returns. */
EXLIB_API void ExSendPacket(uint32_t session, const void* packet, uint16_t length);
/* Shows the text as the session's status. */
EXLIB_API void ExShowStatus(uint32_t session, const char* text);

#ifdef __cplusplus
}
#endif

#endif
