// The sysop's commands on the site's users; see user_commands.h.
//
// Every action has one row in kActions: its help, its options, how many
// operands it takes (DIR counted) and the function that does it. RunUser
// parses, opens the site's database and hands the action a Context.
#include "hosts/server/bbsd/user_commands.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>

#include "hosts/server/bbsd/password_prompt.h"
#include "hosts/server/bbsd/site_init.h"
#include "hosts/server/bbsd/site_settings.h"
#include "hosts/server/bbsd/user_db.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "site/delivery/aliases.h"

namespace zeb::bbsd {
namespace {

// Printed by netid and flag when there is nothing to show, so that the output is never an empty
// line. The list uses "-" in its cells instead.
constexpr char kNone[] = "(none)";
// The limits of a 32-bit signed integer, for the messages about a number that ParseInt32 refused.
constexpr char kRange[] = "-2147483648 to 2147483647";

// Holds references only; RunAction owns what they refer to and keeps it until the action returns,
// so an action must not store a Context.
struct Context {
  const SiteLayout& site;
  UserDb& db;
  const Arguments& arguments;
  std::string_view usage;
  // Operand 0 is DIR. Only actions whose minOperands is at least 2 may call this; list takes DIR
  // alone and does not.
  const std::string& handle() const { return arguments.operands[1]; }
};

// The rows of kActions fill these fields by position, so their order here matters. Both operand
// limits are inclusive, and run returns the command's exit code.
struct Action {
  std::string_view name;
  CommandHelp help;
  std::span<const OptionSpec> options;
  std::size_t minOperands;
  std::size_t maxOperands;
  int (*run)(Context&);
};

// Why the user with this handle may not hold the NetID as an alias of the
// site's names another caller (the delivery takes the alias first), or
// empty.
std::string AliasProblem(const SiteLayout& site, std::string_view netId, std::string_view handle) {
  // Having no NetID clashes with nothing, which also lets netid --clear pass.
  if (netId.empty()) return {};
  char target[256];
  // The profile function takes a C string, and a string_view need not end in a zero byte, hence
  // the copy.
  const std::string key(netId);
  ProfileReadText(site::kAliasesSection, key.c_str(), "", target, sizeof target,
                  site.Settings().c_str());
  // An empty target means the site has no such alias. A user may hold an alias that leads to
  // himself: with postmaster=anna, Anna may take the NetID postmaster in any letter case of her
  // handle, and Bob is refused.
  if (target[0] == '\0' || EqualsNoCase(target, handle)) return {};
  return "the NetID " + key + " is an alias of the site for " + target +
         " ([Aliases] in zeb.ini): mail to it would reach " + target;
}

// The user the command names, or nullopt after saying why on stderr.
std::optional<UserRecord> TheUser(Context& context) {
  // nullopt has two meanings here, told apart by the database's error text: empty when there is no
  // such user, filled when the lookup itself failed.
  std::optional<UserRecord> user = context.db.FindByHandle(context.handle());
  if (!user) {
    Fail(context.db.error().empty() ? "no user " + context.handle() + " in " + context.site.root
                                    : context.db.error());
  }
  return user;
}

// A change of the user failed: the database's reason, or the user went
// between finding and changing.
int ChangeFailed(const Context& context, const UserRecord& user) {
  // Returns the exit code of Fail, so that an action can report and leave in one statement.
  return Fail(context.db.error().empty() ? "user " + user.handle + " was removed meanwhile"
                                         : context.db.error());
}

// {"a", "b"} with "," gives "a,b"; a single word comes back without a separator, and an empty list
// gives `none`.
std::string Joined(const std::vector<std::string>& words, const char* separator, const char* none) {
  if (words.empty()) return none;
  std::string text = words.front();
  for (std::size_t i = 1; i < words.size(); ++i) text += separator + words[i];
  return text;
}

PasswordSource SourceOf(const Arguments& arguments) {
  return arguments.Has("--password-stdin") ? PasswordSource::kStandardInput
                                           : PasswordSource::kTerminal;
}

// The hash of a new password, or empty after saying why on stderr.
std::string NewPasswordHash(const Arguments& arguments, const std::string& handle) {
  std::string why;
  std::optional<std::string> hash = AskNewPasswordHash(SourceOf(arguments), handle, &why);
  if (!hash) Fail(why);
  // An empty string can stand for failure because AskNewPasswordHash turns an empty hash into an
  // error and never returns one.
  return hash.value_or(std::string());
}

// The user add asks for, or nullopt after saying why on stderr; checked
// before the password is asked for.
std::optional<NewUser> UserToAdd(Context& context) {
  const Arguments& arguments = context.arguments;
  // The options are taken as typed, and one not given is left empty. The balance is filled in
  // further down, since its text has to be parsed first.
  NewUser user{.handle = context.handle(),
               .firstName = arguments.Value("--first"),
               .lastName = arguments.Value("--last"),
               .netId = arguments.Value("--netid"),
               .flags = arguments.Values("--flag")};
  // `why` keeps the first problem found: each later check either runs only while it is empty or
  // does not overwrite it.
  std::string why = NewUserProblem(user);
  if (why.empty()) why = AliasProblem(context.site, user.netId, user.handle);
  const std::string balance = arguments.Value("--balance", "0");
  if (const auto value = ParseInt32(balance)) {
    user.balance = *value;
  } else if (why.empty()) {
    why = "--balance " + balance + ": not a whole number from " + kRange;
  }
  // The database is asked only about values that are sound in themselves. These lookups exist for
  // the better message, which names the holder, and to refuse before a password is typed; AddUser
  // still has the last word.
  if (why.empty()) {
    if (const auto holder = context.db.FindByHandle(user.handle)) {
      why = "the handle " + holder->handle + " is taken (user " + std::to_string(holder->id) + ")";
    } else if (const auto holder = context.db.FindByNetId(user.netId)) {
      why = "the NetID " + holder->netId + " is held by " + holder->handle;
    }
    // Finding nobody is the wanted outcome, but a failed lookup looks the same, so the database's
    // error is asked for before the user counts as free.
    if (why.empty()) why = context.db.error();
  }
  if (!why.empty()) {
    Fail(why);
    return std::nullopt;
  }
  return user;
}

int Add(Context& context) {
  std::optional<NewUser> user = UserToAdd(context);
  if (!user) return kExitFailed;
  // The hash is the one field UserToAdd leaves empty. It is filled only after all other checks
  // have passed.
  user->passwordHash = NewPasswordHash(context.arguments, user->handle);
  if (user->passwordHash.empty()) return kExitFailed;
  const std::optional<std::int32_t> id = context.db.AddUser(*user);
  // Can still fail after the checks, for example when another process took the handle while the
  // password was being typed.
  if (!id) return Fail(context.db.error());
  // The id stands alone on standard output, so that a script can read it.
  std::printf("%d\n", *id);
  return kExitOk;
}

// The cells of one line of the list; the first row is the heading.
using Row = std::vector<std::string>;

// The order of the cells must match the heading in List and kRightAligned in PrintTable. An empty
// NetID and an empty set of flags show as "-"; empty names stay blank.
Row RowOf(const UserRecord& user) {
  return {std::to_string(user.id),
          user.handle,
          user.firstName,
          user.lastName,
          user.netId.empty() ? "-" : user.netId,
          std::to_string(user.balance),
          Joined(user.flags, ",", "-")};
}

// How many columns a cell takes: a name in UTF-8 (as the sysop typed it on
// today's systems) one a character, any other text one a byte.
std::size_t WidthOf(std::string_view cell) {
  // "Zoë" is four bytes in UTF-8 but takes three columns, and counting bytes would shift the rest
  // of its line by one.
  return IsValidUtf8(cell) ? Utf8Length(cell) : cell.size();
}

// Needs at least one row, as front() is read, and no row may be longer than the first. List always
// puts the heading there.
void PrintTable(const std::vector<Row>& rows) {
  // One entry a column: only ID and BALANCE are numbers and line up on the right.
  constexpr bool kRightAligned[] = {true, false, false, false, false, true, false};
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const Row& row : rows) {
    // First pass: the widest cell of each column, heading included.
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], WidthOf(row[i]));
  }
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The padding is made by hand because a printf width counts bytes. It cannot go below zero,
      // as widths[i] is the largest width in the column. With a width of 3, the id "7" becomes "
      // 7" and a handle "al" becomes "al ".
      const std::string padding(widths[i] - WidthOf(row[i]), ' ');
      line += kRightAligned[i] ? padding + row[i] : row[i] + padding;
      if (i + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}

