// The NetID register: netid.dat (one NetIdRecord per user id) and the change
// log netid.log, both in the root of the UUCP tree. The host's user records
// are the authority for a caller's NetID; the register lets the server
// refuse a NetID that another user holds already.
//
// Every operation borrows the session block for its length and opens and
// closes the files it needs, except that CheckRegister leaves a newly
// created register open in registerFile for the rebuild, which holds an
// exclusive lock on it until it closes it. Other sessions never block on
// that lock (one host thread serves every session): CheckRegister answers
// "busy" so the caller can ask again at its next step, and an operation that
// would change the register refuses while a rebuild runs. A register or log
// that cannot be opened makes an operation refuse, never crash.
//
// NetIDs compare without regard to case; one is acceptable when it holds at
// most 20 characters, each an ASCII letter, digit, '_' or '-'. A caller may
// not take a NetID that the site's delivery reads as another caller's folder
// name ("zeb" and digits, other than the caller's own) or as a user id
// (digits alone).
//
// A register that is missing is created locked under a temporary name and
// then renamed into place, so no reader ever finds it half built.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeb::server {

enum class RegisterCheck : std::int16_t {
  Ready = 0,    // the caller's record exists: answer Register now
  Created = 1,  // the register was missing and is created: rebuild it first
  Busy = 2,     // another session is rebuilding it: ask again later
};

RegisterCheck CheckRegister(std::uint32_t session);
// Settles the caller's NetID for the session into the block's netId; a
// caller without one gets the default "zeb%05ld" of the user id.
void LookupNetId(std::uint32_t session);
// 1 = changed (register, host record, session and log); 0 = refused.
std::int16_t SetNetId(std::uint32_t session, std::string_view name);
std::int16_t IsValidNetId(std::string_view name);
// Brings the caller's record in line with the host's NetID (no log line).
void RefreshNetId(std::uint32_t session);
// Appends the change line to netid.log; false when the log does not open.
bool LogNetIdChange(std::uint32_t session, std::string_view oldNetId, std::string_view newNetId);
// The rebuild that CheckRegister started has closed the register.
void NoteRebuildEnded();
// One record at the end of the register being rebuilt.
void AppendRebuildRecord(std::uint32_t session, std::int32_t userId, std::string_view netId);

}  // namespace zeb::server
