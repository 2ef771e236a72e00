// Who the site's delivery reaches, with the real programs as a sysop and a
// mail system run them: bbsd init and bbsd user as processes, zebdeliver as
// the mail system runs it (ZEB_PROFILE_DIR naming the site), bbsd serve with
// a scripted caller where the register must be made. A caller is reachable
// under his folder name, user id and NetID from the moment bbsd user add
// commits him, under the NetID bbsd user netid gave him last, and nobody's
// once removed; postmaster and the sysop's other addresses reach the sysop.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "proto/folder_record.h"
#include "proto/netid_record.h"
#include "tests/support/bbsd_site.h"
#include "tests/support/raw_link.h"

namespace zeb {
namespace {

using testing::BbsdSite;
using testing::CommandResult;

constexpr char kMessage[] = "From: carl@example.net\nSubject: Hello\n\nHello there.\n";

std::string FolderName(std::int32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "zeb%05d", id);
  return name;
}

class SiteRecipientsTest : public ::testing::Test {
 protected:
  // How many messages the caller's folder holds.
  std::size_t Delivered(std::int32_t id) const {
    return testing::ReadText(site_.Path("uucp/usr/bbsmail/" + FolderName(id) + ".fld")).size() /
           proto::kFolderRecordSize;
  }
  // The exit codes of zebdeliver for each recipient.
  std::vector<int> DeliverTo(const std::vector<std::string>& recipients) const {
    std::vector<int> codes;
    for (const std::string& recipient : recipients)
      codes.push_back(site_.Deliver(recipient, kMessage));
    return codes;
  }
  CommandResult User(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin() + 1, site_.dir());
    arguments.insert(arguments.begin(), "user");
    return site_.Bbsd(arguments);
  }

  BbsdSite site_;
};

TEST_F(SiteRecipientsTest, ACallerIsReachableUnderEveryFormFromTheMomentHeIsAdded) {
  const std::int32_t ann = site_.AddUser("ann", "pw", {"--netid", "ann.lee"});
  const std::int32_t bob = site_.AddUser("bob", "pw");  // no NetID until his first call
  EXPECT_EQ(DeliverTo({FolderName(ann), std::to_string(ann), "ann.lee", "ANN.LEE@localhost",
                       "<Ann.Lee@localhost>"}),
            std::vector<int>(5, 0));
  EXPECT_EQ(Delivered(ann), 5u);
  EXPECT_EQ(DeliverTo({FolderName(bob), std::to_string(bob)}), std::vector<int>(2, 0));
  EXPECT_EQ(Delivered(bob), 2u);
  // A handle is no address, and an id nobody has is nobody's.
  EXPECT_EQ(DeliverTo({"bob", FolderName(bob + 1), std::to_string(bob + 1)}),
            std::vector<int>(3, 67));
  EXPECT_FALSE(std::filesystem::exists(site_.Path("uucp/netid.dat"))) << "all this before any call";
}

TEST_F(SiteRecipientsTest, ANetIdChangedByTheSysopCountsAtOnce) {
  const std::int32_t ann = site_.AddUser("ann", "pw", {"--netid", "ann.lee"});
  ASSERT_EQ(User({"netid", "ann", "annie"}).exitCode, 0);
  EXPECT_EQ(DeliverTo({"annie", "ann.lee"}), (std::vector<int>{0, 67}));
  ASSERT_EQ(User({"netid", "ann", "--clear"}).exitCode, 0);
  EXPECT_EQ(DeliverTo({"annie", FolderName(ann)}), (std::vector<int>{67, 0}));
  EXPECT_EQ(Delivered(ann), 2u);
}

TEST_F(SiteRecipientsTest, ARemovedCallerIsNobodyUnderEveryForm) {
  const std::int32_t ann = site_.AddUser("ann", "pw", {"--netid", "ann.lee"});
  ASSERT_EQ(site_.Deliver("ann.lee", kMessage), 0);
  ASSERT_EQ(User({"remove", "ann"}).exitCode, 0);
  EXPECT_EQ(DeliverTo({FolderName(ann), std::to_string(ann), "ann.lee"}), std::vector<int>(3, 67));
  EXPECT_EQ(Delivered(ann), 1u);
  // The list agrees: nobody of that id or NetID is in it.
  const CommandResult list = User({"list"});
  EXPECT_EQ(list.out.find("ann"), std::string::npos) << list.out;
}

// RFC 5321 has every site take mail for postmaster, in any case.
TEST_F(SiteRecipientsTest, PostmasterAndTheSysopsOtherAddressesReachTheSysop) {
  EXPECT_EQ(DeliverTo({"postmaster@localhost", "Postmaster", "POSTMASTER@LOCALHOST", "sysop",
                       "root", "abuse", "mailer-daemon", "zeb00001"}),
            std::vector<int>(8, 0));
  EXPECT_EQ(Delivered(1), 8u);
  EXPECT_EQ(DeliverTo({"webmaster", "postmaster2"}), std::vector<int>(2, 67));
}

TEST(SiteRecipients, TheSysopNamedAtInitIsWhomTheAliasesReach) {
  BbsdSite site({"--sysop", "grace"});
  const std::int32_t ann = site.AddUser("ann", "pw");
  EXPECT_EQ(site.Deliver("sysop@localhost", kMessage), 0);
  EXPECT_EQ(site.Deliver("grace", kMessage), 0) << "the sysop's NetID is his handle";
  EXPECT_EQ(testing::ReadText(site.Path("uucp/usr/bbsmail/zeb00001.fld")).size(),
            2 * proto::kFolderRecordSize);
  EXPECT_EQ(testing::ReadText(site.Path("uucp/usr/bbsmail/" + FolderName(ann) + ".fld")), "");
}

