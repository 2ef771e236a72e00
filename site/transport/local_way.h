// The site's own callers, through the delivery library (deliver.h): the
// local way of handing a job on, and the way every failure notice goes
// back to its sender, whatever the Method.
//
// An address is the site's own when it has no domain ("bob") or its domain
// is DomainName, without regard to case; a trailing comma (what is left of
// a To text that listed several addresses) ends it, as sendmail reads such
// an argument. What comes before the '@' names the caller the way the
// delivery reads a recipient: a folder name (zeb00042), a user id, or a
// NetID.
//
// Results (Outcome):
//   EX_OK        delivered into the caller's folder
//   EX_NOHOST    the address is not the site's own (the local way hands
//                mail to no other system)
//   EX_NOUSER    no caller of the site has the address
//   EX_DATAERR   the message is empty
//   EX_TEMPFAIL  anything to retry: settings, a busy register, the disk
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site/delivery/outcome.h"
#include "site/transport/failure_notice.h"
#include "site/transport/job_reader.h"
#include "site/transport/retry_record.h"
#include "site/transport/transport_settings.h"

namespace zeb::site {

bool IsLocalAddress(std::string_view address, std::string_view domainName);

// The message in `dataFile` (system form) into the addressed caller's folder.
Outcome DeliverLocally(const TransportSettings& settings, const std::string& address,
                       const std::string& dataFile);

// A failure notice for the job's failed recipients (failure_notice.h) into
// its sender's folder.
Outcome ReturnToSender(const TransportSettings& settings, const Job& job,
                       const std::vector<FailedRecipient>& failed, WallTime now);

// The job's sender: NetID@DomainName.
std::string SenderOf(const TransportSettings& settings, const Job& job);

}  // namespace zeb::site