int List(Context& context) {
  const std::optional<std::vector<UserRecord>> users = context.db.ListUsers();
  // nullopt means the database failed; a site without users gives an empty list and prints the
  // heading alone.
  if (!users) return Fail(context.db.error());
  std::vector<Row> rows = {{"ID", "HANDLE", "FIRST", "LAST", "NETID", "BALANCE", "FLAGS"}};
  for (const UserRecord& user : *users) rows.push_back(RowOf(user));
  PrintTable(rows);
  return kExitOk;
}

int Passwd(Context& context) {
  // The user is looked up before the password is asked for, so a mistyped handle is reported at
  // once.
  const std::optional<UserRecord> user = TheUser(context);
  if (!user) return kExitFailed;
  const std::string hash = NewPasswordHash(context.arguments, user->handle);
  if (hash.empty()) return kExitFailed;
  // Changes the user by id and not by handle. If the user was removed while the password was
  // typed, ChangeFailed says so.
  if (!context.db.SetPasswordHash(user->id, hash)) return ChangeFailed(context, *user);
  std::printf("Changed the password of %s.\n", user->handle.c_str());
  return kExitOk;
}

// Sets ("N") or changes ("+N", "-N") the balance; the new balance.
std::optional<std::int32_t> NewBalance(Context& context, const UserRecord& user,
                                       const std::string& change) {
  // Parsed with its sign, so "-5" gives the value -5 and ChangeBalance below only ever has to add.
  const std::optional<std::int32_t> value = ParseInt32(change);
  if (!value) {
    Fail(change + ": not a balance; give N, +N or -N from " + kRange);
    return std::nullopt;
  }
  // The first character decides. From a balance of 10, "5" sets 5, "+5" gives 15 and "-5" gives 5.
  // A sign always makes the change relative, so a negative balance is reached by subtracting, not
  // set outright.
  const bool relative = change.front() == '+' || change.front() == '-';
  std::optional<std::int32_t> balance;
  if (relative) {
    // The database works out the sum and returns it; adding here to the balance read earlier could
    // lose a change made in between by a running bbsd serve.
    balance = context.db.ChangeBalance(user.id, *value);
  } else if (context.db.SetBalance(user.id, *value)) {
    balance = value;
  }
  // Called for its message only; the caller turns the missing balance into the exit code.
  if (!balance) ChangeFailed(context, user);
  return balance;
}