// The sysop's own list names the users when he hands it to the delivery.
TEST_F(SiteRecipientsTest, AUserListGivenWithUsersKeepsNamingTheUsers) {
  const std::int32_t ann = site_.AddUser("ann", "pw");
  const std::int32_t bob = site_.AddUser("bob", "pw");
  const CommandResult list = User({"list"});
  ASSERT_EQ(list.exitCode, 0);
  const std::string file = site_.Path("users.txt");
  testing::WriteText(file, list.out);
  ASSERT_EQ(User({"remove", "bob"}).exitCode, 0);
  const auto deliver = [&](const std::string& recipient) {
    return testing::RunCommand(ZEB_TEST_DELIVER_PROGRAM, {"--users", file, recipient}, kMessage,
                               {{"ZEB_PROFILE_DIR", site_.dir()}})
        .exitCode;
  };
  EXPECT_EQ(deliver(FolderName(ann)), 0);
  EXPECT_EQ(deliver(FolderName(bob)), 0) << "the list, not the database, names them";
  EXPECT_EQ(deliver(FolderName(bob + 1)), 67);
  EXPECT_EQ(deliver("1"), 0) << "the sysop's line";
  testing::WriteText(file, "");
  EXPECT_EQ(deliver(FolderName(ann)), 67);
  std::filesystem::remove(file);
  EXPECT_EQ(deliver(FolderName(ann)), 75) << "a list that cannot be read: later";
}

// A caller's reply to the sysop's welcome, or mail to postmaster, leaves by
// the transport's local way, which delivers through the delivery and so
// knows the aliases.
TEST_F(SiteRecipientsTest, MailPostedToPostmasterOrTheSysopReachesTheSysop) {
  site_.AddUser("ann", "correct horse", {"--netid", "ann"});
  ASSERT_TRUE(site_.Serve()) << site_.ServerErrors();
  testing::RawLink caller(site_.port());
  ASSERT_TRUE(caller
                  .Enter("ann", "correct horse",
                         testing::ReportOf(site_.Path("modules/zebterm.dll"), "zebterm.dll"))
                  .entered);
  ASSERT_TRUE(caller.OpeningExchange());
  for (const char* to : {"Postmaster@localhost", "sysop@localhost"}) {
    caller.SendPacket(28);
    caller.SendPacket(70, 0, to);
    caller.SendPacket(35, 0, std::string("To ") + to);
    caller.SendPacket(29, 0, "Hello,\r\nthank you.\r\n");
    const auto answer = caller.Exchange(30, 0, "", 30);
    ASSERT_EQ(answer.size(), 1u) << to;
    EXPECT_EQ(answer[0][3], 1) << to << " posted";
  }
  EXPECT_TRUE(testing::WaitFor([&] { return Delivered(1) == 2; }, std::chrono::seconds(10)))
      << site_.Log();
  EXPECT_EQ(site_.Log().find("returned to"), std::string::npos) << site_.Log();
  EXPECT_EQ(site_.StopServing(), 0);
}

// The register is the server module's: a caller's call still makes it
// whole (rebuilt from the user database when missing), and the delivery
// reaches everybody before, during and after.
TEST_F(SiteRecipientsTest, TheRegisterIsStillRebuiltByACallAndDeliveryGoesOnThroughout) {
  const std::int32_t ann = site_.AddUser("ann", "correct horse", {"--netid", "ann_lee"});
  const std::int32_t bob = site_.AddUser("bob", "pw", {"--netid", "bob"});
  ASSERT_TRUE(site_.Serve()) << site_.ServerErrors();
  const auto call = [&] {
    testing::RawLink caller(site_.port());
    const auto entry =
        caller.Enter("ann", "correct horse",
                     testing::ReportOf(site_.Path("modules/zebterm.dll"), "zebterm.dll"));
    return entry.entered && caller.OpeningExchange();
  };
  const auto registerHolds = [&](std::int32_t id, const std::string& netId) {
    const std::vector<std::uint8_t> bytes = testing::ReadBytes(site_.Path("uucp/netid.dat"));
    if (bytes.size() < (static_cast<std::size_t>(id) + 1) * proto::kNetIdRecordSize) return false;
    const auto record =
        proto::DecodeNetIdRecord(std::span<const std::uint8_t, proto::kNetIdRecordSize>(
            bytes.data() + id * proto::kNetIdRecordSize, proto::kNetIdRecordSize));
    return std::string(record.netId) == netId;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first call makes the register" : "a lost register is rebuilt");
    std::filesystem::remove(site_.Path("uucp/netid.dat"));
    EXPECT_EQ(DeliverTo({"ann_lee", "bob", FolderName(bob)}), std::vector<int>(3, 0));
    ASSERT_TRUE(call()) << site_.Log();
    EXPECT_TRUE(
        testing::WaitFor([&] { return registerHolds(bob, "bob"); }, std::chrono::seconds(10)))
        << site_.Log();
    EXPECT_TRUE(registerHolds(ann, "ann_lee"));
    EXPECT_TRUE(registerHolds(1, "sysop"));
    EXPECT_EQ(DeliverTo({"ann_lee", "bob", "postmaster"}), std::vector<int>(3, 0));
  }
  EXPECT_EQ(Delivered(ann), 4u);
  EXPECT_EQ(site_.StopServing(), 0);
}

}  // namespace
}  // namespace zeb
