// The command line of zebtransport; see command_line.h.
#include "site/transport/command_line.h"

#include <optional>
#include <string>
#include <string_view>

namespace zeb::site {
namespace {

// Turns the arguments into a TransportRequest in one pass. FlagTarget and ValueTarget map a name
// to the variable it sets, and the parser writes through that pointer; when both return null the
// argument is unknown. The first error ends the parse with the usage text.
Outcome UsageError(const std::string& why) {
  return Failure(EX_USAGE, why + "; " + kTransportUsage);
}

std::optional<std::string>* ValueTarget(std::string_view name, TransportRequest* request) {
  if (name == "--tree") return &request->overrides.tree;
  if (name == "--user") return &request->overrides.user;
  return nullptr;
}

// once has no field in the request, as it is the default; it serves only to detect the conflict
// with --watch.
bool* FlagTarget(std::string_view name, TransportRequest* request, bool* once) {
  if (name == "--once") return once;
  if (name == "--watch") return &request->watch;
  if (name == "--help" || name == "-h") return &request->help;
  if (name == "--version") return &request->version;
  return nullptr;
}

}  // namespace

Outcome ParseTransportCommandLine(int argc, const char* const* argv, TransportRequest* request) {
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const std::size_t equals = argument.find('=');
    if (bool* flag = FlagTarget(argument, request, &once)) {
      *flag = true;
    } else if (std::optional<std::string>* value =
                   ValueTarget(argument.substr(0, equals), request)) {
      // "--tree=" gives an empty value, not a missing one. A separate value is taken as it stands,
      // even if it starts with "--".
      if (equals != std::string_view::npos) {
        *value = std::string(argument.substr(equals + 1));
      } else if (i + 1 < argc) {
        *value = std::string(argv[++i]);
      } else {
        return UsageError("option " + std::string(argument) + " needs a value");
      }
    } else {
      return UsageError("unknown argument " + std::string(argument));
    }
  }
  // Checked after the loop, so the order of the two does not matter.
  if (once && request->watch) return UsageError("--once and --watch exclude each other");
  return Success();
}

}  // namespace zeb::site
