// What bbsd logs of the module's charges, read from bbsd.log after real
// fetches and postings through bbsd serve by a scripted caller: one line
// per charge and per refusal for lack of balance, naming the caller (handle
// and id), what was charged for, its bytes, the cost and the balance left.
// MailCost charges whole units per 1000 bytes of the fetched message file,
// NewsCost per 1000 bytes of the written posting, the fraction dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "platform/profile/profile.h"
#include "proto/folder_record.h"
#include "tests/support/bbsd_site.h"
#include "tests/support/raw_link.h"

namespace zeb {
namespace {

using namespace std::chrono_literals;
using testing::BbsdSite;
using testing::RawLink;

std::uint16_t CodeOf(const std::vector<std::uint8_t>& packet) {
  return static_cast<std::uint16_t>(packet[1] | packet[2] << 8);
}

std::uint16_t ValueOf(const std::vector<std::uint8_t>& packet) {
  return packet.size() < 5 ? 0 : static_cast<std::uint16_t>(packet[3] | packet[4] << 8);
}

class BbsdChargesTest : public ::testing::Test {
 protected:
  // Rates and balance before ann calls: the module and the log read the
  // rates as her session begins.
  void Start(const char* mailCost, const char* newsCost, int balance) {
    annId_ = site_.AddUser("ann", "correct horse",
                           {"--netid", "ann", "--balance", std::to_string(balance)});
    bobId_ = site_.AddUser("bob", "pw", {"--netid", "bob"});
    ASSERT_GT(bobId_, 0);
    ProfileWriteText("ZEBOV!", "MailCost", mailCost, site_.Path("zeb.ini").c_str());
    ProfileWriteText("ZEBOV!", "NewsCost", newsCost, site_.Path("zeb.ini").c_str());
    ASSERT_TRUE(site_.Serve()) << site_.ServerErrors();
  }

  void Enter() {
    caller_ = std::make_unique<RawLink>(site_.port());
    ASSERT_TRUE(caller_
                    ->Enter("ann", "correct horse",
                            testing::ReportOf(site_.Path("modules/zebterm.dll"), "zebterm.dll"))
                    .entered);
    ASSERT_TRUE(caller_->OpeningExchange());
  }

  std::string Folder() const {
    char name[16];
    std::snprintf(name, sizeof name, "zeb%05d", annId_);
    return name;
  }
  std::string Caller() const { return "ann (user " + std::to_string(annId_) + ")"; }

  // The file names of ann's folder records, in order.
  std::vector<std::string> FolderNames() {
    std::string records;
    for (const auto& p : caller_->Exchange(41, 0, "", 302)) {
      if (CodeOf(p) == 301) records.append(p.begin() + 5, p.begin() + 5 + ValueOf(p));
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at + proto::kFolderRecordSize <= records.size();
         at += proto::kFolderRecordSize) {
      const char* base = records.data() + at + proto::kBaseNameOffset;
      names.push_back(std::string(base, strnlen(base, proto::kBaseNameSize)) + ".001");
    }
    return names;
  }
  std::int64_t MessageSize(const std::string& name) const {
    return static_cast<std::int64_t>(
        std::filesystem::file_size(site_.Path("uucp/usr/bbsmail/mail/" + name)));
  }
  // MailEnd's value: 1 sent, 0 refused.
  int Fetch(const std::string& name) {
    const auto answer = caller_->Exchange(1, 0, name, 402);
    return answer.empty() ? -1 : ValueOf(answer.back());
  }
  // PostEnd's value and the answer's length: 1 posted; 0 in 5 bytes refused
  // for the balance.
  std::pair<int, std::size_t> Post(const std::string& body) {
    caller_->SendPacket(28);
    caller_->SendPacket(70, 0, "bob@localhost");
    caller_->SendPacket(35, 0, "Postage");
    for (std::size_t at = 0; at < body.size(); at += 200) {
      caller_->SendPacket(29, 0, body.substr(at, 200));
    }
    const auto answer = caller_->Exchange(30, 0, "", 30);
    if (answer.size() != 1) return {-1, 0};
    return {ValueOf(answer[0]), answer[0].size()};
  }
  std::string Balance() const { return site_.Bbsd({"user", "balance", site_.dir(), "ann"}).out; }
  bool Logged(const std::string& line) const {
    return testing::WaitFor([&] { return site_.Log().find(line) != std::string::npos; }, 5s);
  }
  // The numbers of the first log line the pattern matches, once there is one.
  std::vector<std::int64_t> LoggedNumbers(const std::string& pattern) const {
    std::vector<std::int64_t> numbers;
    testing::WaitFor(
        [&] {
          const std::string log = site_.Log();
          std::smatch match;
          if (!std::regex_search(log, match, std::regex(pattern))) return false;
          for (std::size_t i = 1; i < match.size(); ++i) numbers.push_back(std::stoll(match[i]));
          return true;
        },
        5s);
    return numbers;
  }

