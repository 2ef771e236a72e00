// The sysop's commands on a whole site:
//
//   bbsd init DIR [--domain D] [--site S] [--name "BBS NAME"]
//                 [--listen ADDR:PORT] [--modules DIR]
//   bbsd sign DIR
//
// init makes the site (site_init.h) and reports what it made, the
// fingerprints callers will be shown, and the next steps; sign signs the
// site's terminal module again after the sysop replaced it. Exit status
// and messages as command_line.h says.
#pragma once

#include "hosts/server/bbsd/command_line.h"

namespace zeb::bbsd {

extern const CommandHelp kInitHelp;
extern const CommandHelp kSignHelp;

// argv[0] is the subcommand's name; its arguments follow.
int RunInit(int argc, char** argv);
int RunSign(int argc, char** argv);

}  // namespace zeb::bbsd
