/* ALCHEMW: the server host library that the server module links to.
 *
 * Every operation takes the host's 32-bit session value first and forwards
 * to the host interface that whoever hosts the module installed with
 * AlInstallHost: the BBS server (bbsd), or a test host. Texts are
 * NUL-terminated 8-bit strings; a size counts the terminator.
 *
 * The library keeps every buffer it hands out bounded: a text buffer of size
 * n > 0 always comes back terminated within its n bytes, whatever the host
 * wrote. Without an installed host every call does nothing and returns 0 (a
 * null block pointer from AlLendBlock). A null text, packet or buffer and a
 * buffer of size 0 are not handed on to the host (AlQuery's condition is the
 * exception: NULL there means "no condition").
 */
#ifndef ZEB_HOSTS_SERVER_ALCHEMW_H
#define ZEB_HOSTS_SERVER_ALCHEMW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ALCHEMW_API __attribute__((visibility("default")))

/* The host interface: the context first, then one pointer per operation in
 * the order of the operations below. Each takes the context, then the
 * operation's own arguments. */
typedef struct AlHost {
  void* context;
  void (*allocBlock)(void* context, uint32_t session, uint16_t size);
  void (*freeBlock)(void* context, uint32_t session);
  void* (*lendBlock)(void* context, uint32_t session);
  void (*endLoan)(void* context, uint32_t session);
  void (*setState)(void* context, uint32_t session, uint16_t state);
  uint16_t (*getState)(void* context, uint32_t session);
  void (*sendPacket)(void* context, uint32_t session, const void* packet, uint16_t length);
  void (*status)(void* context, uint32_t session, const char* text);
  void (*log)(void* context, uint32_t session, const char* text);
  int32_t (*callerId)(void* context, uint32_t session);
  int32_t (*balance)(void* context, uint32_t session);
  void (*setBalance)(void* context, uint32_t session, int32_t balance);
  void (*firstName)(void* context, uint32_t session, char* buffer, uint16_t size);
  void (*lastName)(void* context, uint32_t session, char* buffer, uint16_t size);
  void (*handle)(void* context, uint32_t session, char* buffer, uint16_t size);
  void (*getNetId)(void* context, uint32_t session, char* buffer, uint16_t size);
  void (*setNetId)(void* context, uint32_t session, const char* netId);
  uint16_t (*hasFlag)(void* context, uint32_t session, const char* flag);
  void (*query)(void* context, uint32_t session, const char* table, const char* fields,
                const char* condition);
  void (*siteCode)(void* context, uint32_t session, char* buffer, uint16_t size);
} AlHost;

/* Installs the host (the struct is copied); NULL removes it. */
ALCHEMW_API void AlInstallHost(const AlHost* host);

/* Creates the session's block of `size` bytes, zero-filled and aligned for
 * any fundamental type (as malloc aligns), since the module keeps a record
 * of pointers and 32-bit fields there. */
ALCHEMW_API void AlAllocBlock(uint32_t session, uint16_t size);
ALCHEMW_API void AlFreeBlock(uint32_t session);
/* The same block on every call, valid until the matching AlEndLoan; loans
 * may nest. */
ALCHEMW_API void* AlLendBlock(uint32_t session);
ALCHEMW_API void AlEndLoan(uint32_t session);
ALCHEMW_API void AlSetState(uint32_t session, uint16_t state);
ALCHEMW_API uint16_t AlGetState(uint32_t session);
/* Delivers the packet whole and in order to the session's terminal. */
ALCHEMW_API void AlSendPacket(uint32_t session, const void* packet, uint16_t length);
ALCHEMW_API void AlStatus(uint32_t session, const char* text);
ALCHEMW_API void AlLog(uint32_t session, const char* text);
ALCHEMW_API int32_t AlCallerId(uint32_t session);
ALCHEMW_API int32_t AlBalance(uint32_t session);
ALCHEMW_API void AlSetBalance(uint32_t session, int32_t balance);
ALCHEMW_API void AlFirstName(uint32_t session, char* buffer, uint16_t size);
ALCHEMW_API void AlLastName(uint32_t session, char* buffer, uint16_t size);
ALCHEMW_API void AlHandle(uint32_t session, char* buffer, uint16_t size);
/* The NetID in the caller's user record (field "localnet"), empty if none. */
ALCHEMW_API void AlGetNetId(uint32_t session, char* buffer, uint16_t size);
ALCHEMW_API void AlSetNetId(uint32_t session, const char* netId);
/* Non-zero when the caller holds the flag ("cosysop", "zebanon", ...). */
ALCHEMW_API uint16_t AlHasFlag(uint32_t session, const char* flag);
/* Runs a query on the user database; the result reaches the module's
 * PLUGDATA before its next PLUGPROCESS (possibly during this call).
 *   table "user", fields "id", no condition: 32-bit count N, then N 32-bit
 *     user ids in ascending order;
 *   table "user", fields "id,localnet", condition "id==%ld": the 32-bit user
 *     id, then the NUL-terminated localnet text (at most 20 characters). */
ALCHEMW_API void AlQuery(uint32_t session, const char* table, const char* fields,
                         const char* condition);
/* The 11-character code of the BBS installation. */
ALCHEMW_API void AlSiteCode(uint32_t session, char* buffer, uint16_t size);

#ifdef __cplusplus
}
#endif

#endif
