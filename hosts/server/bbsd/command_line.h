// The command lines of bbsd's subcommands and the one way they end.
//
// An argument that starts with "--" is an option ("--name VALUE" or
// "--name=VALUE" for one that takes a value); "--" ends the options.
// Everything else is an operand, also "-5" and "+cosysop", so that a
// balance change or a flag to clear reads as it is written. "--help" is
// known to every subcommand.
//
// Exit status of every subcommand: 0 done, 1 the operation failed (one line
// "bbsd: <why>" on stderr), 2 the command line is wrong (the reason and the
// subcommand's usage line on stderr).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::bbsd {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct OptionSpec {
  std::string_view name;  // with its dashes: "--domain"
  bool takesValue = false;
  bool repeatable = false;
};

struct Arguments {
  std::vector<std::string> operands;
  std::map<std::string, std::vector<std::string>, std::less<>> options;
  bool help = false;

  bool Has(std::string_view option) const { return options.find(option) != options.end(); }
  // The option's (last) value, or `fallback` when it was not given.
  std::string Value(std::string_view option, std::string_view fallback = {}) const;
  const std::vector<std::string>& Values(std::string_view option) const;
};

// The arguments after argv[0]; nullopt with the reason in *why for an
// unknown option, a missing value or a repeated option that is not
// repeatable.
std::optional<Arguments> ParseArguments(int argc, char** argv, std::span<const OptionSpec> options,
                                        std::string* why);

// How a subcommand is used: its usage line (without "usage: ") and the
// rest of its help.
struct CommandHelp {
  std::string_view usage;
  std::string_view details;
};

// "bbsd: <why>" on stderr; returns kExitFailed.
int Fail(std::string_view why);
// "bbsd: <why>" and "usage: <usage>" on stderr; returns kExitUsage.
int UsageError(std::string_view why, std::string_view usage);
// "usage: <usage>", a blank line and the details on stdout; returns kExitOk.
int ShowHelp(const CommandHelp& help);

// A decimal integer in the 32-bit range with an optional sign, nothing else.
std::optional<std::int32_t> ParseInt32(std::string_view text);

}  // namespace zeb::bbsd
