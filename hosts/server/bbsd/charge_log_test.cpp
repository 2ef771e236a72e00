// The charge log's reading of what the module does around a charge, on
// scripted calls: the paths a real bbsd cannot easily be led down (a charge
// given back, a name that is no plain file name) and the module's rule of
// whole units per 1000 bytes. Real fetches and postings through bbsd are in
// tests/bbsd_charges_test.cpp.
#include "hosts/server/bbsd/charge_log.h"

#include <gtest/gtest.h>

#include <climits>

#include "proto/packet.h"
#include "tests/support/test_support.h"

namespace zeb::bbsd {
namespace {

using proto::Command;

std::span<const std::uint8_t> Bytes(const proto::OutPacket& packet) {
  return {packet.data(), packet.length};
}

class ChargeLogTest : public ::testing::Test {
 protected:
  ChargeLogTest() {
    testing::MakeDirs(tree_ / "usr/bbsmail/mail");
    testing::WriteText(tree_ / "usr/bbsmail/mail/A.001", std::string(4123, 'a'));
  }

  void Arrive(Command code, std::string_view text = {}) {
    log_.CommandArrived(Bytes(proto::TextPacket(code, 0, text)));
  }

  testing::TempDir tree_;
  ChargeLog log_{
      7, "ann", 3,
      ChargeSettings{
          .winNetDir = tree_.path(), .userName = "bbsmail", .mailCost = 1, .newsCost = 2}};
};

TEST_F(ChargeLogTest, AChargeGivenBackHasALineOfItsOwn) {
  Arrive(Command::FetchMail, "A.001");
  log_.BalanceAsked(10);
  EXPECT_EQ(log_.BalanceSet(6),
            "charge: ann (user 7) fetch of A.001, 4123 bytes, cost 4, balance left 6");
  EXPECT_EQ(log_.PacketSent(Bytes(proto::TextPacket(Command::MailBegin, 5, "A.001"))),
            std::nullopt);
  EXPECT_EQ(log_.PacketSent(Bytes(proto::EmptyPacket(Command::MailEnd, 1))), std::nullopt);
  EXPECT_EQ(log_.BalanceSet(10), "charge given back: ann (user 7) fetch of A.001, balance 10");
}

TEST_F(ChargeLogTest, ARefusalIsTheBareAnswerWithoutACharge) {
  Arrive(Command::PostBegin);
  Arrive(Command::PostTo, "bob@example.org");
  Arrive(Command::PostEnd);
  log_.BalanceAsked(0);  // the posting's data file is not there: its size is not known
  EXPECT_EQ(log_.PacketSent(Bytes(proto::TextPacket(Command::PostEnd, 0, "Spool"))), std::nullopt)
      << "a refusal with a reason is not for the balance";
  EXPECT_EQ(log_.PacketSent(Bytes(proto::BarePacket(Command::PostEnd, 0))),
            "refused for lack of balance: ann (user 7) posting to bob@example.org, size unknown, "
            "cost unknown, balance left 0");
  EXPECT_EQ(log_.PacketSent(Bytes(proto::BarePacket(Command::PostEnd, 0))), std::nullopt)
      << "one line per refusal";
}

TEST_F(ChargeLogTest, ANameFromTheCallerIsMeasuredOnlyWhenItIsAPlainFileName) {
  testing::WriteText(tree_ / "usr/bbsmail/secret", std::string(2000, 's'));
  Arrive(Command::FetchMail, "../secret");
  log_.BalanceAsked(1);
  EXPECT_EQ(log_.PacketSent(Bytes(proto::BarePacket(Command::MailEnd, 0))),
            "refused for lack of balance: ann (user 7) fetch of ../secret, size unknown, cost "
            "unknown, balance left 1");
  // Balance calls with no fetch or posting in hand are said as they are.
  Arrive(Command::FolderRequest);
  log_.BalanceAsked(1);
  EXPECT_EQ(log_.BalanceSet(9), "balance of ann (user 7) set to 9");
}

TEST(ChargeFor, WholeUnitsPerThousandBytesTheFractionDropped) {
  struct Case {
    std::int32_t rate;
    std::int64_t bytes;
    std::int32_t charge;
  } cases[] = {
      {1, 999, 0},   {1, 1000, 1},         {1, 1999, 1},
      {3, 2500, 7},  {0, 5000, 0},         {5, 0, 0},
      {-2, 5000, 0}, {32767, 1000, 32767}, {32767, INT64_MAX / 32767, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChargeFor(c.rate, c.bytes), c.charge) << c.rate << " per 1000 of " << c.bytes;
  }
}

}  // namespace
}  // namespace zeb::bbsd
