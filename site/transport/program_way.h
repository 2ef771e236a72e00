// The two ways out of the site through another program, each started as
// child_program.h says, the message on its standard input:
//
//   sendmail   SENDMAIL -oi -f SENDER -- ADDRESS...
//   uux        UUX [-I UUXCONFIG] -r -z -a SENDER - NEIGHBOUR!rmail (ADDRESS)...
//
// SENDER is the caller's NetID at the site's DomainName. Each address is a
// single argument, after "--" for sendmail (so none is read as an option)
// and in parentheses for uux (so uux passes it to rmail as it is, not as a
// file name). The program's end is read as follows:
//
//   sendmail (its exit status is the mail server's, <sysexits.h>)
//     0                 handed on
//     75 EX_TEMPFAIL    try again later
//     other status      failed: the message goes back to the sender
//   uux (a failure of uux is the site's queue or setup, never the address:
//        the neighbour's rmail judges that, and its mail system bounces)
//     0                 queued for the neighbour
//     other status      try again later
//   either
//     killed by a signal, ran past Timeout, could not be started
//                       try again later
//
// Results are Outcomes: EX_OK, EX_TEMPFAIL, or the failing status itself
// (a code that is not a sysexits failure, such as 1, becomes
// EX_UNAVAILABLE), with a reason that names the program (by its file name)
// and the first line it said.
#pragma once

#include <string>
#include <vector>

#include "site/delivery/outcome.h"
#include "site/transport/child_program.h"
#include "site/transport/transport_settings.h"

namespace zeb::site {

std::vector<std::string> SendmailArguments(const TransportSettings& settings,
                                           const std::string& sender,
                                           const std::vector<std::string>& addresses);
std::vector<std::string> UuxArguments(const TransportSettings& settings, const std::string& sender,
                                      const std::vector<std::string>& addresses);

Outcome SendmailVerdict(const std::string& program, const ProgramEnd& end);
Outcome UuxVerdict(const std::string& program, const ProgramEnd& end);

// Hands the data file to the program of the settings' Method (sendmail or
// uux), for all the addresses in one run.
Outcome HandToProgram(const TransportSettings& settings, const std::string& sender,
                      const std::vector<std::string>& addresses, const std::string& dataFile,
                      const StopFlag& stop);

}  // namespace zeb::site
