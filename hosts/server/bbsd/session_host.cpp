// The server host bbsd installs into ALCHEMW; see session_host.h.
#include "hosts/server/bbsd/session_host.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "hosts/server/bbsd/host_log.h"
#include "hosts/server/bbsd/user_db.h"
#include "hosts/server/user_queries.h"

namespace zeb::bbsd {
namespace {

// Cuts the text to size - 1 bytes and always ends it with a zero: "annabel" into a buffer of 5
// becomes "anna". The test for size 0 must come first, since 0 - 1u would wrap to a huge length.
void CopyText(const std::string& text, char* buffer, std::uint16_t size) {
  if (buffer == nullptr || size == 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

}  // namespace

// A pattern without a context. The constructor fills that in on a copy, and each static callback
// gets it back as its first argument to find the SessionHost it works for.
const AlHost SessionHost::kTable = {
    .context = nullptr,
    .allocBlock = &SessionHost::AllocBlock,
    .freeBlock = &SessionHost::FreeBlock,
    .lendBlock = &SessionHost::LendBlock,
    .endLoan = &SessionHost::EndLoan,
    .setState = &SessionHost::SetState,
    .getState = &SessionHost::GetState,
    .sendPacket = &SessionHost::SendPacket,
    .status = &SessionHost::Status,
    .log = &SessionHost::LogLine,
    .callerId = &SessionHost::CallerId,
    .balance = &SessionHost::Balance,
    .setBalance = &SessionHost::SetBalance,
    .firstName = &SessionHost::FirstName,
    .lastName = &SessionHost::LastName,
    .handle = &SessionHost::Handle,
    .getNetId = &SessionHost::GetNetId,
    .setNetId = &SessionHost::SetNetId,
    .hasFlag = &SessionHost::HasFlag,
    .query = &SessionHost::Query,
    .siteCode = &SessionHost::SiteCode,
};

SessionHost::SessionHost(UserDb& users, HostLog& log, std::string siteCode)
    : users_(users), log_(log), siteCode_(std::move(siteCode)) {
  AlHost table = kTable;
  // The context is this object's own address, so the host must not be moved while it is installed.
  table.context = this;
  AlInstallHost(&table);
}

SessionHost::~SessionHost() { AlInstallHost(nullptr); }

std::uint32_t SessionHost::Attach(std::int32_t userId, std::string handle, PacketSink sink) {
  while (next_ == 0 || sessions_.contains(next_)) ++next_;
  // Session number 0 is never given out, and a number still in use is skipped. If the counter
  // wraps to 0 while session 1 is on, the next caller gets 2.
  const std::uint32_t session = next_++;
  Session& s = sessions_[session];
  s.userId = userId;
  s.handle = std::move(handle);
  s.sink = std::move(sink);
  // Takes s.handle, not the parameter, which has been moved from by now. Other methods use charges
  // without a test, so it must be set before the session number is returned.
  s.charges.emplace(userId, s.handle, session, ReadChargeSettings());
  return session;
}

void SessionHost::Detach(std::uint32_t session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  // Logged before the erase, because Prefix looks the handle up in sessions_. The erase then frees
  // the block.
  if (it->second.hasBlock) Log(session, "the module left its session block allocated; freed");
  sessions_.erase(it);
}

// Gives "[s12 ann] " for a session that is on and "[s12] " for one that is not.
std::string SessionHost::Prefix(std::uint32_t session) const {
  auto it = sessions_.find(session);
  const std::string handle = it == sessions_.end() ? "" : " " + it->second.handle;
  return "[s" + std::to_string(session) + handle + "] ";
}

void SessionHost::Log(std::uint32_t session, const std::string& text) {
  log_.Line(Prefix(session) + text);
}

void SessionHost::LogIfAny(std::uint32_t session, const std::optional<std::string>& text) {
  if (text) Log(session, *text);
}

// Has to be told of the caller's packet before the module acts on it: the charge log ties the
// balance calls that follow to the fetch or posting named here.
void SessionHost::CommandArrived(std::uint32_t session, std::span<const std::uint8_t> packet) {
  auto it = sessions_.find(session);
  if (it != sessions_.end()) it->second.charges->CommandArrived(packet);
}

// The gate for the module's callbacks: a session number that is not on yields nullptr and a log
// line naming the call, and the callback then does nothing or returns 0 or null.
SessionHost::Session* SessionHost::Find(std::uint32_t session, const char* operation) {
  auto it = sessions_.find(session);
  if (it != sessions_.end()) return &it->second;
  log_.Line("[s" + std::to_string(session) + "] " + operation + " for a session that is not on");
  return nullptr;
}

int SessionHost::LoanDepth(std::uint32_t session) const {
  auto it = sessions_.find(session);
  return it == sessions_.end() ? 0 : it->second.loans;
}

void SessionHost::DeliverResults(std::uint32_t session, const host::ServerPluginEntries& module) {
  // Results asked for while these are delivered are due before this step too.
  for (;;) {
    // Looked up afresh in each round, since PLUGDATA runs module code and the session may have
    // changed or gone by the time it returns.
    auto it = sessions_.find(session);
    if (it == sessions_.end() || it->second.results.empty()) return;
    // The result leaves the queue before the module sees it, so a Query made inside PLUGDATA can
    // append without disturbing the bytes being read. With two results waiting, one asked for
    // during the first is delivered third.
    const std::vector<std::uint8_t> result = std::move(it->second.results.front());
    it->second.results.pop_front();
    module.PLUGDATA(session, 0, result.data());
  }
}

// ---- Block and state -------------------------------------------------------

void SessionHost::AllocBlock(void* c, std::uint32_t s, std::uint16_t size) {
  Session* session = Self(c).Find(s, "AlAllocBlock");
  if (session == nullptr) return;
  // Assigning a new block could move or overwrite the memory a borrower still points to, so it is
  // refused until every loan has ended.
  if (session->loans > 0) {
    Self(c).Log(s, "AlAllocBlock while the block is lent; refused");
    return;
  }
  session->block.assign(size, 0);
  // Kept apart from the block's size, so that a block of 0 bytes also counts as allocated.
  session->hasBlock = true;
}

void SessionHost::FreeBlock(void* c, std::uint32_t s) {
  Session* session = Self(c).Find(s, "AlFreeBlock");
  if (session == nullptr) return;
  if (session->loans > 0) {
    Self(c).Log(s, "AlFreeBlock while the block is lent; refused");
    return;
  }
  session->block = {};
  session->hasBlock = false;
}

void* SessionHost::LendBlock(void* c, std::uint32_t s) {
  Session* session = Self(c).Find(s, "AlLendBlock");
  if (session == nullptr || !session->hasBlock) return nullptr;
  // Loans are counted, not just flagged: after two loans and one EndLoan the depth is 1 and the
  // block still cannot be replaced or freed. A null return adds no loan.
  ++session->loans;
  return session->block.data();
}

void SessionHost::EndLoan(void* c, std::uint32_t s) {
  Session* session = Self(c).Find(s, "AlEndLoan");
  // An EndLoan without a loan is ignored, which keeps the count from going below zero.
  if (session != nullptr && session->loans > 0) --session->loans;
}

void SessionHost::SetState(void* c, std::uint32_t s, std::uint16_t state) {
  if (Session* session = Self(c).Find(s, "AlSetState")) session->state = state;
}

std::uint16_t SessionHost::GetState(void* c, std::uint32_t s) {
  const Session* session = Self(c).Find(s, "AlGetState");
  return session == nullptr ? 0 : session->state;
}

// ---- Packets, status and log -------------------------------------------------

void SessionHost::SendPacket(void* c, std::uint32_t s, const void* p, std::uint16_t n) {
  Session* session = Self(c).Find(s, "AlSendPacket");
  if (session == nullptr || !session->sink) return;
  const std::span<const std::uint8_t> packet(static_cast<const std::uint8_t*>(p), n);
  // The charge log sees the packet before it goes out, as a bare refusal is recognised from the
  // packet itself. The sink gets only a view of the module's bytes and must copy what it needs
  // later.
  Self(c).LogIfAny(s, session->charges->PacketSent(packet));
  session->sink(packet);
}

void SessionHost::Status(void* c, std::uint32_t s, const char* text) {
  Session* session = Self(c).Find(s, "AlStatus");
  // A status equal to the last one is dropped, so the log has a line per change, not per call.
  if (session == nullptr || session->status == text) return;
  session->status = text;
  Self(c).Log(s, std::string("status: ") + text);
}

void SessionHost::LogLine(void* c, std::uint32_t s, const char* text) {
  if (Self(c).Find(s, "AlLog") != nullptr) Self(c).Log(s, text);
}

// ---- The caller's account --------------------------------------------------

std::int32_t SessionHost::CallerId(void* c, std::uint32_t s) {
  const Session* session = Self(c).Find(s, "AlCallerId");
  return session == nullptr ? 0 : session->userId;
}

std::int32_t SessionHost::Balance(void* c, std::uint32_t s) {
  SessionHost& self = Self(c);
  Session* session = self.Find(s, "AlBalance");
  if (session == nullptr) return 0;
  // Read from the user database on each call rather than kept in the session.
  const auto user = self.users_.FindById(session->userId);
  if (!user) {
    self.Log(s, "AlBalance: no user record: " + self.users_.error());
    return 0;
  }
  // The charge log keeps this figure to judge the next SetBalance: 10 asked and then 6 set is
  // logged as a cost of 4.
  session->charges->BalanceAsked(user->balance);
  return user->balance;
}

void SessionHost::SetBalance(void* c, std::uint32_t s, std::int32_t balance) {
  SessionHost& self = Self(c);
  Session* session = self.Find(s, "AlSetBalance");
  if (session == nullptr) return;
  // The charge log hears of the new balance only after the write has succeeded, so no charge is
  // logged that was not stored.
  if (!self.users_.SetBalance(session->userId, balance)) {
    self.Log(s, "AlSetBalance: could not write the balance: " + self.users_.error());
    return;
  }
  self.LogIfAny(s, session->charges->BalanceSet(balance));
}

void SessionHost::CopyUserText(std::uint32_t s, const char* operation, char* buffer,
                               std::uint16_t size, std::string (*field)(const UserRecord&)) {
  const Session* session = Find(s, operation);
  if (session == nullptr) return;
  const auto user = users_.FindById(session->userId);
  // A missing user record gives an empty text, while a session that is not on leaves the buffer
  // untouched.
  CopyText(user ? field(*user) : std::string(), buffer, size);
}

void SessionHost::FirstName(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  Self(c).CopyUserText(s, "AlFirstName", buffer, size, [](const UserRecord& u) { return u.firstName; });
}

void SessionHost::LastName(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  Self(c).CopyUserText(s, "AlLastName", buffer, size, [](const UserRecord& u) { return u.lastName; });
}

void SessionHost::Handle(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  Self(c).CopyUserText(s, "AlHandle", buffer, size, [](const UserRecord& u) { return u.handle; });
}

void SessionHost::GetNetId(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  Self(c).CopyUserText(s, "AlGetNetId", buffer, size, [](const UserRecord& u) { return u.netId; });
}

void SessionHost::SetNetId(void* c, std::uint32_t s, const char* netId) {
  SessionHost& self = Self(c);
  const Session* session = self.Find(s, "AlSetNetId");
  if (session == nullptr) return;
  // Reads at most kMaxNetId bytes of the module's string; a longer NetID is cut there.
  const std::string_view value(netId, strnlen(netId, kMaxNetId));
  if (!self.users_.SetNetId(session->userId, value)) {
    self.Log(s, "AlSetNetId: could not write the NetID: " + self.users_.error());
  }
}

std::uint16_t SessionHost::HasFlag(void* c, std::uint32_t s, const char* flag) {
  SessionHost& self = Self(c);
  const Session* session = self.Find(s, "AlHasFlag");
  return session != nullptr && self.users_.HasFlag(session->userId, flag) ? 1 : 0;
}

void SessionHost::SiteCode(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  if (Self(c).Find(s, "AlSiteCode") != nullptr) CopyText(Self(c).siteCode_, buffer, size);
}

// ---- Queries ---------------------------------------------------------------

void SessionHost::Query(void* c, std::uint32_t s, const char* table, const char* fields,
                        const char* condition) {
  SessionHost& self = Self(c);
  Session* session = self.Find(s, "AlQuery");
  if (session == nullptr) return;
  std::vector<std::uint8_t> result = self.RunQuery(s, table, fields, condition);
  // The answer is only queued here; DeliverResults hands it to the module later. An empty result
  // means there is no answer, and nothing is queued.
  if (!result.empty()) session->results.push_back(std::move(result));
}

std::vector<std::uint8_t> SessionHost::RunQuery(std::uint32_t session, const char* table,
                                                const char* fields, const char* condition) {
  const host::UserQuery query = host::ParseUserQuery(table, fields, condition);
  switch (query.kind) {
    case host::UserQueryKind::AllIds: {
      const auto ids = users_.UserIds();
      if (ids) return host::AllIdsResult(*ids);
      Log(session, "AlQuery: could not list the user ids: " + users_.error());
      return {};
    }
    case host::UserQueryKind::NetIdOf: {
      const auto user = users_.FindById(query.id);
      // An id without a user record is still answered, with an empty NetID, unlike a failed
      // listing of ids, which is logged and gets no answer.
      return host::NetIdResult(query.id, user ? user->netId : std::string());
    }
    case host::UserQueryKind::Unknown:
      break;
  }
  Log(session, std::string("AlQuery: no answer for table \"") + (table ? table : "") +
                   "\", fields \"" + (fields ? fields : "") + "\"");
  return {};
}

}  // namespace zeb::bbsd
