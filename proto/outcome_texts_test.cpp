// The refusals' texts that the server's answers carry to the terminal: a
// refused fetch's charge and balance, a refused NetID change's rule, each
// read back as it was written, the bytes an older terminal reads unchanged,
// and texts of another form read as a refusal without the detail.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "proto/fetch_outcome.h"
#include "proto/netid_outcome.h"
#include "proto/packet.h"

namespace zeb::proto {
namespace {

std::string TextOf(const OutPacket& p) {
  return std::string(DecodePacket({p.data(), p.length}).text);
}

TEST(FetchRefusalText, CarriesTheChargeAndTheBalanceUnderValueZero) {
  const OutPacket p = FetchRefusalPacket({.cost = 4, .balance = 2});
  const PacketView view = DecodePacket({p.data(), p.length});
  EXPECT_EQ(view.code, Code(Command::MailEnd));
  EXPECT_EQ(view.value, 0) << "what an older terminal reads as the refusal";
  EXPECT_EQ(view.text, "cost=4 balance=2");
  EXPECT_EQ(p.length, 6u + view.text.size());
}

TEST(FetchRefusalText, ReadsBackWhatWasWrittenAndNothingElse) {
  struct Case {
    const char* text;
    bool read;
    std::int32_t cost;
    std::int32_t balance;
  };
  const Case cases[] = {
      {"cost=4 balance=2", true, 4, 2},
      {"cost=2147483647 balance=-12", true, 2147483647, -12},
      {"cost=1 balance=0", true, 1, 0},
      {"", false, 0, 0},  // an older server's bare refusal
      {"cost=4", false, 0, 0},
      {"cost=4 balance=", false, 0, 0},
      {"cost=x balance=2", false, 0, 0},
      {"cost=4  balance=2", false, 0, 0},
      {"cost=4 balance=2 more", false, 0, 0},
      {"cost=99999999999 balance=2", false, 0, 0},
      {"balance=2 cost=4", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FetchRefusal> refusal = FetchRefusalOf(c.text);
    ASSERT_EQ(refusal.has_value(), c.read);
    if (!c.read) continue;
    EXPECT_EQ(refusal->cost, c.cost);
    EXPECT_EQ(refusal->balance, c.balance);
    EXPECT_EQ(TextOf(FetchRefusalPacket(*refusal)), c.text);
  }
}

TEST(NetIdOutcomeText, AChangeIsTheEmptyAnswerAndARefusalNamesItsRule) {
  const OutPacket changed = NetIdOutcomePacket(std::nullopt);
  EXPECT_EQ(changed.length, 6u);
  EXPECT_EQ(DecodePacket({changed.data(), changed.length}).value, 1);

  for (const NetIdRefusal refusal :
       {NetIdRefusal::Empty, NetIdRefusal::TooLong, NetIdRefusal::Characters,
        NetIdRefusal::AnotherAddress, NetIdRefusal::Taken, NetIdRefusal::Same, NetIdRefusal::Busy,
        NetIdRefusal::Failed}) {
    const std::string name(NetIdRefusalName(refusal));
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    const OutPacket p = NetIdOutcomePacket(refusal);
    const PacketView view = DecodePacket({p.data(), p.length});
    EXPECT_EQ(view.code, Code(Command::ChangeNetId));
    EXPECT_EQ(view.value, 0);
    EXPECT_EQ(view.text, name);
    EXPECT_EQ(NetIdRefusalNamed(view.text), refusal);
  }
  EXPECT_EQ(NetIdRefusalNamed(""), std::nullopt) << "an older server's refusal";
  EXPECT_EQ(NetIdRefusalNamed("moon-phase"), std::nullopt);
}

}  // namespace
}  // namespace zeb::proto
