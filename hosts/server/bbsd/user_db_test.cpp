// The user database on a real SQLite file in a temporary directory.
#include "hosts/server/bbsd/user_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/support/test_support.h"

namespace zeb::bbsd {
namespace {

using zeb::testing::Exists;
using zeb::testing::TempDir;

// The database stores the hash as text; hashing is tested on its own.
constexpr char kSomeHash[] = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$c29tZWhhc2g";

// A user with every field filled in. The flags are given unsorted and in mixed case on purpose:
// {"zebhandle", "CoSysop"} must come back as {"cosysop", "zebhandle"}, and several tests compare
// against exactly these values.
NewUser Ada() {
  return {.handle = "Ada",
          .firstName = "Ada",
          .lastName = "Lovelace",
          .netId = "ada_l",
          .balance = 250,
          .flags = {"zebhandle", "CoSysop"},
          .passwordHash = kSomeHash};
}

// The least that AddUser accepts: a handle and a password hash. The NetID stays empty, and empty
// NetIDs do not clash, so a test can add several such users side by side.
NewUser Named(const std::string& handle) {
  return {.handle = handle, .passwordHash = kSomeHash};
}

// Gives each test a new database in a directory of its own, so ids start at 1 and tests may state
// them as literals.
class UserDbTest : public ::testing::Test {
 protected:
  // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor, so a
  // failed Create is only recorded here and the test body still runs, with db_ null.
  UserDbTest() : path_(dir_ / "users.db") {
    std::string error;
    db_ = UserDb::Create(path_, &error);
    EXPECT_NE(db_, nullptr) << error;
  }

  // Adds a user who is expected to be accepted. A refusal is recorded with the database's reason
  // and gives 0, an id that no test expects of a stored user.
  std::int32_t Add(const NewUser& user) {
    const std::optional<std::int32_t> id = db_->AddUser(user);
    EXPECT_TRUE(id.has_value()) << db_->error();
    return id.value_or(0);
  }