int Balance(Context& context) {
  const std::optional<UserRecord> user = TheUser(context);
  if (!user) return kExitFailed;
  std::optional<std::int32_t> balance = user->balance;
  // Operands are DIR, HANDLE and perhaps the change. Without a third one the balance just read is
  // printed and nothing is written.
  if (context.arguments.operands.size() > 2) {
    balance = NewBalance(context, *user, context.arguments.operands[2]);
  }
  if (!balance) return kExitFailed;
  std::printf("%d\n", *balance);
  return kExitOk;
}

int NetId(Context& context) {
  const bool clear = context.arguments.Has("--clear");
  const bool set = context.arguments.operands.size() > 2;
  // Asked first, before the database is touched, since this is a mistake in the command line and
  // not in the data.
  if (clear && set) return UsageError("a NETID or --clear, not both", context.usage);
  const std::optional<UserRecord> user = TheUser(context);
  if (!user) return kExitFailed;
  std::string netId = user->netId;
  // With neither a NETID nor --clear, this is skipped and the present NetID is printed.
  if (clear || set) {
    netId = clear ? std::string() : context.arguments.operands[2];
    // The alias check is made here because it needs zeb.ini. It uses the handle as stored, so the
    // holder of an alias may take it.
    if (const std::string why = AliasProblem(context.site, netId, user->handle); !why.empty()) {
      return Fail(why);
    }
    if (!context.db.SetNetId(user->id, netId)) return ChangeFailed(context, *user);
  }
  std::printf("%s\n", netId.empty() ? kNone : netId.c_str());
  return kExitOk;
}

