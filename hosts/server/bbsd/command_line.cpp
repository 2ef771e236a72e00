// The command lines of bbsd's subcommands; see command_line.h.
#include "hosts/server/bbsd/command_line.h"

#include <charconv>
#include <cstdio>

#include "hosts/server/bbsd/host_log.h"  // Printable

namespace zeb::bbsd {
namespace {

// Turns a subcommand's arguments into options and operands and prints its errors and help.
// ParseArguments walks argv and gives each argument that starts with two dashes to TakeOption,
// which looks it up in the command's table of OptionSpec and files its value under the option's
// name; the rest become operands. A failed parse returns nothing and leaves the reason in *why.
// Value and Values read the result, while Fail, UsageError and ShowHelp print and return the exit
// code to end with.
const OptionSpec* FindOption(std::span<const OptionSpec> options, std::string_view name) {
  for (const OptionSpec& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Takes the option at argv[*i] (and its value) into *arguments.
bool TakeOption(int argc, char** argv, int* i, std::span<const OptionSpec> options,
                Arguments* arguments, std::string* why) {
  // The first equals sign splits name from value, so --name=a=b gives --name the value a=b.
  // Without one, the whole argument is the name.
  const std::string_view argument = argv[*i];
  const std::size_t equals = argument.find('=');
  const std::string_view name = argument.substr(0, equals);
  if (name == "--help" && equals == std::string_view::npos) {
    arguments->help = true;
    return true;
  }
  const OptionSpec* spec = FindOption(options, name);
  if (spec == nullptr) {
    *why = "unknown option " + Printable(argument);
    return false;
  }
  std::vector<std::string>& values = arguments->options[std::string(name)];
  // A stored value marks the option as given.
  if (!values.empty() && !spec->repeatable) {
    *why = "option " + std::string(name) + " given twice";
    return false;
  }
  if (!spec->takesValue) {
    if (equals != std::string_view::npos) {
      *why = "option " + std::string(name) + " takes no value";
      return false;
    }
    // A flag stores an empty string, so that a second one is noticed by the test above.
    values.emplace_back();
  } else if (equals != std::string_view::npos) {
    values.emplace_back(argument.substr(equals + 1));
  } else if (*i + 1 < argc) {
    // Takes the next argument whatever it looks like, even with leading dashes, and moves the
    // caller's index past it so it is not read again.
    values.emplace_back(argv[++*i]);
  } else {
    *why = "option " + std::string(name) + " needs a value";
    return false;
  }
  return true;
}

}  // namespace

std::string Arguments::Value(std::string_view option, std::string_view fallback) const {
  const auto found = options.find(option);
  if (found == options.end() || found->second.empty()) return std::string(fallback);
  // For a repeatable option the last value given counts.
  return found->second.back();
}

const std::vector<std::string>& Arguments::Values(std::string_view option) const {
  // Static, so the reference returned for an option not given stays valid after the call.
  static const std::vector<std::string> kNone;
  const auto found = options.find(option);
  return found == options.end() ? kNone : found->second;
}

std::optional<Arguments> ParseArguments(int argc, char** argv, std::span<const OptionSpec> options,
                                        std::string* why) {
  Arguments arguments;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The first bare double dash is dropped and makes everything after it an operand, a second one
    // included. An argument with a single dash, such as -5, is an operand anyway.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.starts_with("--")) {
      if (!TakeOption(argc, argv, &i, options, &arguments, why)) return std::nullopt;
    } else {
      arguments.operands.emplace_back(argument);
    }
  }
  return arguments;
}

int Fail(std::string_view why) {
  std::fprintf(stderr, "bbsd: %s\n", Printable(why).c_str());
  return kExitFailed;
}

int UsageError(std::string_view why, std::string_view usage) {
  // The usage is a string_view and need not end in a NUL, so its length is passed along.
  std::fprintf(stderr, "bbsd: %s\nusage: %.*s\n", Printable(why).c_str(),
               static_cast<int>(usage.size()), usage.data());
  return kExitUsage;
}

int ShowHelp(const CommandHelp& help) {
  std::printf("usage: %.*s\n\n%.*s", static_cast<int>(help.usage.size()), help.usage.data(),
              static_cast<int>(help.details.size()), help.details.data());
  return kExitOk;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  // from_chars takes a minus but no plus, so one plus is removed here; +7 gives 7, while +-7 is
  // refused.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: 12x stops early, empty text has no digits and 2147483648 is
  // out of range, and each gives no value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace zeb::bbsd