  BbsdSite site_;
  std::int32_t annId_ = 0;
  std::int32_t bobId_ = 0;
  std::unique_ptr<RawLink> caller_;
};

TEST_F(BbsdChargesTest, AFetchIsChargedPerThousandBytesAndOneAboveTheBalanceIsRefused) {
  Start("1", "0", 5);
  ASSERT_EQ(site_.Deliver(Folder(), "Subject: first\n\n" + std::string(4000, 'x') + "\n"), 0);
  ASSERT_EQ(site_.Deliver(Folder(), "Subject: second\n\n" + std::string(9000, 'y') + "\n"), 0);
  Enter();
  const std::vector<std::string> names = FolderNames();
  ASSERT_EQ(names.size(), 2u);
  const std::int64_t first = MessageSize(names[0]);
  const std::int64_t second = MessageSize(names[1]);
  ASSERT_EQ(first / 1000, 4) << "4 whole units of the 5";
  ASSERT_EQ(second / 1000, 9);

  EXPECT_EQ(Fetch(names[0]), 1);
  EXPECT_TRUE(Logged("charge: " + Caller() + " fetch of " + names[0] + ", " +
                     std::to_string(first) + " bytes, cost 4, balance left 1\n"))
      << site_.Log();
  EXPECT_EQ(Balance(), "1\n");

  EXPECT_EQ(Fetch(names[1]), 0) << "9 is more than the 1 left";
  EXPECT_TRUE(Logged("refused for lack of balance: " + Caller() + " fetch of " + names[1] + ", " +
                     std::to_string(second) + " bytes, cost 9, balance left 1\n"))
      << site_.Log();
  EXPECT_EQ(Balance(), "1\n") << "a refusal leaves the balance";
  EXPECT_TRUE(std::filesystem::exists(site_.Path("uucp/usr/bbsmail/mail/" + names[1])));
  EXPECT_FALSE(std::regex_search(site_.Log(), std::regex("charge: .*" + names[1])))
      << "no charge for the refused fetch";
}

// A posting is charged for the message the server writes (headers, the
// signature line, the encoding), before it goes.
TEST_F(BbsdChargesTest, APostingIsChargedForTheWrittenMessageAndRefusedAboveTheBalance) {
  Start("0", "2", 100);
  Enter();
  const std::string body(3000, 'p');
  EXPECT_EQ(Post(body), (std::pair<int, std::size_t>{1, 5}));
  const std::vector<std::int64_t> charged = LoggedNumbers(
      "charge: ann \\(user " + std::to_string(annId_) +
      "\\) posting to bob@localhost, ([0-9]+) bytes, cost ([0-9]+), balance left ([0-9]+)\n");
  ASSERT_EQ(charged.size(), 3u) << site_.Log();
  const std::int64_t bytes = charged[0];
  const std::int64_t cost = charged[1];
  EXPECT_GT(bytes, 3000);
  EXPECT_EQ(cost, bytes * 2 / 1000) << "2 per 1000 bytes, the fraction dropped";
  // The local way hands bob the message the server wrote, byte for byte.
  char folder[64];
  std::snprintf(folder, sizeof folder, "uucp/usr/bbsmail/zeb%05d.fld", bobId_);
  ASSERT_TRUE(testing::WaitFor(
      [&] { return testing::ReadText(site_.Path(folder)).size() == proto::kFolderRecordSize; }, 5s))
      << site_.Log();
  const std::string record = testing::ReadText(site_.Path(folder));
  const std::string base(record.data() + proto::kBaseNameOffset,
                         strnlen(record.data() + proto::kBaseNameOffset, proto::kBaseNameSize));
  EXPECT_EQ(MessageSize(base + ".001"), bytes);
  EXPECT_EQ(charged[2], 100 - cost);
  EXPECT_EQ(Balance(), std::to_string(100 - cost) + "\n");

  ASSERT_EQ(site_.Bbsd({"user", "balance", site_.dir(), "ann", "1"}).exitCode, 0);
  EXPECT_EQ(Post(body), (std::pair<int, std::size_t>{0, 5})) << "refused for the balance";
  const std::vector<std::int64_t> refused = LoggedNumbers(
      "refused for lack of balance: ann \\(user " + std::to_string(annId_) +
      "\\) posting to bob@localhost, ([0-9]+) bytes, cost ([0-9]+), balance left 1\n");
  ASSERT_EQ(refused.size(), 2u) << site_.Log();
  EXPECT_EQ(refused[1], refused[0] * 2 / 1000);
  EXPECT_GT(refused[1], 1);
  EXPECT_EQ(Balance(), "1\n");
}

// A charge of 0 is never refused and changes no balance: it is no line.
TEST_F(BbsdChargesTest, WhatCostsNothingIsNeitherRefusedNorLogged) {
  Start("0", "0", 0);
  ASSERT_EQ(site_.Deliver(Folder(), "Subject: free\n\n" + std::string(5000, 'f') + "\n"), 0);
  Enter();
  const std::vector<std::string> names = FolderNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(Fetch(names[0]), 1);
  EXPECT_EQ(Post(std::string(3000, 'q')), (std::pair<int, std::size_t>{1, 5}));
  EXPECT_TRUE(Logged("transport: job 1: handed on to bob@localhost (local)")) << site_.Log();
  const std::string log = site_.Log();
  EXPECT_EQ(log.find("charge"), std::string::npos) << log;
  EXPECT_EQ(log.find("refused for lack of balance"), std::string::npos) << log;
  EXPECT_EQ(Balance(), "0\n");
}

}  // namespace
}  // namespace zeb
