// What the server module charges a caller, as lines of the host log: one
// line per charge and one per fetch or posting refused for lack of balance,
// each naming the caller (handle and user id), what was charged for (fetch
// or posting), its bytes, the cost and the balance left:
//
//   charge: ann (user 2) fetch of 3F2A9B01.001, 4123 bytes, cost 4, balance left 6
//   refused for lack of balance: ann (user 2) posting to bob@example.org,
//       5120 bytes, cost 5, balance left 3
//   charge given back: ann (user 2) fetch of 3F2A9B01.001, balance 10
//
// The module charges through the host, AlBalance then AlSetBalance, and
// says nothing of what for; ChargeLog tells it from what the host sees
// around those calls, and never changes what the module does:
//
//   the caller's command   FetchMail NAME: a fetch of the message file
//                          NAME; PostEnd: the posting (PostTo named its
//                          first recipient)
//   AlBalance              the module decides a charge now. Its bytes are
//                          those of the file it charges for, still there:
//                          <WinNetDir>\usr\<UserName>\mail\NAME, or the
//                          posting's data file
//                          <WinNetDir>\spool\o\post-<pid>-<session>.tmp
//                          (server/gateway/spool_temporaries.h)
//   AlSetBalance           the charge: its cost is what the balance lost
//   MailEnd 0 or PostEnd 0 the refusal for lack of balance (MailEnd 0 with
//   without AlSetBalance   or without its text, PostEnd 0 of 5 bytes: the
//                          answers the module gives for it alone); its
//                          cost is what the module's rule makes of the
//                          bytes: MailCost or NewsCost whole units per 1000
//                          bytes, the fraction dropped, at the rates of
//                          zeb.ini as the session began (the module reads
//                          them then)
//   AlSetBalance back      the charge given back (the message could not be
//                          read whole, the posting could not be spooled)
//
// A fetch or posting that costs 0 changes no balance and is never refused:
// it gets no line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zeb::bbsd {

// What the module charges by, from zeb.ini as the module reads it.
struct ChargeSettings {
  std::string winNetDir;
  std::string userName;
  std::int32_t mailCost = 0;  // per 1000 bytes fetched
  std::int32_t newsCost = 0;  // per 1000 bytes posted
};

// [ZEBOV!] of zeb.ini in the profile directory, a cost read as the module
// reads it (its absolute value, at most 32767; not a number: 0).
ChargeSettings ReadChargeSettings();

// The module's charge: costPer1000 whole units per 1000 bytes, the
// fraction dropped, at most INT32_MAX.
std::int32_t ChargeFor(std::int32_t costPer1000, std::int64_t bytes);

class ChargeLog {
 public:
  ChargeLog(std::int32_t userId, std::string handle, std::uint32_t session,
            ChargeSettings settings);

  // The caller's packet, before the module takes it.
  void CommandArrived(std::span<const std::uint8_t> packet);
  // The module's AlBalance and what it answered.
  void BalanceAsked(std::int32_t balance);
  // The module's AlSetBalance; the line it makes, if any.
  std::optional<std::string> BalanceSet(std::int32_t balance);
  // A packet the module sends; the line it makes, if any.
  std::optional<std::string> PacketSent(std::span<const std::uint8_t> packet);

 private:
  enum class Kind { None, Fetch, Posting };
  struct Decision {
    Kind kind = Kind::None;
    std::int64_t bytes = -1;  // -1: the file was not there to measure
    std::int32_t balance = 0;
    std::optional<std::int32_t> charged;  // the balance after the charge
    bool ended = false;                   // logged as refused or given back
  };

  std::string Caller() const;
  std::string What(Kind kind) const;
  std::string Bytes(const Decision& decision) const;
  std::int64_t MeasuredBytes(Kind kind) const;

  std::int32_t userId_;
  std::string handle_;
  std::uint32_t session_;
  ChargeSettings settings_;
  Kind command_ = Kind::None;
  std::string fetchName_;
  std::string postTo_;
  Decision decision_;
};

}  // namespace zeb::bbsd
