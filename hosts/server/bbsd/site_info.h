// What a sysop needs to know about a site, whenever asked (`bbsd info DIR`):
//
//   bbsd info DIR
//
// prints one fact a line, its name, blanks, then its value, so that a
// script takes a value with awk '$1 == "Domain" { print $2 }':
//
//   Site         /srv/bbs
//   Name         Harbour Lights BBS           [ZEBOV!] BBSName
//   Domain       bbs.example.org              [ZEBOV!] DomainName
//   Listen       127.0.0.1:2323               [Bbsd] Listen
//   Transport    sendmail /usr/sbin/sendmail  [Transport] Method and its
//                                             program (uux: and neighbour)
//   Certificate  AB:CD:...                    SHA-256 of tls/cert.pem
//   Module-key   0123456789abcdef             keys/module.pub as callers'
//                                             terminals show it
//   Callers      3                            users in users.db
//   Sysop        sysop                        whom [Aliases] postmaster names
//
// the fingerprints exactly as init printed them and bbsterm shows them on a
// caller's first call. Every value is read now; nothing is written. A fact
// that cannot be read fails the command, naming the file and the reason.
#pragma once

#include <string>

#include "hosts/server/bbsd/command_line.h"
#include "hosts/server/bbsd/site_settings.h"

namespace zeb::bbsd {

extern const CommandHelp kInfoHelp;

// argv[0] is "info"; its arguments follow.
int RunInfo(int argc, char** argv);

// What the transport does with the site's mail: "local", "sendmail
// PROGRAM" or "uux PROGRAM to NEIGHBOUR", as info prints it.
std::string TransportSummary(const TransportChoice& transport);
// What happens to mail for other domains, as a sentence for init's report.
std::string OutsideMailSentence(const TransportChoice& transport, const std::string& domain);

}  // namespace zeb::bbsd
