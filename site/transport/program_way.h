// The two ways out of the site through another program, each started as
// child_program.h says:
//
//   sendmail   SENDMAIL [OPTION...] -oi -oee -f SENDER -- ADDRESS...
//              the message without its first line, the UUCP "From "
//              envelope line (rmail's, not part of an RFC 822 message; the
//              envelope sender goes in -f)
//   uux        UUX [-I UUXCONFIG] -r -z -a SENDER - NEIGHBOUR!rmail (ADDRESS)...
//              the message as it lies in the spool, "From " line and all,
//              as rmail expects it
//
// SENDER is the caller's NetID at the site's DomainName; OPTION... are the
// words that follow the program in the Sendmail setting. Each address is a
// single argument, after "--" for sendmail (so none is read as an option)
// and in parentheses for uux (so uux passes it to rmail as it is, not as a
// file name).
//
// "-oee" makes the mail server itself tell the sender of a message it
// refuses while it reads it (its size limit, an address it cannot parse)
// and then exit 0, so that the caller gets one failure notice, the mail
// server's, and none of ours: Exim mails that notice to SENDER and exits 0
// once it has, and exits 1 when it could not (its spool full), which is
// retried. Postfix ignores the option: its sendmail never mails at
// submission, it says why on stderr and exits non-zero, and what its
// queue cannot deliver later it bounces itself.
//
// Taylor uux joins its arguments into one command line and splits it again
// at blanks, ends a parenthesised argument at its first ')', and marks a
// command that holds any of " $ & ' ( ) * ; < > ? [ \ ` | to be run by the
// neighbour's shell; so only an address of letters, digits and
// @ . ! % _ + = , - / # ^ { } ~ : ] goes by uux, which is what it queues as it
// stands (program_way_test runs every printable character through the real
// uux and uuxqt). Any other is refused for that way before uux runs,
// EX_USAGE with a reason that names the character, and the job's other
// recipients still go.
//
// The program's end is read as <sysexits.h> means it, for both programs:
//
//   0                               handed on
//   64 65 67 68 77 78               failed for good: the message goes back
//   (usage, data, user, host,        to its sender at once
//    permission, configuration)
//   75, 69-74, 1, any other status  try again later, until GiveUpAfter
//   killed by a signal, ran past Timeout, could not be started
//                                   try again later
//
// Results are Outcomes: EX_OK, EX_TEMPFAIL, or the final status itself,
// with a reason that names the program (by its file name) and the first
// line it said.
#pragma once

#include <cstdint>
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

// The exit statuses after which a hand-off is not tried again.
bool IsFinalStatus(int code);
Outcome HandOffVerdict(const std::string& program, const ProgramEnd& end);

// Success, or why the settings' way cannot carry the address (EX_USAGE).
Outcome CheckCarried(const TransportSettings& settings, const std::string& address);

// Where the RFC 822 message begins in the data file (system form): after a
// first line that starts with "From ", else at 0.
std::int64_t MessageStart(const std::string& dataFile);

// Hands the data file to the program of the settings' Method (sendmail or
// uux), for all the addresses in one run; each must pass CheckCarried.
Outcome HandToProgram(const TransportSettings& settings, const std::string& sender,
                      const std::vector<std::string>& addresses, const std::string& dataFile,
                      const StopFlag& stop);

}  // namespace zeb::site
