// The general-purpose programs the benchmarks measure beside ours, each run
// privately in a temporary directory on this machine:
//
//   Dovecot's POP3 server   a private instance on a loopback port (its own
//                           configuration, a maildir), fetched and emptied
//                           by the pipelining client of pop3_client.h
//   Taylor UUCP's uux -r    queueing a job in a private configuration
//   the sqlite3 program     a table of rows and its index in one transaction
//
// Each answers the median of Runs() runs, or prints a SKIPPED line naming
// what is missing and answers no figure.
#pragma once

#include <cstddef>
#include <string>

#include "bench/side_by_side.h"

namespace zeb::bench {

// RETR and DELE of `messages` messages of `size` bytes, then QUIT.
Figure DovecotFetchDelete(int messages, std::size_t size);
// The seconds per job of `jobs` uux -r runs, each queueing `size` bytes for
// rmail on the neighbour.
Figure UuxQueue(int jobs, std::size_t size);
// `rows` rows (an id and a short text) and an index on the text, in one
// transaction, into a new database: the whole sqlite3 run.
Figure SqliteRows(int rows);

// A message of `size` bytes as the site keeps one (LF lines): a header and
// lines of 71 characters. Ours and the peers fetch and queue the same.
std::string MessageOfSize(std::size_t size);

}  // namespace zeb::bench
