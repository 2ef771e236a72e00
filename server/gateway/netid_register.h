// The NetID register: netid.dat (one NetIdRecord per user id) and the change
// log netid.log, both in the root of the UUCP tree. The host's user records
// are the authority for a caller's NetID; the register lets the server
// refuse a NetID that another user holds already.
//
// A register in place is always a complete one. A missing register is
// rebuilt under the temporary name netid.dat.new, which the rebuilding
// session holds locked from its creation to its end: its records are
// written in blocks, flushed, and only then is the file renamed into place.
// Meanwhile readers find no register (the delivery answers "try later"), a
// second session that finds none waits for the rebuild ("busy"), and a
// rebuild killed or failed leaves no register at all, so the next caller
// rebuilds it whole; a failure says so in the host's log.
//
// Every operation borrows the session block for its length and opens and
// closes the files it needs, except the temporary register of a rebuild,
// kept open in registerFile. An operation whose answer the caller waits for
// (a NetID lookup or change) waits for the register's lock, which other
// holders keep only for the length of one operation, up to
// kRegisterLockWait; CheckRegister and the periodic retries try it once and
// ask again at the next step. A register or log that cannot be opened,
// locked or written makes an operation refuse, never crash, and a write
// that fails leaves the file as it was.
//
// A change's line in netid.log names the caller by the host's first and
// last name, each at most 49 bytes (a UTF-8 one cut on a character
// boundary, text_charset.h).
//
// NetIDs compare without regard to case; one is acceptable when it holds 1
// to 20 characters, each an ASCII letter, digit, '_' or '-'. A caller may
// not take a NetID that the site's delivery reads as another caller's folder
// name ("zeb" and digits, other than the caller's own) or as a user id
// (digits alone), one another caller holds, or the one the caller holds
// already; a refusal names the rule (proto/netid_outcome.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "proto/netid_outcome.h"

namespace zeb::server {

struct SessionBlock;

inline constexpr auto kRegisterLockWait = std::chrono::seconds(10);
// Records a rebuild gathers before it writes them.
inline constexpr std::int32_t kRebuildBlockRecords = 1024;

enum class RegisterCheck : std::int16_t {
  Ready = 0,    // the caller's record exists: answer Register now
  Created = 1,  // the register was missing: rebuild it first
  Busy = 2,     // another session is rebuilding or extending it: ask again later
};

RegisterCheck CheckRegister(std::uint32_t session);
// Settles the caller's NetID for the session into the block's netId; a
// caller without one gets the default "zeb%05ld" of the user id. When the
// register cannot be read or written just now (missing while it is
// rebuilt, locked past the wait), netId stays empty and netIdPending is set.
void LookupNetId(std::uint32_t session);
// LookupNetId again when netIdPending is set; `wait` false tries the
// register's lock only once (a periodic step must not stall the host).
void SettlePendingNetId(std::uint32_t session, bool wait);
// Changes the caller's NetID: nothing when it was changed (register, host
// record, session and log), else the rule it broke or why it could not be
// made (proto/netid_outcome.h).
std::optional<proto::NetIdRefusal> ChangeCallerNetId(std::uint32_t session, std::string_view name);
// 1 = changed; 0 = refused.
std::int16_t SetNetId(std::uint32_t session, std::string_view name);
std::int16_t IsValidNetId(std::string_view name);
// Brings the caller's record in line with the host's NetID (no log line).
void RefreshNetId(std::uint32_t session);
// Appends the change line to netid.log; false when the log does not open.
bool LogNetIdChange(std::uint32_t session, std::string_view oldNetId, std::string_view newNetId);
// One record at the end of the register being rebuilt (written with the
// block it completes).
void AppendRebuildRecord(std::uint32_t session, std::int32_t userId, std::string_view netId);
// The walk has passed its last id: writes what waits, flushes, renames the
// register into place and closes it. False (and logged) when it could not,
// the temporary removed and no register put in place.
bool FinishRebuild(std::uint32_t session);
// The session ends with its rebuild unfinished: the temporary register goes.
void DiscardRebuild(SessionBlock& block);

}  // namespace zeb::server
