// Which caller a recipient names: folder names and user ids directly, held
// against the site's users (its user list, else bbsd's user database, else
// the register), aliases to the caller they name, NetIDs through the user
// database or the register, and everything else refused as no such user. A
// register, list or database that cannot be read means "try later", never
// "no such user".
#include "site/delivery/recipient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "site/delivery/testing/delivery_site.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using zeb::testing::TempDir;

struct RecipientCase {
  std::string recipient;
  int exitCode;
  std::int32_t userId;  // when delivered
};

class RecipientTest : public ::testing::Test {
 protected:
  RecipientTest() {
    std::vector<std::string> netIds(10);
    netIds[1] = "alice";
    netIds[2] = "Bob_2";
    netIds[4] = "alice";     // a second holder: the first record wins
    netIds[8] = "zeb00005";  // cannot take user 5's folder address
    netIds[9] = "zeb42";     // too few digits for a folder name: a NetID
    zeb::testing::WriteBytes(registerPath_, zeb::testing::RegisterBytes(netIds));
  }

  void ExpectResolves(const RecipientCase& c) {
    SCOPED_TRACE("recipient \"" + c.recipient + "\"");
    std::int32_t userId = -1;
    const Outcome outcome = ResolveRecipient(c.recipient, users_, &userId);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.reason;
    if (c.exitCode == EX_OK) {
      EXPECT_EQ(userId, c.userId);
    } else {
      EXPECT_FALSE(outcome.reason.empty());
    }
  }

  TempDir dir_;
  std::string registerPath_ = dir_ / "netid.dat";
  SiteUsers users_{.registerPath = registerPath_};
};

TEST_F(RecipientTest, NetIdsAreFoundWithoutRegardToCase) {
  for (const RecipientCase& c : std::vector<RecipientCase>{
           {"alice", EX_OK, 1},
           {"ALICE", EX_OK, 1},
           {"bob_2", EX_OK, 2},
           {"alice@mybbs.example", EX_OK, 1},
           {"<Bob_2@mybbs.example>", EX_OK, 2},
           {"zeb42", EX_OK, 9},
           {"nobody", EX_NOUSER, 0},
           {"alic", EX_NOUSER, 0},
           {"a-netid-of-21-letters", EX_NOUSER, 0},
       }) {
    ExpectResolves(c);
  }
}

TEST_F(RecipientTest, FolderNamesAndUserIdsNameTheUserDirectly) {
  zeb::testing::WriteText(dir_ / "users",
                          "ID  HANDLE\n 0  sysop\n 5  eve\n 7 a\n42\tada\n"
                          "123456 x\n2147483647 last\n  # 9 not a user\n");
  users_.usersFile = dir_ / "users";
  for (const RecipientCase& c : std::vector<RecipientCase>{
           {"zeb00042", EX_OK, 42},
           {"ZEB00007", EX_OK, 7},
           {"zeb00005", EX_OK, 5},  // the folder, not the NetID record 8 holds
           {"zeb123456", EX_OK, 123456},
           {"zeb00042@mybbs.example", EX_OK, 42},
           {"42", EX_OK, 42},
           {"0", EX_OK, 0},
           {"2147483647", EX_OK, 2147483647},
           {"2147483648", EX_NOUSER, 0},
           {"-5", EX_NOUSER, 0},
           {"zeb99999999999", EX_NOUSER, 0},
       }) {
    ExpectResolves(c);
  }
}

TEST_F(RecipientTest, UserIdsAreHeldAgainstTheSitesUsers) {
  for (const RecipientCase& c : std::vector<RecipientCase>{
           {"9", EX_OK, 9},  // the register's last record
           {"zeb00003", EX_OK, 3},
           {"10", EX_NOUSER, 0},
           {"99999", EX_NOUSER, 0},
           {"zeb00010", EX_NOUSER, 0},
       }) {
    ExpectResolves(c);
  }
  zeb::testing::WriteText(dir_ / "users", " 3 ann\n12 bob\n");
  users_.usersFile = dir_ / "users";
  for (const RecipientCase& c : std::vector<RecipientCase>{
           {"12", EX_OK, 12},  // past the register: the list is the site's word
           {"zeb00003", EX_OK, 3},
           {"9", EX_NOUSER, 0},
           {"alice", EX_OK, 1},  // NetIDs are the register's
       }) {
    ExpectResolves(c);
  }
  users_.usersFile = dir_ / "no-such-list";
  ExpectResolves({"12", EX_TEMPFAIL, 0});
}

TEST_F(RecipientTest, NamesThatAreNotPlainAreNoUser) {
  for (const RecipientCase& c : std::vector<RecipientCase>{
           {"", EX_NOUSER, 0},
           {"@mybbs.example", EX_NOUSER, 0},
           {".", EX_NOUSER, 0},
           {"..", EX_NOUSER, 0},
           {"../alice", EX_NOUSER, 0},
           {"a/b", EX_NOUSER, 0},
           {"a\\b", EX_NOUSER, 0},
           {"c:alice", EX_NOUSER, 0},
       }) {
    ExpectResolves(c);
  }
}

TEST_F(RecipientTest, MissingRegisterIsTempFailForNetIdsOnly) {
  RemoveFile(registerPath_.c_str());
  ExpectResolves({"alice", EX_TEMPFAIL, 0});
  // Before the first call there is nothing to hold a user id against.
  ExpectResolves({"zeb00042", EX_OK, 42});
  ExpectResolves({"42", EX_OK, 42});
}