int Flag(Context& context) {
  const std::vector<std::string>& operands = context.arguments.operands;
  // Every operand is checked for its form, and then for its flag's name, before the first change.
  // A typing error in the last one therefore leaves the user's flags as they were.
  for (std::size_t i = 2; i < operands.size(); ++i) {
    // Fewer than two characters means a bare sign with no flag behind it.
    if (operands[i].size() < 2 || (operands[i][0] != '+' && operands[i][0] != '-')) {
      return UsageError(operands[i] + ": a change is +FLAG or -FLAG", context.usage);
    }
  }
  for (std::size_t i = 2; i < operands.size(); ++i) {
    std::string flag = operands[i].substr(1);
    // Only ASCII letters are folded, 32 being the distance from 'A' (65) to 'a' (97). The copy
    // serves the check alone: the message and SetFlag below use the flag as typed.
    std::transform(flag.begin(), flag.end(), flag.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (!IsValidFlag(flag)) {
      return Fail(operands[i].substr(1) + ": a flag is 1 to 24 letters and digits");
    }
  }
  std::optional<UserRecord> user = TheUser(context);
  if (!user) return kExitFailed;
  for (std::size_t i = 2; i < operands.size(); ++i) {
    // One call for each change, in the order given, so with "+x -x" the last one counts and x ends
    // up cleared.
    if (!context.db.SetFlag(user->id, std::string_view(operands[i]).substr(1),
                            operands[i][0] == '+')) {
      return ChangeFailed(context, *user);
    }
  }
  // The record was read before the changes, so it is read again to print the flags as they are now
  // stored. This fails if the user has been removed meanwhile.
  if (operands.size() > 2) user = TheUser(context);
  if (!user) return kExitFailed;
  std::printf("%s\n", Joined(user->flags, " ", kNone).c_str());
  return kExitOk;
}

// The site's aliases init makes that name the user: postmaster must reach
// somebody.
std::vector<std::string> AliasesOf(const SiteLayout& site, std::string_view handle) {
  std::vector<std::string> aliases;
  // Looks only at the names init writes; other entries the sysop may have added to [Aliases] do
  // not hold a removal back.
  for (const char* alias : kSysopAliases) {
    char target[256];
    ProfileReadText(site::kAliasesSection, alias, "", target, sizeof target,
                    site.Settings().c_str());
    // An alias missing from zeb.ini reads as empty and so matches no handle.
    if (EqualsNoCase(target, handle)) aliases.emplace_back(alias);
  }
  return aliases;
}

int Remove(Context& context) {
  const std::optional<UserRecord> user = TheUser(context);
  if (!user) return kExitFailed;
  // Checked before removal, because the aliases live in zeb.ini and the database knows nothing of
  // them: the site's mail for postmaster would be left pointing at nobody.
  if (const std::vector<std::string> aliases = AliasesOf(context.site, user->handle);
      !aliases.empty()) {
    return Fail(user->handle + " receives the site's mail for " + Joined(aliases, ", ", "") +
                " ([Aliases] in " + context.site.Settings() + "); name another caller there first");
  }
  // False without an error text means the user was already gone, for instance removed by another
  // process. That is what was asked for, so it counts as success.
  if (!context.db.RemoveUser(user->id) && !context.db.error().empty()) {
    return Fail(context.db.error());
  }
  std::printf("Removed %s (user %d); the id is not given out again.\n", user->handle.c_str(),
              user->id);
  return kExitOk;
}

// The second field says that the option takes a value, the third that it may be repeated. Only
// --flag may be, and UserToAdd reads it with Values instead of Value.
constexpr OptionSpec kAddOptions[] = {
    {"--first", true},   {"--last", true},       {"--netid", true},
    {"--balance", true}, {"--flag", true, true}, {"--password-stdin", false},
};
constexpr OptionSpec kPasswdOptions[] = {{"--password-stdin", false}};
constexpr OptionSpec kNetIdOptions[] = {{"--clear", false}};
// As a maxOperands it can never be exceeded, so flag takes any number of changes.
constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

// To add an action, add a row here and its function above; RunUser's error message and kUserHelp
// list the actions by hand and need it too. The operand limits must cover every operand the
// function reads without checking.
const Action kActions[] = {
    {"add",
     {"bbsd user add DIR HANDLE [--first F] [--last L] [--netid N] [--balance N] [--flag F]... "
      "[--password-stdin]",
      "Adds a user who logs in as HANDLE (1 to 24 printable characters, unique in\n"
      "any letter case) and prints the new user's id. The password is asked twice\n"
      "on the terminal, or read as one line from standard input with\n"
      "--password-stdin. The user receives mail at once.\n"
      "\n"
      "  --first F, --last L  the user's first and last name\n"
      "  --netid N            the user's NetID, the local part of their mail address\n"
      "                       (letters, digits, '.', '_', '-', '+', no dot at\n"
      "                       either end or twice in a row; at most 20; not digits\n"
      "                       alone, zeb and digits or an alias of another user);\n"
      "                       without it the user gets zeb<id> on the first call\n"
      "  --balance N          the starting balance (0)\n"
      "  --flag F             a flag such as cosysop, zebanon or zebhandle; repeat\n"
      "                       for more\n"
      "  --password-stdin     read the password from standard input\n"},
     kAddOptions,
     2,
     2,
     Add},
    {"list",
     {"bbsd user list DIR",
      "Lists the site's users: id, handle, first and last name, NetID, balance and\n"
      "flags.\n"},
     {},
     1,
     1,
     List},
    {"passwd",
     {"bbsd user passwd DIR HANDLE [--password-stdin]",
      "Sets a new password for HANDLE, asked twice on the terminal or read as one\n"
      "line from standard input with --password-stdin.\n"},
     kPasswdOptions,
     2,
     2,
     Passwd},
    {"balance",
     {"bbsd user balance DIR HANDLE [N | +N | -N]",
      "Prints HANDLE's balance; with N sets it, with +N or -N adds to it or takes\n"
      "from it, and prints the new balance. It stays within -2147483648 to\n"
      "2147483647.\n"},
     {},
     2,
     3,
     Balance},
    {"netid",
     {"bbsd user netid DIR HANDLE [NETID | --clear]",
      "Prints HANDLE's NetID; with NETID sets it (no other user may hold it in any\n"
      "letter case), with --clear takes it away, so that the user gets zeb<id> on\n"
      "the next call. Mail follows at once: the new NetID reaches the user, the old\n"
      "one nobody.\n"},
     kNetIdOptions,
     2,
     3,
     NetId},
    {"flag",
     {"bbsd user flag DIR HANDLE [+FLAG | -FLAG]...",
      "Prints HANDLE's flags; +FLAG sets a flag, -FLAG clears it. Flags are\n"
      "letters and digits, such as cosysop, zebanon or zebhandle.\n"},
     {},
     2,
     kAny,
     Flag},
    {"remove",
     {"bbsd user remove DIR HANDLE",
      "Removes HANDLE with its flags; mail for the user is refused from then on.\n"
      "The user's id is never given to another user, so no new user inherits the\n"
      "old one's mail folder. The sysop whom the site's aliases name (postmaster\n"
      "and the others of [Aliases] in zeb.ini) stays until they name another.\n"},
     {},
     2,
     2,
     Remove},
};

// The name must match exactly, letter case included. The pointer leads into the static table and
// stays valid.
const Action* FindAction(std::string_view name) {
  for (const Action& action : kActions) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

// argv[0] is the action's name here, because RunUser moves both arguments on by one.
int RunAction(const Action& action, int argc, char** argv) {
  std::string why;
  const std::optional<Arguments> arguments = ParseArguments(argc, argv, action.options, &why);
  if (!arguments) return UsageError(why, action.help.usage);
  // Comes before the operands are counted, so that "bbsd user add --help" works without DIR and
  // HANDLE.
  if (arguments->help) return ShowHelp(action.help);
  const std::size_t count = arguments->operands.size();
  if (count < action.minOperands || count > action.maxOperands) {
    return UsageError(count < action.minOperands ? "missing arguments" : "too many arguments",
                      action.help.usage);
  }
  // The limits just checked guarantee operands[0], as every action takes at least DIR. The
  // database is opened only when the site was found, and both steps leave their reason in `why`,
  // so one test serves for both.
  const std::optional<SiteLayout> site = ExistingSite(arguments->operands[0], &why);
  const std::unique_ptr<UserDb> db = site ? UserDb::Open(site->UserDatabase(), &why) : nullptr;
  if (db == nullptr) return Fail(why);
  Context context{*site, *db, *arguments, action.help.usage};
  return action.run(context);
}

}  // namespace

std::optional<std::string> AskNewPasswordHash(PasswordSource source, std::string_view handle,
                                              std::string* error) {
  // Shared by add and passwd through NewPasswordHash. ReadNewPassword gives its reason in *error,
  // which is passed on unchanged.
  const std::optional<Password> password = ReadNewPassword(source, handle, error);
  if (!password) return std::nullopt;
  std::string hash = HashPassword(password->text());
  // HashPassword signals failure with an empty string; turning it into nullopt here means that no
  // caller can store an empty hash.
  if (hash.empty()) {
    *error = "hashing the password failed (out of memory)";
    return std::nullopt;
  }
  return hash;
}

const CommandHelp kUserHelp = {
    "bbsd user ACTION DIR [ARGUMENTS]",
    "Manages the users of the site in DIR, also while bbsd serve runs:\n"
    "\n"
    "  add DIR HANDLE [OPTIONS]        add a user; prints the new id\n"
    "  list DIR                        list the users\n"
    "  passwd DIR HANDLE               set a user's password\n"
    "  balance DIR HANDLE [N|+N|-N]    show, set or change a balance\n"
    "  netid DIR HANDLE [NETID|--clear]  show or set a NetID\n"
    "  flag DIR HANDLE [+FLAG|-FLAG]...  show, set or clear flags\n"
    "  remove DIR HANDLE               remove a user\n"
    "\n"
    "bbsd help user ACTION (or bbsd user ACTION --help) tells more.\n",
};

int RunUser(int argc, char** argv) {
  if (argc < 2) return UsageError("which action?", kUserHelp.usage);
  const std::string_view name = argv[1];
  // Only as the first word does --help show the help for all actions; after an action's name it
  // reaches RunAction and shows that action's own.
  if (name == "--help") return ShowHelp(kUserHelp);
  const Action* action = FindAction(name);
  if (action == nullptr) {
    return UsageError("no action " + std::string(name) + " (add, list, passwd, balance, netid, " +
                          "flag, remove)",
                      kUserHelp.usage);
  }
  // For "bbsd user add DIR anna", argv[1] is "add"; the action gets argv from there on, and its
  // operands are DIR and anna, a count of 2.
  return RunAction(*action, argc - 1, argv + 1);
}

}  // namespace zeb::bbsd
