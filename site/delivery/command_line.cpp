// The command line of zebdeliver; see command_line.h.
#include "site/delivery/command_line.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::site {
namespace {

// Walks the arguments once, sending options to TakeOption, which finds the field to fill through
// OptionTarget, and gathering the others as recipients to be counted at the end. The request is
// filled along the way, so after a failure it may already hold some overrides.
Outcome UsageError(const std::string& why) {
  return Failure(EX_USAGE, why + "; " + kUsage);
}

// The option's target for "--tree"/"--user", or null for another argument.
std::optional<std::string>* OptionTarget(std::string_view name, DeliveryRequest* request) {
  if (name == "--tree") return &request->overrides.tree;
  if (name == "--user") return &request->overrides.user;
  if (name == "--users") return &request->usersFile;
  return nullptr;
}

// Takes the option at argv[*i] and its value (the next argument unless
// written with "=").
Outcome TakeOption(int argc, const char* const* argv, int* i, DeliveryRequest* request) {
  const std::string_view argument = argv[*i];
  const std::size_t equals = argument.find('=');
  // Without '=' the position is npos and substr yields the whole argument. Only the first '='
  // splits: "--tree=/a=b" gives "/a=b".
  std::optional<std::string>* target = OptionTarget(argument.substr(0, equals), request);
  if (target == nullptr) return UsageError("unknown option " + std::string(argument));
  // In the separate form ++*i moves the caller's index, so its loop does not see the value as an
  // argument. That value may itself start with '-'.
  if (equals != std::string_view::npos) {
    *target = std::string(argument.substr(equals + 1));
  } else if (*i + 1 < argc) {
    *target = std::string(argv[++*i]);
  } else {
    return UsageError("option " + std::string(argument) + " needs a value");
  }
  return Success();
}

}  // namespace

Outcome ParseCommandLine(int argc, const char* const* argv, DeliveryRequest* request,
                         Asked* asked) {
  *asked = Asked::Delivery;
  // Counts only as the sole argument; beside others, "--help" is an unknown option.
  if (argc == 2 && std::string_view(argv[1]) == "--help") *asked = Asked::Help;
  if (argc == 2 && std::string_view(argv[1]) == "--version") *asked = Asked::Version;
  if (*asked != Asked::Delivery) return Success();
  std::vector<std::string> recipients;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Only the first "--" is dropped; a later one is a recipient. The size test below lets a lone
    // "-" through as a recipient too.
    if (options && argument == "--") {
      options = false;
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      if (Outcome taken = TakeOption(argc, argv, &i, request); !taken.ok()) return taken;
    } else {
      recipients.emplace_back(argument);
    }
  }
  if (recipients.size() != 1) {
    return UsageError(recipients.empty() ? "no recipient" : "more than one recipient");
  }
  request->recipient = recipients.front();
  return Success();
}

}  // namespace zeb::site
