/*
 * Checks the login throttle's delays, counts and waiting places, and the parsing of listen
 * addresses. The throttle tests start from a zero time point and move it by hand, feeding the
 * answer time of one failure into the next attempt, so minutes pass without sleeping. Each test
 * builds its own throttle, because counts live in the object and would carry over. The address
 * test runs a table of texts through ParseListen and compares host and port where a result is
 * expected.
 */
#include "hosts/server/bbsd/login_throttle.h"

#include <gtest/gtest.h>

#include "hosts/server/bbsd/host_settings.h"

namespace zeb::bbsd {
namespace {

using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;

TEST(LoginThrottle, EachFailureDoublesTheWaitUpToThirtySeconds) {
  LoginThrottle throttle(1000ms);
  Clock::time_point now{};
  const std::chrono::seconds expected[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
  for (auto wait : expected) {
    // The attempt arrives just when the previous answer goes out, so CheckTime returns it
    // unchanged and the difference below is the new delay alone. The sixth would be 32 s and shows
    // the limit.
    now = throttle.CheckTime("10.0.0.1", "ann", now);
    const Clock::time_point answer = throttle.Failed("10.0.0.1", "ann", now);
    EXPECT_EQ(answer - now, wait);
    now = answer;
  }
}

TEST(LoginThrottle, TheAddressAndTheUserEachHoldBackTheNextAttempt) {
  LoginThrottle throttle(1000ms);
  const Clock::time_point t0{};
  const Clock::time_point answer = throttle.Failed("10.0.0.1", "Ann", t0);
  // Another user from the same address, and the same user (any case) from
  // elsewhere, both wait for that answer; an unrelated login does not.
  EXPECT_EQ(throttle.CheckTime("10.0.0.1", "bob", t0 + 100ms), answer);
  EXPECT_EQ(throttle.CheckTime("10.9.9.9", "ANN", t0 + 100ms), answer);
  EXPECT_EQ(throttle.CheckTime("10.9.9.9", "bob", t0 + 100ms), t0 + 100ms);
  // A wrong user counts against the address like a wrong password.
  throttle.Failed("10.0.0.1", "nobody", answer);
  // The address now has two failures and "nobody" has one; the higher count gives 2 s. "carl" has
  // none, so the wait comes from the address.
  EXPECT_EQ(throttle.CheckTime("10.0.0.1", "carl", answer), answer + 2s);
}

TEST(LoginThrottle, SuccessAndQuietTimeClearTheCount) {
  LoginThrottle throttle(500ms);
  Clock::time_point now{};
  for (int i = 0; i < 4; ++i) now = throttle.Failed("10.0.0.1", "ann", now);
  throttle.Succeeded("10.0.0.1", "ann");
  // The four failures waited 0.5, 1, 2 and 4 s. Without the success this fifth one would wait 8 s.
  EXPECT_EQ(throttle.Failed("10.0.0.1", "ann", now) - now, 500ms);

  for (int i = 0; i < 4; ++i) now = throttle.Failed("10.0.0.2", "bob", now);
  // The last failure lies 4 s before `now`, the length of its wait, so the quiet time is 15 min 5
  // s and passes the limit.
  const Clock::time_point later = now + LoginThrottle::kMemory + 1s;
  EXPECT_EQ(throttle.Failed("10.0.0.2", "bob", later) - later, 500ms);
}

TEST(LoginThrottle, OnlyAFewLoginsOfOneAddressWaitAtOnce) {
  LoginThrottle throttle(1000ms);
  for (int i = 0; i < LoginThrottle::kMostWaiting; ++i) EXPECT_TRUE(throttle.BeginWaiting("10.0.0.1"));
  EXPECT_FALSE(throttle.BeginWaiting("10.0.0.1"));
  EXPECT_TRUE(throttle.BeginWaiting("10.0.0.2"));
  // One login that ends frees one place for the same address.
  throttle.EndWaiting("10.0.0.1");
  EXPECT_TRUE(throttle.BeginWaiting("10.0.0.1"));
}

TEST(ListenAddress, TakesNumericAddressesAndPorts) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1:2323", true, "127.0.0.1", 2323},
      {"0.0.0.0:0", true, "0.0.0.0", 0},
      {"[::1]:2323", true, "::1", 2323},
      {"::1:2323", true, "::1", 2323},
      {"localhost:2323", false, "", 0},
      {"127.0.0.1", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:23x", false, "", 0},
      {":2323", false, "", 0},
      {"[::1:2323", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto address = ParseListen(c.text);
    ASSERT_EQ(address.has_value(), c.ok) << c.text;
    // A refused text has no address to look into.
    if (!c.ok) continue;
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace zeb::bbsd
