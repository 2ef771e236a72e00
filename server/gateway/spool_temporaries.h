// A posting's temporary files, and what postings cut short (the host
// killed, the machine stopped) leave of them, tidied at every session start:
//
//   spool\o\post-<pid>-<session>.tmp  the data file before it has its number:
//                                     removed
//   spool\o\post-<pid>-<session>.cmd  a job's command file before it moves into
//                                     spool\c: moved there when it is whole and
//                                     its job's data and execute files stand
//                                     (they were written and flushed before
//                                     it), else removed
//   temp\<pid>-<session>-<name>       an attachment on its way in: removed
//   spool\o\<N>.tmp, spool\c\<N>.tmp  what earlier versions left: removed
//   zeb.ini.<pid>.tmp                 a settings write cut short: removed
//
// each only once stale (platform/files/stale_temporary.h): its host gone, or
// a day old. Nothing here is ever written in spool\c but a whole command
// file, so the transport finds nothing else there.
#pragma once

#include <cstdint>
#include <string>

#include "server/session/session_block.h"

namespace zeb::server {

struct PostingTemporaries {
  char data[256];
  char command[256];
};

// The temporaries of this host's posting for the session; false when the
// paths do not fit.
bool FormPostingTemporaries(const SessionBlock& block, std::uint32_t session,
                            PostingTemporaries* temporaries);

// The command file of job n, two lines ending in CR LF:
//   "S D.<prefix><n> D.<prefix><n> <netid> - <n> 0666"
//   "S D.<prefix><n+1> X.<prefix><n+1> <netid> - <n+1> 0666"
std::string CommandFileText(const char* prefix, const char* netId, std::int32_t n);

// Tidies the spool, the temp directory and the settings file's directory;
// each job finished and the count of files removed go to the host log.
void SweepTemporaries(std::uint32_t session, const SessionBlock& block);

}  // namespace zeb::server
