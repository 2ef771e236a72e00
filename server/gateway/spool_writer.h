// The UUCP job of a posting, and its postage.
//
// A job N has three files, named by number alone:
//   data file     "%s\spool\o\N"      the message, travels as D.<prefix>N
//   execute file  "%s\spool\o\N+1"    runs rmail for the recipient, X.<prefix>N+1
//   command file  "%s\spool\c\N+2"    tells the transport to send both
// where the prefix is the first five characters of LocalSite. The execute
// file's lines end in LF, the command file's in CR LF. The numbers come from
// the job counter FileId of zeb.ini (job_numbers.h): never one of a job
// still waiting, never one taken before.
//
// PostMessage writes the message to a temporary file in the outgoing
// directory, charges newsCost per 1000 bytes of it (whole units, fraction
// dropped; a charge of 0 is never refused, one above the balance refuses and
// leaves nothing behind), then takes the job number, fills it into the
// message's Message-ID (message_writer.h) and puts the job in place so that
// the transport, which acts on a command file, never sees part of one, and
// a posting answered as sent survives a crash of the machine:
//
//   1. the data file, flushed, moved to spool\o\N (only onto a free name)
//   2. the execute file, created as spool\o\N+1 (only when free), flushed
//   3. the command file, written as spool\o\post-<pid>-<session>.cmd, flushed
//   4. spool\o flushed: the one directory flush of the job
//   5. the command file moved to spool\c\N+2 (only onto a free name)
//
// A crash between 4 and 5 leaves a whole job short of its command file;
// the next session start moves it into place (spool_temporaries.h). Where a
// file of the number turns out to be taken (another host's posting), the job
// goes to the next free number.
//
// The execute file's command line gives rmail every address of the To text
// (proto/address_list.h), each as one argument (proto/rmail_command.h). It
// refuses, with the reason in the host log and its name for the terminal
// (proto/post_outcome.h), a posting whose text or signature overflowed its
// buffer, whose attachment could not be stored whole, whose caller has no
// NetID (or one that proto::IsPostingNetId refuses), whose To text is not a
// list of addresses that can be carried (the command line runs on the
// neighbouring system), which finds no job number, or whose files cannot be
// written (a full or read-only disk); a refusal after the charge gives the
// charge back, and a refused posting leaves the spool as it was.
#pragma once

#include <cstdint>
#include <optional>

#include "proto/post_outcome.h"
#include "server/gateway/job_numbers.h"

namespace zeb::server {

// Nothing when posted, else why it was refused.
std::optional<proto::PostRefusal> PostMessage(std::uint32_t session);

}  // namespace zeb::server
