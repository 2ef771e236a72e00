// The exported entry points of zebserv.dll: thin C wrappers over the
// session code, under the names the server host looks for.
#define ZEB_DECLARE_SERVER_PLUGIN
#include "hosts/server/server_plugin.h"

#include "server/session/dispatch.h"
#include "server/session/distribution.h"
#include "server/session/session_start.h"

using namespace zeb::server;

extern "C" {

int16_t WEP(int16_t) { return 1; }
int16_t LIBMAIN(void*) { return 1; }

// Returns 3 when the session started, with name holding the terminal module's file name, and 1
// when it was refused, with name zeroed and the state set to Ending.
int16_t PLUGTYPE(uint32_t session, char* name) { return StartSession(session, name); }
int16_t PLUGPROCESS(uint32_t session) { return ProcessStep(session); }
// Needed after a refused start too: StartSession leaves the block allocated when the settings turn
// the caller away, and EndSession is what frees it.
void PLUGDESTROY(uint32_t session) { EndSession(session); }

int16_t PLUGUNIQUE(uint32_t, uint32_t, uint32_t) { return 1; }
// Only sets the state to Ending. The block and its buffers stay until PLUGDESTROY, so the session
// can still be stepped in between.
int16_t PLUGDIALOG(uint32_t session, uint16_t) { return EndOnDialog(session); }
int16_t PLUGBUTTON(uint32_t, uint16_t) { return 0; }
// The 16-bit argument is not passed on. TakeQueryResult in rebuild.cpp tells a user list from a
// single user by the session's state.
int16_t PLUGDATA(uint32_t session, uint16_t, const void* result) {
  return HandleQueryResult(session, result);
}
int16_t PLUGMOUSE(uint32_t, uint16_t, uint16_t, uint16_t) { return 0; }

uint32_t PLUGDLLSIZE(uint32_t) { return TerminalModuleSize(); }
int16_t PLUGNEXTDLL(uint32_t session, char* first, uint16_t, char* second, uint16_t) {
  return NameNextModule(session, first, second);
}
int16_t PLUGDLLVERIFY(uint32_t, uint32_t, const void* fixedVersion, char* company,
                      char* module, char* version, char* product) {
  return VerifyTerminalModule(fixedVersion, company, module, version, product);
}

int16_t PLUGCOMMAND(uint32_t session, const uint8_t* packet, uint16_t length) {
  return HandleCommand(session, packet, length);
}
void PLUGACTIVATE(uint32_t, uint16_t) {}
void PLUGPAINT(uint32_t, uint32_t, uint32_t) {}
void PLUGRESIZE(uint32_t, uint16_t, uint16_t) {}

}  // extern "C"