  // The order of these members matters: path_ is built from dir_, and db_, declared last, is
  // destroyed first, which closes the database before its directory object goes.
  TempDir dir_;
  std::string path_;
  std::unique_ptr<UserDb> db_;
};

TEST_F(UserDbTest, AddedUserIsFoundByIdAndByHandleInAnyLetterCase) {
  const std::int32_t id = Add(Ada());
  EXPECT_EQ(id, 1);
  // All three lookups run before the first pass of the loop, so the error() printed below is the
  // one left by the last lookup.
  for (const std::optional<UserRecord>& found :
       {db_->FindById(id), db_->FindByHandle("ada"), db_->FindByHandle("ADA")}) {
    ASSERT_TRUE(found.has_value()) << db_->error();
    EXPECT_EQ(found->id, id);
    EXPECT_EQ(found->handle, "Ada");
    EXPECT_EQ(found->firstName, "Ada");
    EXPECT_EQ(found->lastName, "Lovelace");
    EXPECT_EQ(found->netId, "ada_l");
    EXPECT_EQ(found->balance, 250);
    EXPECT_EQ(found->flags, (std::vector<std::string>{"cosysop", "zebhandle"}));
  }
  EXPECT_EQ(db_->PasswordHashOf(id), kSomeHash);
  // A prefix of a stored handle is no match, and the empty error() afterwards tells "not there"
  // apart from a database failure.
  EXPECT_FALSE(db_->FindByHandle("Ad"));
  EXPECT_EQ(db_->error(), "");
}

TEST_F(UserDbTest, HandleIsUniqueRegardlessOfLetterCase) {
  Add(Named("Ada"));
  EXPECT_FALSE(db_->AddUser(Named("aDA")));
  EXPECT_NE(db_->error().find("taken"), std::string::npos) << db_->error();
  // The refused insert must leave no row behind.
  EXPECT_EQ(db_->UserIds(), (std::vector<std::int32_t>{1}));
}

TEST_F(UserDbTest, NetIdIsHeldByOneUserAtMostRegardlessOfLetterCase) {
  const std::int32_t ada = Add(Ada());
  NewUser bob = Named("bob");
  bob.netId = "ADA_L";
  // The handle "bob" is free, so only the NetID can be the reason for the refusal.
  EXPECT_FALSE(db_->AddUser(bob));
  EXPECT_NE(db_->error().find("held by Ada"), std::string::npos) << db_->error();

  // The same handle goes in now, which also shows that the refused AddUser stored nothing.
  const std::int32_t bobId = Add(Named("bob"));
  EXPECT_FALSE(db_->SetNetId(bobId, "Ada_L"));
  EXPECT_NE(db_->error().find("held by Ada"), std::string::npos) << db_->error();
  EXPECT_TRUE(db_->SetNetId(ada, "ADA_L")) << db_->error();  // the holder may change its case
  // Ada has to give the NetID up before Bob can take it; the unique index covers non-empty NetIDs
  // only.
  EXPECT_TRUE(db_->SetNetId(ada, "")) << db_->error();
  EXPECT_TRUE(db_->SetNetId(bobId, "ada_l")) << db_->error();
  EXPECT_EQ(db_->FindById(ada)->netId, "");
  EXPECT_EQ(db_->FindById(bobId)->netId, "ada_l");
  EXPECT_FALSE(db_->SetNetId(bobId, "ada@home"));
  EXPECT_NE(db_->error(), "");
}

TEST_F(UserDbTest, NetIdIsADotAtomOfAtMostTwentyCharacters) {
  const std::int32_t ada = Add(Ada());
  // The last of these is 10 letters and 10 digits, exactly the 20 characters allowed; the same
  // text with an "x" added below makes 21 and is refused.
  for (const char* netId : {"john.smith", "j.r.r+tolkien", "Ada_L-2", "abcdefghij0123456789"}) {
    SCOPED_TRACE(netId);
    EXPECT_TRUE(db_->SetNetId(ada, netId)) << db_->error();
    EXPECT_EQ(db_->FindById(ada)->netId, netId);
  }
  for (const char* netId :
       {".john", "john.", "john..smith", "john smith", "o'brien", "abcdefghij0123456789x"}) {
    SCOPED_TRACE(netId);
    EXPECT_FALSE(db_->SetNetId(ada, netId));
    EXPECT_NE(db_->error().find("a NetID is at most 20"), std::string::npos) << db_->error();
  }
  // AddUser has to accept dots as SetNetId does.
  NewUser john = Named("john");
  john.netId = "john.smith.jr";
  EXPECT_GT(Add(john), 0);
}

TEST_F(UserDbTest, IdsAreNeverReusedAfterRemove) {
  Add(Named("one"));
  Add(Named("two"));
  // The user removed must be the one with the highest id. Without AUTOINCREMENT SQLite would pick
  // the largest id present plus one, here 2 + 1 = 3, and hand the removed id out again.
  const std::int32_t three = Add(Ada());
  ASSERT_TRUE(db_->RemoveUser(three)) << db_->error();
  EXPECT_FALSE(db_->FindById(three));
  EXPECT_FALSE(db_->HasFlag(three, "cosysop"));
  EXPECT_EQ(Add(Ada()), 4);  // the handle and NetID are free again, the id is not
  ASSERT_TRUE(db_->RemoveUser(1));
  EXPECT_EQ(Add(Named("five")), 5);
  EXPECT_EQ(db_->UserIds(), (std::vector<std::int32_t>{2, 4, 5}));
  const auto users = db_->ListUsers();
  ASSERT_TRUE(users.has_value()) << db_->error();
  ASSERT_EQ(users->size(), 3u);
  EXPECT_EQ((*users)[0].handle, "two");
  // The second entry is id 4, since ids 1 and 3 are gone.
  EXPECT_EQ((*users)[1].flags, (std::vector<std::string>{"cosysop", "zebhandle"}));
  EXPECT_EQ((*users)[2].handle, "five");
}

TEST_F(UserDbTest, FlagsAreSetAndClearedAndComparedWithoutLetterCase) {
  const std::int32_t id = Add(Named("ada"));
  EXPECT_FALSE(db_->HasFlag(id, "cosysop"));
  EXPECT_TRUE(db_->SetFlag(id, "CoSysop", true)) << db_->error();
  EXPECT_TRUE(db_->SetFlag(id, "cosysop", true)) << db_->error();  // already set
  EXPECT_TRUE(db_->HasFlag(id, "COSYSOP"));
  // One entry only: setting the flag twice in different letter case made no duplicate.
  EXPECT_EQ(db_->FindById(id)->flags, std::vector<std::string>{"cosysop"});
  EXPECT_TRUE(db_->SetFlag(id, "cosysop", false)) << db_->error();
  EXPECT_TRUE(db_->SetFlag(id, "cosysop", false)) << db_->error();  // already clear
  EXPECT_FALSE(db_->HasFlag(id, "cosysop"));
  EXPECT_FALSE(db_->SetFlag(id, "co sysop", true));
  EXPECT_NE(db_->error(), "");
}

TEST_F(UserDbTest, BalanceIsSetAndChangedWithinThe32BitRange) {
  const std::int32_t id = Add(Named("ada"));
  EXPECT_TRUE(db_->SetBalance(id, 2147483600)) << db_->error();
  // 2147483600 + 47 = 2147483647, the largest 32-bit value, so the next change by 1 must be
  // refused and leave the balance as it was.
  EXPECT_EQ(db_->ChangeBalance(id, 47), 2147483647);
  EXPECT_FALSE(db_->ChangeBalance(id, 1));
  EXPECT_NE(db_->error().find("range"), std::string::npos) << db_->error();
  EXPECT_EQ(db_->FindById(id)->balance, 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the negated literal would
  // have a wider type.
  EXPECT_TRUE(db_->SetBalance(id, -2147483647 - 1));
  EXPECT_FALSE(db_->ChangeBalance(id, -1));
  // -2147483648 + 2147483647 = -1, which also shows that the refused change before it took nothing
  // away.
  EXPECT_EQ(db_->ChangeBalance(id, 2147483647), -1);
}

TEST_F(UserDbTest, UserThatIsNotThereIsNoFailureOfTheDatabase) {
  // The only user gets id 1, so id 9 below matches nobody although the table is not empty.
  Add(Named("ada"));
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"FindById", [&] { return db_->FindById(9).has_value(); }},
      {"PasswordHashOf", [&] { return db_->PasswordHashOf(9).has_value(); }},
      {"RemoveUser", [&] { return db_->RemoveUser(9); }},
      {"SetBalance", [&] { return db_->SetBalance(9, 1); }},
      {"ChangeBalance", [&] { return db_->ChangeBalance(9, 1).has_value(); }},
      {"SetNetId", [&] { return db_->SetNetId(9, "nobody"); }},
      {"SetPasswordHash", [&] { return db_->SetPasswordHash(9, kSomeHash); }},
      {"SetFlag on", [&] { return db_->SetFlag(9, "cosysop", true); }},
      {"SetFlag off", [&] { return db_->SetFlag(9, "cosysop", false); }},
      {"HasFlag", [&] { return db_->HasFlag(9, "cosysop"); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_FALSE(call()) << name;
    EXPECT_EQ(db_->error(), "") << name;
  }
}

TEST_F(UserDbTest, NewUserWithAFieldAgainstTheRulesIsRefused) {
  // Each case breaks one field of a valid user. The lengths are one past the limits: 25 for a
  // handle, 80 for a name, 21 for a NetID.
  const std::vector<std::pair<const char*, std::function<void(NewUser&)>>> cases = {
      {"empty handle", [](NewUser& u) { u.handle = ""; }},
      {"long handle", [](NewUser& u) { u.handle = std::string(25, 'a'); }},
      {"blank at the end", [](NewUser& u) { u.handle = "ada "; }},
      {"control in handle", [](NewUser& u) { u.handle = "a\tb"; }},
      {"long first name", [](NewUser& u) { u.firstName = std::string(80, 'a'); }},
      {"control in last name", [](NewUser& u) { u.lastName = "a\nb"; }},
      {"NetID with '@'", [](NewUser& u) { u.netId = "ada@x"; }},
      {"NetID with two dots together", [](NewUser& u) { u.netId = "a..l"; }},
      {"long NetID", [](NewUser& u) { u.netId = std::string(21, 'a'); }},
      {"flag with a blank", [](NewUser& u) { u.flags = {"co sysop"}; }},
      {"empty flag", [](NewUser& u) { u.flags = {""}; }},
      {"no password", [](NewUser& u) { u.passwordHash = ""; }},
  };
  for (const auto& [name, spoil] : cases) {
    // A new copy for each case, so that one broken field cannot hide whether the next is caught.
    NewUser user = Ada();
    spoil(user);
    EXPECT_FALSE(db_->AddUser(user)) << name;
    EXPECT_NE(db_->error(), "") << name;
  }
  EXPECT_EQ(db_->UserIds(), std::vector<std::int32_t>{});
  NewUser longest = Ada();
  // 12 characters, the last a blank, plus 12 letters make the full 24. Blanks inside a handle are
  // allowed, only those at its ends are not.
  longest.handle = "Ada Augusta " + std::string(12, 'L');
  longest.firstName = std::string(79, 'A');
  longest.netId = std::string(20, 'a');
  EXPECT_TRUE(db_->AddUser(longest)) << db_->error();
}

// Two connections in one process stand in for the server and the user command working on the same
// file.
TEST_F(UserDbTest, TwoOpenDatabasesOnOneFileSeeEachOthersWrites) {
  std::string error;
  const std::unique_ptr<UserDb> other = UserDb::Open(path_, &error);
  ASSERT_NE(other, nullptr) << error;
  const std::int32_t id = Add(Ada());
  EXPECT_TRUE(Exists(path_ + "-wal"));  // the journal is a write-ahead log
  ASSERT_TRUE(other->FindById(id).has_value()) << other->error();
  EXPECT_TRUE(other->SetBalance(id, 7));
  EXPECT_TRUE(other->SetFlag(id, "zebanon", true));
  EXPECT_EQ(db_->FindByHandle("ada")->balance, 7);
  EXPECT_TRUE(db_->HasFlag(id, "zebanon"));
  // The handle was added through the first connection, yet the second must refuse it too.
  EXPECT_FALSE(other->AddUser(Named("ADA")));
}

TEST_F(UserDbTest, FileIsMadeForItsOwnerAloneAndOnlyOnce) {
  struct stat status {};
  ASSERT_EQ(stat(path_.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
  // so none of those may be set either.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  std::string error;
  EXPECT_EQ(UserDb::Create(path_, &error), nullptr);
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  // Closes the first connection, so that Open has to find a complete database in the file itself.
  db_.reset();
  EXPECT_NE(UserDb::Open(path_, &error), nullptr) << error;
}

// Does not use the fixture, as that would make a valid database first.
TEST(UserDbOpen, RefusesWhatIsNotAUserDatabaseNamingThePath) {
  TempDir dir;
  zeb::testing::WriteText(dir / "text.db", "not a database, just some text that is long enough");
  for (const std::string& path : {dir / "missing.db", dir / "text.db"}) {
    std::string error;
    EXPECT_EQ(UserDb::Open(path, &error), nullptr) << path;
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the path.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  }
  // SQLite can create a missing file on opening; Open must not leave one behind.
  EXPECT_FALSE(Exists(dir / "missing.db"));
}

TEST(Password, VerifiesTheRightPasswordOnlyAgainstAnArgon2idHash) {
  const std::string hash = HashPassword("correct horse");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("correct"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(hash, "correct horse"));
  EXPECT_FALSE(VerifyPassword(hash, "correct horsE"));
  EXPECT_FALSE(VerifyPassword(hash, ""));
  EXPECT_FALSE(VerifyPassword("", "correct horse"));
  EXPECT_FALSE(VerifyPassword(kSomeHash, "correct horse"));
  // Because of the salt, two hashes of one password cannot be compared as text; a check has to go
  // through VerifyPassword.
  EXPECT_NE(HashPassword("correct horse"), hash);  // a salt of its own each time
}

}  // namespace
}  // namespace zeb::bbsd
