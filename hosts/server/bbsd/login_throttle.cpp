// Slowing down password guessing; see login_throttle.h.
#include "hosts/server/bbsd/login_throttle.h"

#include <algorithm>
#include <cctype>

namespace zeb::bbsd {
namespace {

std::string AddressKey(const std::string& address) { return "a:" + address; }

std::string UserKey(std::string_view user) {
  std::string key = "u:";
  for (char c : user) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

// Makes the entry when there is none. CheckTime and Failed hold two of these references at once,
// which works because an insertion into an unordered_map leaves references to its elements valid.
LoginThrottle::Entry& LoginThrottle::Of(const std::string& key, Clock::time_point now) {
  Entry& entry = entries_[key];
  if (entry.failures > 0 && now - entry.lastFailure > kMemory) entry.failures = 0;
  return entry;
}

// Sweeps at most once a minute. An entry with waiting logins stays, or EndWaiting would lose its
// count. CheckTime calls this before it takes its references, since erasing an entry would end
// them.
void LoginThrottle::Forget(Clock::time_point now) {
  if (now - lastSweep_ < std::chrono::minutes(1)) return;
  lastSweep_ = now;
  std::erase_if(entries_, [&](const auto& item) {
    const Entry& e = item.second;
    return e.waiting == 0 && now - e.lastFailure > kMemory && now > e.notBefore;
  });
}

LoginThrottle::Clock::time_point LoginThrottle::CheckTime(const std::string& address,
                                                          std::string_view user,
                                                          Clock::time_point now) {
  Forget(now);
  const Entry& a = Of(AddressKey(address), now);
  const Entry& u = Of(UserKey(user), now);
  return std::max({now, a.notBefore, u.notBefore});
}

LoginThrottle::Clock::time_point LoginThrottle::Failed(const std::string& address,
                                                       std::string_view user,
                                                       Clock::time_point at) {
  Entry& a = Of(AddressKey(address), at);
  Entry& u = Of(UserKey(user), at);
  // Both counts go up, and the higher one sets the delay: an address at its third failure with a
  // new user waits 4 × delay_.
  const int failures = std::max(++a.failures, ++u.failures);
  auto wait = std::chrono::duration_cast<Clock::duration>(delay_);
  // Stops doubling at the limit, so a long run of failures cannot overflow. With 1 s, the sixth
  // failure gets 32 s here and is cut to 30 s.
  for (int i = 1; i < failures && wait < kLongestDelay; ++i) wait *= 2;
  wait = std::min<Clock::duration>(wait, kLongestDelay);
  const Clock::time_point answer = at + wait;
  for (Entry* e : {&a, &u}) {
    e->lastFailure = at;
    // Checks may overlap; a shorter wait must not bring forward a time already set by a longer
    // one.
    e->notBefore = std::max(e->notBefore, answer);
  }
  return answer;
}

void LoginThrottle::Succeeded(const std::string& address, std::string_view user) {
  for (const std::string& key : {AddressKey(address), UserKey(user)}) {
    auto it = entries_.find(key);
    // notBefore stays, so an answer still outstanding goes on holding back the next attempt.
    if (it != entries_.end()) it->second.failures = 0;
  }
}

bool LoginThrottle::BeginWaiting(const std::string& address) {
  Entry& a = entries_[AddressKey(address)];
  if (a.waiting >= kMostWaiting) return false;
  ++a.waiting;
  return true;
}

void LoginThrottle::EndWaiting(const std::string& address) {
  auto it = entries_.find(AddressKey(address));
  if (it != entries_.end() && it->second.waiting > 0) --it->second.waiting;
}

}  // namespace zeb::bbsd