TEST_F(RecipientTest, RegisterHeldByARebuildIsTempFail) {
  FileHandle holder = OpenFile(registerPath_.c_str(), FileAccess::ReadWrite);
  ASSERT_TRUE(LockFile(holder, LockKind::Exclusive));
  ExpectResolves({"alice", EX_TEMPFAIL, 0});
  UnlockFile(holder);
  ExpectResolves({"alice", EX_OK, 1});
  CloseFile(holder);
}

TEST_F(RecipientTest, TornRegisterTailIsIgnored) {
  std::vector<std::uint8_t> bytes = zeb::testing::ReadBytes(registerPath_);
  bytes.insert(bytes.end(), {0, 10, 0, 0, 0, 'c', 'a'});  // a record cut short
  zeb::testing::WriteBytes(registerPath_, bytes);
  ExpectResolves({"Bob_2", EX_OK, 2});
  ExpectResolves({"ca", EX_NOUSER, 0});
}

// With bbsd's user database the site's users are those it holds now, under
// the NetIDs it holds now: the register (which says otherwise here) is not
// asked.
TEST_F(RecipientTest, TheUserDatabaseNamesTheUsersAndTheirNetIdsAsTheyStand) {
  ASSERT_TRUE(zeb::testing::WriteUserDatabase(
      dir_ / "users.db", {{1, "sysop", "sysop"}, {2, "ann", "Ann.Lee"}, {5, "eve", ""}}));
  users_.userDatabase = dir_ / "users.db";
  for (const RecipientCase& c : std::vector<RecipientCase>{
           {"zeb00002", EX_OK, 2},
           {"2", EX_OK, 2},
           {"ann.lee", EX_OK, 2},
           {"ANN.LEE@mybbs.example", EX_OK, 2},
           {"zeb00005", EX_OK, 5},
           {"zeb00003", EX_NOUSER, 0},  // a record of the register, no user of the site
           {"9", EX_NOUSER, 0},
           {"alice", EX_NOUSER, 0},  // the register's NetID
           {"ann", EX_NOUSER, 0},    // a handle is no address
           {"", EX_NOUSER, 0},
       }) {
    ExpectResolves(c);
  }
  // The user list, when given, names the users; NetIDs stay the database's.
  zeb::testing::WriteText(dir_ / "users", " 3 carl\n");
  users_.usersFile = dir_ / "users";
  ExpectResolves({"zeb00003", EX_OK, 3});
  ExpectResolves({"zeb00002", EX_NOUSER, 0});
  ExpectResolves({"Ann.Lee", EX_OK, 2});
}

TEST_F(RecipientTest, AUserDatabaseThatCannotBeReadIsTempFail) {
  zeb::testing::WriteText(dir_ / "garbage.db", "not a database at all, just text\n");
  ASSERT_TRUE(zeb::testing::WriteUserDatabase(dir_ / "v2.db", {{1, "sysop", ""}}, 2));
  for (const std::string& database : {dir_ / "garbage.db", dir_ / "v2.db", dir_ / "missing.db"}) {
    SCOPED_TRACE(database);
    users_.userDatabase = database;
    for (const char* recipient : {"1", "zeb00001", "sysop"}) {
      ExpectResolves({recipient, EX_TEMPFAIL, 0});
    }
  }
}

// postmaster in any case, and the other aliases, reach the caller they
// name: by handle in the database, else by any recipient form. The folder
// and id forms stay first; an alias naming nobody bounces.
TEST_F(RecipientTest, AliasesReachTheCallerTheyName) {
  zeb::testing::WriteText(dir_ / "zeb.ini",
                          "[ZEBOV!]\r\nDomainName=mybbs.example\r\n[Aliases]\r\n"
                          "postmaster=Sysop\r\nabuse=zeb00005\r\nRoot=ann.lee\r\n"
                          "ghost=nobody\r\nzeb00002=sysop\r\nbob_2=sysop\r\n");
  users_.settings = dir_ / "zeb.ini";
  ASSERT_TRUE(zeb::testing::WriteUserDatabase(
      dir_ / "users.db",
      {{1, "sysop", "sysop"}, {2, "ann", "Ann.Lee"}, {3, "bob", "bob_2"}, {5, "eve", ""}}));
  users_.userDatabase = dir_ / "users.db";
  for (const RecipientCase& c : std::vector<RecipientCase>{
           {"postmaster", EX_OK, 1},
           {"Postmaster@mybbs.example", EX_OK, 1},
           {"<POSTMASTER@mybbs.example>", EX_OK, 1},
           {"abuse", EX_OK, 5},
           {"root", EX_OK, 2},
           {"bob_2", EX_OK, 1},  // an alias comes before a caller's NetID
           {"zeb00002", EX_OK, 2},
           {"ghost", EX_NOUSER, 0},
           {"webmaster", EX_NOUSER, 0},
       }) {
    ExpectResolves(c);
  }
  // A site without a user database: the alias names a NetID of the register.
  users_.userDatabase.reset();
  zeb::testing::WriteText(dir_ / "zeb.ini", "[Aliases]\r\npostmaster=alice\r\n");
  ExpectResolves({"PostMaster", EX_OK, 1});
}

TEST_F(RecipientTest, LargeRegisterIsSearchedToItsEnd) {
  std::vector<std::string> netIds(3000);
  netIds[2999] = "last";
  zeb::testing::WriteBytes(registerPath_, zeb::testing::RegisterBytes(netIds));
  ExpectResolves({"LAST", EX_OK, 2999});
}

}  // namespace
}  // namespace zeb::site
