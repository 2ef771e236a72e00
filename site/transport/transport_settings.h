// What the transport takes from the site's zeb.ini on every pass, so that a
// sysop's change counts from the next pass on: the UUCP tree and the
// callers' account as the delivery reads them (site_paths.h, with the same
// --tree and --user overrides), the mail domain DomainName of section
// "ZEBOV!", and the transport's own section [Transport]:
//
//   key              default              meaning
//   Method           local                local, sendmail or uux: how a job
//                                         is handed on
//   Sendmail         /usr/sbin/sendmail   the mail server's sendmail program,
//                                         then any options of its own, split
//                                         at blanks ("/usr/sbin/exim4 -C
//                                         /etc/exim4/zeb.conf")
//   Uux              /usr/bin/uux         UUCP's uux
//   UuxConfig        (none)               a Taylor UUCP configuration file
//                                         for uux (-I FILE)
//   Neighbour        (none)               the UUCP neighbour that takes the
//                                         mail (Method=uux needs it)
//   RetryDelay       300                  seconds before a job that failed
//                                         for the time being is tried again;
//                                         doubled with each further failure
//   RetryDelayLimit  3600                 the longest wait between two tries
//   GiveUpAfter      432000               seconds (five days) after its first
//                                         failure that a job still failing is
//                                         returned to its sender and set aside
//   Timeout          600                  seconds sendmail or uux may run
//                                         before it is killed (then: retry)
//
// Programs are absolute paths (they are started without a PATH search; a
// path with a blank cannot be named in Sendmail);
// Neighbour is a UUCP name. A value that breaks these rules, an unknown
// Method, or uux without a Neighbour stops the transport from handing
// anything on (EX_CONFIG, with the reason) until the sysop mends it; so
// does a DomainName that is not a plain mail domain, and one that is not
// set yet (EX_TEMPFAIL, as the delivery treats its own settings). A number that is missing, not a
// number or out of its range (below 1; GiveUpAfter below 0) takes its default.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "site/delivery/outcome.h"
#include "site/delivery/site_paths.h"

namespace zeb::site {

inline constexpr char kTransportSection[] = "Transport";

enum class Method { Local, Sendmail, Uux };

struct TransportSettings {
  SitePaths site;
  std::string domainName;
  Method method = Method::Local;
  std::string sendmail = "/usr/sbin/sendmail";
  std::vector<std::string> sendmailOptions;  // the words after the program
  std::string uux = "/usr/bin/uux";
  std::string uuxConfig;
  std::string neighbour;
  std::chrono::seconds retryDelay{300};
  std::chrono::seconds retryDelayLimit{3600};
  std::chrono::seconds giveUpAfter{432000};
  std::chrono::seconds timeout{600};
};

Outcome ReadTransportSettings(const SiteOverrides& overrides, TransportSettings* out);

// "local", "sendmail", "uux".
const char* MethodName(Method method);

}  // namespace zeb::site
