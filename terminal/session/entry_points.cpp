// The exported entry points of zebterm.dll: thin C wrappers over the
// session code, under the names the terminal host looks for.
#define ZEB_DECLARE_TERMINAL_PLUGIN
#include "hosts/terminal/terminal_plugin.h"

#include "terminal/session/session_steps.h"
#include "terminal/ui/windows.h"

using namespace zeb::terminal;

extern "C" {

int16_t LIBMAIN(void*) { return 1; }
int16_t PLUGINIT(uint32_t session, uint32_t) { return StartTerminal(session); }
int16_t PLUGPROCESS(uint32_t session) { return StepTerminal(session); }
int16_t PLUGCOMMAND(uint32_t session, const uint8_t* packet, uint16_t length) {
  return HandleServerPacket(session, packet, length);
}
int16_t PLUGDESTROY(uint32_t) { return EndTerminal(); }
int16_t WEP(int16_t) {
  CloseOptionWindow();
  return 1;
}

}  // extern "C"
