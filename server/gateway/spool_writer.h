// The UUCP job of a posting, and its postage.
//
// A job N has three files, named by number alone:
//   data file     "%s\spool\o\N"      the message, travels as D.<prefix>N
//   execute file  "%s\spool\o\N+1"    runs rmail for the recipient, X.<prefix>N+1
//   command file  "%s\spool\c\N+2"    tells the transport to send both
// where the prefix is the first five characters of LocalSite. The execute
// file's lines end in LF, the command file's in CR LF.
//
// The job counter is the key FileId of section "ZEBOV!" in zeb.ini (1 when
// missing); a posting takes N and leaves (N + 3) mod 30000, read and
// advanced under the settings file's lock so two postings never share a
// number.
//
// PostMessage writes the message to a temporary file in the outgoing
// directory, charges newsCost per 1000 bytes of it (whole units, fraction
// dropped; a charge of 0 is never refused, one above the balance refuses and
// leaves nothing behind), then takes the job number, fills it into the
// message's Message-ID (message_writer.h) and moves each file into place
// whole (written, flushed, renamed), the command file last, so the transport
// never sees part of a job. The execute file's command line gives
// rmail every address of the To text (proto/address_list.h), each as one
// argument (proto/rmail_command.h). It refuses, with the reason in the host
// log and its name for the terminal (proto/post_outcome.h), a posting whose
// text or signature overflowed its buffer, whose caller has no NetID (or one
// that proto::IsPostingNetId refuses), whose To text is not a list of
// addresses that can be carried (the command line runs on the neighbouring
// system), whose job counter cannot be advanced, or whose files cannot be
// written; a refusal after the charge gives the charge back.
#pragma once

#include <cstdint>
#include <optional>

#include "proto/post_outcome.h"

namespace zeb::server {

inline constexpr std::int32_t kJobCounterLimit = 30000;

// Nothing when posted, else why it was refused.
std::optional<proto::PostRefusal> PostMessage(std::uint32_t session);

}  // namespace zeb::server
