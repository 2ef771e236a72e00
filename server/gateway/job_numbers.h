// The numbers of the spool's jobs (spool_writer.h). A posting takes only a
// number whose three files (spool\o\N, spool\o\N+1, spool\c\N+2) do not
// exist, so a waiting job is never replaced: not when the counter comes
// round to it (the link down for 10000 postings), nor when zeb.ini was
// restored from a backup. With a job at every number, none is taken.
//
// The counter FileId of zeb.ini is the durable mark: no number from it on
// (in the counter's order, N then (N + 3) mod 30000) has been taken. It
// moves kJobsAhead jobs at a time, written and flushed before any of them is
// taken, so no crash, of the host or of the machine, lets a number be taken
// twice. Between those writes the numbers come from the cursor file
// "zeb.ini.fileid" beside zeb.ini, read and written under its lock, which
// every taker holds (it is taken before the settings file's own lock):
//
//   "<next> <limit> <boot>\n"   "%05d %05d %-36s\n", always 49 bytes
//
// next: the number the next posting tries; limit: FileId as last written;
// boot: the machine's boot id when it was written. It is written without a
// flush: a host killed at any moment leaves it as the kernel holds it. After
// the machine has stopped (another boot id) it may be older than the jobs,
// and when FileId no longer reads as its limit (zeb.ini edited, restored or
// new) it belongs to another counter: then the numbers go on from FileId.
// Where the boot id cannot be read, every number is written to FileId before
// it is taken.
#pragma once

#include <cstdint>
#include <string>

namespace zeb::server {

inline constexpr std::int32_t kJobCounterLimit = 30000;
inline constexpr std::int32_t kJobsAhead = 32;

// The number after job n: (n + 3) mod 30000.
std::int32_t NextJobNumber(std::int32_t n);

// Takes a free job number for the spool below winNetDir. False, with the
// reason for the log in *why, when the counter cannot be advanced or no
// number is free.
bool TakeJobNumber(const char* winNetDir, std::int32_t* job, std::string* why);

}  // namespace zeb::server
