// How bbsd slows down password guessing. Each address and each user name
// (in any letter case) has a count of recent failures and a time before
// which no further attempt of it is checked. A failed login is answered
// only after a delay that doubles with each failure of its address or user
// (LoginDelay, 2 × LoginDelay, 4 × … up to 30 s), and the next attempt from
// that address or for that user is not checked before that answer has gone
// out, so parallel connections gain nothing. A success clears both counts;
// failures are forgotten after 15 quiet minutes. A wrong user and a wrong
// password count, wait and are answered alike.
//
// Time is passed in, so the rules are tested without waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zeb::bbsd {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLongestDelay{30};
  static constexpr std::chrono::minutes kMemory{15};
  // Logins of one address waiting for their check at once; more are
  // refused at once.
  static constexpr int kMostWaiting = 8;

  explicit LoginThrottle(std::chrono::milliseconds delay) : delay_(delay) {}

  // When an attempt that arrives now may be checked (now, or later while an
  // earlier failure of the address or the user is being answered).
  Clock::time_point CheckTime(const std::string& address, std::string_view user,
                              Clock::time_point now);
  // A failed check at `at`; returns when its answer goes out.
  Clock::time_point Failed(const std::string& address, std::string_view user,
                           Clock::time_point at);
  void Succeeded(const std::string& address, std::string_view user);

  // Counting the logins of an address that wait for their check.
  bool BeginWaiting(const std::string& address);
  void EndWaiting(const std::string& address);

  std::size_t tracked() const { return entries_.size(); }

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point notBefore{};
    Clock::time_point lastFailure{};
    int waiting = 0;
  };
  Entry& Of(const std::string& key, Clock::time_point now);
  void Forget(Clock::time_point now);

  std::chrono::milliseconds delay_;
  std::unordered_map<std::string, Entry> entries_;
  Clock::time_point lastSweep_{};
};

}  // namespace zeb::bbsd
