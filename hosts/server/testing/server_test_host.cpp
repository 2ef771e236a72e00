// The server test host: ALCHEMW's host table backed by in-memory sessions
// and a user table, and the drivers that enter the module as bbsd does.
//
// Every buffer the module receives is exactly as large as the contract says
// (the packet plus its uncounted NUL, the query result, the block), so a
// module that reads past one is caught by the sanitizers; the name buffer of
// PLUGTYPE sits between guard bytes so a write past it is caught here.
#include "hosts/server/testing/server_test_host.h"

#include "hosts/server/user_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

namespace zeb::testing {
namespace {

// A test calls a driver such as Process or Command, which checks the session with Driven and
// enters the plug-in; the module calls back through the installed table, where Self recovers the
// host from the context and Live or UserOf finds the session or user to act on. Both directions
// meet in the Session records, so a driver can compare loan depths around a call and the test can
// read blocks, state and packets afterwards. Sessions come from Attach, and Destroy ends their use
// but keeps the record. Failures do not stop the test, so callbacks still return a fallback value.
constexpr std::size_t kNameSize = 255;
constexpr std::size_t kGuardBefore = 64;
constexpr std::size_t kGuardAfter = 256;
// Cast to char so that it compares equal to the bytes in the buffer even where char is signed and
// 0xAA is stored as -86.
constexpr char kGuardByte = static_cast<char>(0xAA);

// The host installed in ALCHEMW right now, so that an older host's
// destructor does not remove a newer one.
ServerTestHost* g_current = nullptr;

// Valid only for a table whose context Install has filled in; the shared kHostTable itself carries
// a null context.
ServerTestHost& Self(void* context) {
  return *static_cast<ServerTestHost*>(context);
}

// ADD_FAILURE marks the test failed but lets it run on, so callers must themselves return or carry
// on in a defined way.
void Violation(std::uint32_t session, const char* entry, const std::string& what) {
  ADD_FAILURE() << entry << " (session " << session << "): " << what;
}

// Low byte first: 0x34 followed by 0x12 gives 0x1234. A packet too short to hold both bytes reads
// as 0, so a caller that must tell the two apart has to look at the length.
std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  if (bytes.size() < offset + 2) return 0;
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Stops at the first NUL or, if there is none, at the end of the packet; a packet that ends at or
// before the offset gives an empty string.
std::string TextFrom(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  if (bytes.size() <= offset) return {};
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  return std::string(begin, std::find(begin, bytes.end(), 0));
}

// Copies `text` into buffer[0, size), cut to fit and terminated.
void CopyText(const std::string& text, char* buffer, std::uint16_t size) {
  // Without this, size - 1u would wrap to a huge count and the terminator would land outside the
  // buffer. With size 5, "ABCDEFGHIJK" is stored as "ABCD" and a NUL.
  if (size == 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// The offset of the first guard byte that was overwritten, or -1.
std::ptrdiff_t FirstTouched(const char* begin, std::size_t n) {
  const char* hit = std::find_if(begin, begin + n, [](char c) { return c != kGuardByte; });
  return hit == begin + n ? -1 : hit - begin;
}

}  // namespace

std::uint16_t SentPacket::code() const {
  return Le16(bytes, 1);
}
std::uint16_t SentPacket::value() const {
  return Le16(bytes, 3);
}
std::string SentPacket::text() const {
  return TextFrom(bytes, 5);
}

// One table serves every host object, which is why context stays null here; Install sets it in a
// copy. A new AlHost callback needs its entry here as well as its static function.
const AlHost ServerTestHost::kHostTable = {
    .context = nullptr,
    .allocBlock = &ServerTestHost::AllocBlock,
    .freeBlock = &ServerTestHost::FreeBlock,
    .lendBlock = &ServerTestHost::LendBlock,
    .endLoan = &ServerTestHost::EndLoan,
    .setState = &ServerTestHost::SetState,
    .getState = &ServerTestHost::GetState,
    .sendPacket = &ServerTestHost::SendPacket,
    .status = &ServerTestHost::Status,
    .log = &ServerTestHost::Log,
    .callerId = &ServerTestHost::CallerId,
    .balance = &ServerTestHost::Balance,
    .setBalance = &ServerTestHost::SetBalance,
    .firstName = &ServerTestHost::FirstName,
    .lastName = &ServerTestHost::LastName,
    .handle = &ServerTestHost::Handle,
    .getNetId = &ServerTestHost::GetNetId,
    .setNetId = &ServerTestHost::SetNetId,
    .hasFlag = &ServerTestHost::HasFlag,
    .query = &ServerTestHost::Query,
    .siteCode = &ServerTestHost::SiteCode,
};

namespace {

// Null uninstalls: this happens when the first host ends and there is no previous one to put back.
void Install(ServerTestHost* host) {
  if (host == nullptr) {
    AlInstallHost(nullptr);
    return;
  }
  AlHost table = ServerTestHost::HostTable();
  table.context = host;
  AlInstallHost(&table);
}

}  // namespace

// Only a reference to the plug-in is kept, so the plug-in must outlive this host. previous_ takes
// the old g_current in the initializer list, before the body overwrites it.
ServerTestHost::ServerTestHost(const host::ServerPlugin& plugin)
    : plugin_(plugin), previous_(g_current) {
  Install(this);
  g_current = this;
}

// The host installed before this one is back once this one ends.
ServerTestHost::~ServerTestHost() {
  // Only the current host may change what is installed; a host that ends while a newer one is
  // current leaves the newer one in place.
  if (g_current != this) return;
  Install(previous_);
  g_current = previous_;
}

// ---- Users and sessions ----------------------------------------------------

TestUser& ServerTestHost::AddUser(TestUser user) {
  // An existing user with the same id is replaced as a whole. The returned reference points into
  // the map, so it stays usable while other users are added and until this one is removed.
  const std::int32_t id = user.id;
  return users_.insert_or_assign(id, std::move(user)).first->second;
}

TestUser* ServerTestHost::User(std::int32_t id) {
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : &it->second;
}

// Sessions of this user stay attached. UserOf then finds nobody, so Balance and HasFlag answer 0,
// the name callbacks leave their buffers as they were and the setters do nothing, all without a
// failure.
void ServerTestHost::RemoveUser(std::int32_t id) {
  users_.erase(id);
}

// Values count up from 0x1000 and are not reused after Destroy, so a late call for a destroyed
// session cannot hit a newer one. The user id is not checked against the user table.
std::uint32_t ServerTestHost::Attach(std::int32_t userId) {
  const std::uint32_t session = nextSession_++;
  sessions_[session].userId = userId;
  return session;
}

// Reports nothing, which suits the read-back methods. Sessions are never erased and map nodes do
// not move, so the pointer stays valid across calls into the module, even if more sessions are
// attached.
ServerTestHost::Session* ServerTestHost::Find(std::uint32_t session) {
  auto it = sessions_.find(session);
  return it == sessions_.end() ? nullptr : &it->second;
}

const ServerTestHost::Session* ServerTestHost::Find(std::uint32_t session) const {
  auto it = sessions_.find(session);
  return it == sessions_.end() ? nullptr : &it->second;
}

// Blames the module, whereas Driven blames the test; the callbacks use this one so the failure
// names the operation that broke the contract.
ServerTestHost::Session* ServerTestHost::Live(std::uint32_t session, const char* operation) {
  Session* s = Find(session);
  if (s == nullptr) {
    Violation(session, operation, "no such session");
    return nullptr;
  }
  if (s->destroyed) {
    Violation(session, operation, "the session was already destroyed");
    return nullptr;
  }
  return s;
}

ServerTestHost::Session* ServerTestHost::Driven(std::uint32_t session, const char* entry) {
  Session* s = Find(session);
  if (s == nullptr || s->destroyed) {
    ADD_FAILURE() << "the test enters " << entry << " for session " << session
                  << (s == nullptr ? ", which it never attached" : ", which it destroyed");
    return nullptr;
  }
  return s;
}

// Null has two causes: a bad session, already reported by Live, or a session whose user is not in
// the table, which is not reported.
TestUser* ServerTestHost::UserOf(std::uint32_t session, const char* operation) {
  const Session* s = Live(session, operation);
  return s == nullptr ? nullptr : User(s->userId);
}

// Compares with the depth on entry, not with 0, because a result can be delivered inside AlQuery
// while the module holds a loan. Entering at 1 and returning at 1 passes; returning at 2 fails.
// The count is not reset after a failure.
void ServerTestHost::CheckLoans(std::uint32_t session, const char* entry, int before) {
  const int after = LoanDepth(session);
  if (after == before) return;
  ADD_FAILURE() << "loan not ended: " << entry << " (session " << session
                << ") returned with loan depth " << after << ", entered with " << before;
}

// ---- Driving the module ----------------------------------------------------

std::int16_t ServerTestHost::Type(std::uint32_t session, std::string* name) {
  if (Driven(session, "PLUGTYPE") == nullptr) return 0;
  // The layout is 64 guard bytes, the 255-byte name and 256 guard bytes, 575 in all. The name part
  // is zeroed, so a module that writes nothing yields an empty name.
  std::vector<char> area(kGuardBefore + kNameSize + kGuardAfter, kGuardByte);
  char* buffer = area.data() + kGuardBefore;
  std::fill_n(buffer, kNameSize, 0);

  const int before = LoanDepth(session);
  const std::int16_t result = entries().PLUGTYPE(session, buffer);
  CheckLoans(session, "PLUGTYPE", before);

  // If the first changed byte is at index 60 of the front guard, the write began 64 - 60 = 4 bytes
  // before the buffer.
  if (const auto at = FirstTouched(area.data(), kGuardBefore); at >= 0) {
    Violation(session, "PLUGTYPE",
              "wrote " + std::to_string(kGuardBefore - at) + " bytes before the name buffer");
  }
  if (const auto at = FirstTouched(buffer + kNameSize, kGuardAfter); at >= 0) {
    Violation(session, "PLUGTYPE",
              "wrote past the 255-byte name buffer at offset " + std::to_string(kNameSize + at));
  }
  // The search is bounded, so a name without a NUL gives length 255 rather than running into the
  // guard bytes; the 255 characters are still handed to the caller.
  const std::size_t length = strnlen(buffer, kNameSize);
  if (length == kNameSize) Violation(session, "PLUGTYPE", "left the name unterminated");
  if (name != nullptr) name->assign(buffer, length);
  return result;
}

std::int16_t ServerTestHost::Process(std::uint32_t session) {
  Session* s = Driven(session, "PLUGPROCESS");
  if (s == nullptr) return 0;
  // Results queried while these are delivered are due before this step too.
  while (!s->pending.empty()) {
    // The result is moved out and popped before delivery, because PLUGDATA may issue another query
    // that appends to this same queue. The loop then picks that one up too.
    const std::vector<std::uint8_t> result = std::move(s->pending.front());
    s->pending.pop_front();
    Deliver(session, result);
  }
  const int before = s->loans;
  const std::int16_t result = entries().PLUGPROCESS(session);
  CheckLoans(session, "PLUGPROCESS", before);
  return result;
}

std::int16_t ServerTestHost::Command(std::uint32_t session, std::span<const std::uint8_t> packet) {
  if (Driven(session, "PLUGCOMMAND") == nullptr) return 0;
  // The length goes to the module as 16 bits; a packet of 65536 bytes would otherwise be announced
  // as 0.
  if (packet.size() > UINT16_MAX) {
    ADD_FAILURE() << "the test hands PLUGCOMMAND " << packet.size() << " bytes";
    return 0;
  }
  // The extra byte holds the NUL and is left out of the length passed on. An empty packet thus
  // still gives the module a valid pointer, to a single NUL, with length 0.
  std::vector<std::uint8_t> bytes(packet.size() + 1);
  std::copy(packet.begin(), packet.end(), bytes.begin());
  bytes.back() = 0;

  const int before = LoanDepth(session);
  const std::int16_t result =
      entries().PLUGCOMMAND(session, bytes.data(), static_cast<std::uint16_t>(packet.size()));
  CheckLoans(session, "PLUGCOMMAND", before);
  return result;
}

void ServerTestHost::Destroy(std::uint32_t session) {
  if (Driven(session, "PLUGDESTROY") == nullptr) return;
  const int before = LoanDepth(session);
  entries().PLUGDESTROY(session);
  CheckLoans(session, "PLUGDESTROY", before);
  Session* s = Find(session);
  // Checked only after PLUGDESTROY has returned, since the module may free its block during that
  // call.
  if (s->hasBlock) {
    Violation(session, "PLUGDESTROY",
              "left its block of " + std::to_string(s->block.size()) + " bytes allocated");
  }
  // Set last, so the operations the module performs inside PLUGDESTROY still pass Live. Results
  // still pending are not delivered any more, as Process refuses the session from here on.
  s->destroyed = true;
}

// The step that returns 0 or 2 is counted, so a session that is idle at once gives 1. A session
// that cannot be driven also ends the loop after one step, because Process then returns 0.
std::size_t ServerTestHost::ProcessUntilIdle(std::uint32_t session, std::size_t limit) {
  std::size_t steps = 0;
  while (steps < limit) {
    ++steps;
    const std::int16_t result = Process(session);
    if (result == 0 || result == 2) break;
  }
  return steps;
}

void ServerTestHost::Deliver(std::uint32_t session, const std::vector<std::uint8_t>& result) {
  // An allocation of exactly the result's size, so a read past it is caught.
  const std::vector<std::uint8_t> exact(result.begin(), result.end());
  const int before = LoanDepth(session);
  entries().PLUGDATA(session, 0, exact.data());
  CheckLoans(session, "PLUGDATA", before);
}

// ---- What the module did ---------------------------------------------------

std::vector<SentPacket> ServerTestHost::TakePackets(std::uint32_t session) {
  Session* s = Find(session);
  if (s == nullptr) return {};
  // Leaves the session with an empty list, so the next call returns only packets sent since this
  // one.
  return std::exchange(s->packets, {});
}

const std::vector<SentPacket>& ServerTestHost::Packets(std::uint32_t session) {
  // Gives an unknown session something to refer to after the function returns. For a known session
  // the reference is to the live list, which grows as the module sends and is emptied by
  // TakePackets.
  static const std::vector<SentPacket> kNone;
  const Session* s = Find(session);
  return s == nullptr ? kNone : s->packets;
}

std::uint16_t ServerTestHost::State(std::uint32_t session) const {
  const Session* s = Find(session);
  return s == nullptr ? 0 : s->state;
}

bool ServerTestHost::HasBlock(std::uint32_t session) const {
  const Session* s = Find(session);
  return s != nullptr && s->hasBlock;
}

std::size_t ServerTestHost::BlockSize(std::uint32_t session) const {
  const Session* s = Find(session);
  return s == nullptr || !s->hasBlock ? 0 : s->block.size();
}

// A view into the block, not a copy: it must not be used after the module allocates or frees the
// block again.
std::span<const std::uint8_t> ServerTestHost::BlockBytes(std::uint32_t session) const {
  const Session* s = Find(session);
  if (s == nullptr || !s->hasBlock) return {};
  return s->block;
}

int ServerTestHost::LoanDepth(std::uint32_t session) const {
  const Session* s = Find(session);
  return s == nullptr ? 0 : s->loans;
}

std::size_t ServerTestHost::PendingResults(std::uint32_t session) const {
  const Session* s = Find(session);
  return s == nullptr ? 0 : s->pending.size();
}

// ---- Queries ---------------------------------------------------------------

std::vector<std::uint8_t> ServerTestHost::RunQuery(std::uint32_t session, const QueryCall& call) {
  // Passes null rather than an empty string when there was no condition, because ParseUserQuery
  // tells those two apart.
  const host::UserQuery query = host::ParseUserQuery(
      call.table.c_str(), call.fields.c_str(), call.hasCondition ? call.condition.c_str() : nullptr);
  switch (query.kind) {
    case host::UserQueryKind::AllIds: {
      std::vector<std::int32_t> ids;
      // The map iterates by key, which gives the ascending order that the result format calls for.
      for (const auto& [id, user] : users_) ids.push_back(id);
      return host::AllIdsResult(ids);
    }
    case host::UserQueryKind::NetIdOf: {
      // An unknown user is still answered, with the requested id and an empty NetID, so the module
      // gets a result either way.
      const TestUser* user = User(query.id);
      return host::NetIdResult(query.id, user == nullptr ? "" : user->netId);
    }
    case host::UserQueryKind::Unknown:
      break;
  }
  Violation(session, "AlQuery",
            "no answer for table \"" + call.table + "\", fields \"" + call.fields +
                "\", condition " + (call.hasCondition ? "\"" + call.condition + "\"" : "NULL"));
  return {};
}

// ---- The AlHost callbacks --------------------------------------------------

void ServerTestHost::AllocBlock(void* c, std::uint32_t s, std::uint16_t size) {
  Session* session = Self(c).Live(s, "AlAllocBlock");
  if (session == nullptr) return;
  if (session->loans > 0) Violation(s, "AlAllocBlock", "replaces the block while it is lent");
  // A new vector rather than a resize: the old contents are gone, the bytes start at zero and
  // pointers lent from the old block no longer hold. This happens even after the violation above,
  // and the loan count is kept.
  session->block = std::vector<std::uint8_t>(size);
  session->hasBlock = true;
}

void ServerTestHost::FreeBlock(void* c, std::uint32_t s) {
  Session* session = Self(c).Live(s, "AlFreeBlock");
  if (session == nullptr) return;
  if (session->loans > 0) Violation(s, "AlFreeBlock", "frees the block while it is lent");
  // Assigning a fresh vector gives the storage back, which clear() would not do. hasBlock is
  // separate from the size because a block of 0 bytes still counts as a block.
  session->block = std::vector<std::uint8_t>();
  session->hasBlock = false;
}

void* ServerTestHost::LendBlock(void* c, std::uint32_t s) {
  Session* session = Self(c).Live(s, "AlLendBlock");
  if (session == nullptr) return nullptr;
  // Counted before the block check, so a lend that returns null is still a loan and needs its
  // AlEndLoan.
  ++session->loans;
  if (!session->hasBlock) {
    Violation(s, "AlLendBlock", "the session has no block");
    return nullptr;
  }
  return session->block.data();
}

void ServerTestHost::EndLoan(void* c, std::uint32_t s) {
  Session* session = Self(c).Live(s, "AlEndLoan");
  if (session == nullptr) return;
  if (session->loans == 0) {
    Violation(s, "AlEndLoan", "no loan to end (loan depth would fall below 0)");
    return;
  }
  --session->loans;
}

void ServerTestHost::SetState(void* c, std::uint32_t s, std::uint16_t state) {
  if (Session* session = Self(c).Live(s, "AlSetState")) session->state = state;
}

std::uint16_t ServerTestHost::GetState(void* c, std::uint32_t s) {
  const Session* session = Self(c).Live(s, "AlGetState");
  return session == nullptr ? 0 : session->state;
}

void ServerTestHost::SendPacket(void* c, std::uint32_t s, const void* p, std::uint16_t n) {
  Session* session = Self(c).Live(s, "AlSendPacket");
  if (session == nullptr) return;
  const auto* bytes = static_cast<const std::uint8_t*>(p);
  // The bytes are copied during the call, so the module may reuse its buffer as soon as this
  // returns.
  session->packets.push_back(SentPacket{std::vector<std::uint8_t>(bytes, bytes + n)});
}

void ServerTestHost::Status(void* c, std::uint32_t s, const char* text) {
  ServerTestHost& self = Self(c);
  if (self.Live(s, "AlStatus") != nullptr) self.status_.emplace_back(text);
}

void ServerTestHost::Log(void* c, std::uint32_t s, const char* text) {
  ServerTestHost& self = Self(c);
  if (self.Live(s, "AlLog") != nullptr) self.log_.emplace_back(text);
}

std::int32_t ServerTestHost::CallerId(void* c, std::uint32_t s) {
  const Session* session = Self(c).Live(s, "AlCallerId");
  return session == nullptr ? 0 : session->userId;
}

std::int32_t ServerTestHost::Balance(void* c, std::uint32_t s) {
  const TestUser* user = Self(c).UserOf(s, "AlBalance");
  return user == nullptr ? 0 : user->balance;
}

void ServerTestHost::SetBalance(void* c, std::uint32_t s, std::int32_t balance) {
  if (TestUser* user = Self(c).UserOf(s, "AlSetBalance")) user->balance = balance;
}

void ServerTestHost::FirstName(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  if (const TestUser* user = Self(c).UserOf(s, "AlFirstName")) {
    CopyText(user->firstName, buffer, size);
  }
}

void ServerTestHost::LastName(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  if (const TestUser* user = Self(c).UserOf(s, "AlLastName")) {
    CopyText(user->lastName, buffer, size);
  }
}

void ServerTestHost::Handle(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  if (const TestUser* user = Self(c).UserOf(s, "AlHandle")) CopyText(user->handle, buffer, size);
}

void ServerTestHost::GetNetId(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  if (const TestUser* user = Self(c).UserOf(s, "AlGetNetId")) CopyText(user->netId, buffer, size);
}

void ServerTestHost::SetNetId(void* c, std::uint32_t s, const char* netId) {
  if (TestUser* user = Self(c).UserOf(s, "AlSetNetId")) user->netId = netId;
}

std::uint16_t ServerTestHost::HasFlag(void* c, std::uint32_t s, const char* flag) {
  const TestUser* user = Self(c).UserOf(s, "AlHasFlag");
  return user != nullptr && user->flags.contains(flag) ? 1 : 0;
}

void ServerTestHost::Query(void* c, std::uint32_t s, const char* table, const char* fields,
                           const char* condition) {
  ServerTestHost& self = Self(c);
  QueryCall call{.session = s,
                 .table = table ? table : "",
                 .fields = fields ? fields : "",
                 .condition = condition ? condition : "",
                 .hasCondition = condition != nullptr};
  // Recorded before the session check, so queries() also shows calls made for a bad session.
  self.queries_.push_back(call);
  Session* session = self.Live(s, "AlQuery");
  if (session == nullptr) return;
  std::vector<std::uint8_t> result = self.RunQuery(s, call);
  // Empty means the query was not understood and RunQuery has reported it. Real answers are never
  // empty: an id list without users is still a 4-byte count of 0.
  if (result.empty()) return;
  if (self.timing_ == QueryTiming::DuringCall) {
    // Enters PLUGDATA while the module is still inside AlQuery, so the module must cope with being
    // re-entered at that point.
    self.Deliver(s, result);
  } else {
    session->pending.push_back(std::move(result));
  }
}

void ServerTestHost::SiteCode(void* c, std::uint32_t s, char* buffer, std::uint16_t size) {
  ServerTestHost& self = Self(c);
  if (self.Live(s, "AlSiteCode") != nullptr) CopyText(self.siteCode_, buffer, size);
}

}  // namespace zeb::testing
