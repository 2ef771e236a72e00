// Storing an incoming message in the shared mail directory as
// "<BASE>.001", crash-safe and unique among concurrent deliveries:
//
//   1. the message is copied into a new temporary file of the mail
//      directory (".zebdeliver.<pid>.<random>", a name no record can name),
//      readable and writable by its owner only (0600),
//   2. the temporary is forced to disk,
//   3. link(2) gives it the name "<BASE>.001"; link fails with EEXIST when
//      the name is taken, and the store draws another base name (at most
//      kMaxNameAttempts times),
//   4. the temporary is unlinked and the directory forced to disk, so the
//      new name survives a crash before a folder record names it.
//
// A crash at any moment leaves either no message file or a whole one; at
// worst a stray temporary, which no caller ever sees and the next delivery
// sweeps away (stale_temporaries.h). On every failure the temporary is
// removed. Failures: EX_TEMPFAIL (mail directory missing, a
// read, write or link failing, no free name found), EX_DATAERR (the input is
// empty).
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/files.h"
#include "site/delivery/base_name.h"
#include "site/delivery/outcome.h"

namespace zeb::site {

inline constexpr int kMaxNameAttempts = 64;
// How much of the message start the store keeps for the summary; a header
// longer than this is summarised from the part kept.
inline constexpr std::size_t kHeadLimit = 64 * 1024;

struct StoredMessage {
  std::string baseName;  // the message file is baseName + ".001"
  std::string path;      // native path of the message file
  std::string head;      // the first bytes of the message, at most kHeadLimit
  std::uint64_t size = 0;
};

// Copies all of `input` up to its end into a new message file of mailDir (a
// path in the system's form), named from `names`.
Outcome StoreMessage(FileHandle input, const std::string& mailDir, const BaseNameSource& names,
                     StoredMessage* out);

// Takes a stored message away again (when no record could be written for it).
void RemoveMessage(const StoredMessage& message);

}  // namespace zeb::site
