// bbsd: the BBS server host of ZEB Mail. One program for the sysop's
// commands and for serving callers:
//
//   bbsd init DIR [OPTIONS]     make a site        (site_commands.h)
//   bbsd user ACTION DIR ...    manage its users   (user_commands.h)
//   bbsd sign DIR               sign its terminal module again
//   bbsd info DIR               what the site is      (site_info.h)
//   bbsd serve DIR              serve its callers  (serve_command.h)
//   bbsd help COMMAND [ACTION], bbsd COMMAND --help, bbsd --help, bbsd --version
//
// Exit status: 0 done, 1 the operation failed (one line "bbsd: <why>" on
// stderr), 2 a usage error (the reason and the usage line on stderr). No
// exception leaves main.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/server/bbsd/command_line.h"
#include "hosts/server/bbsd/site_commands.h"
#include "hosts/server/bbsd/site_info.h"
#include "hosts/server/bbsd/user_commands.h"
#ifdef ZEB_BBSD_HAS_SERVE
#include "hosts/server/bbsd/serve_command.h"
#endif

namespace zeb::bbsd {
namespace {

constexpr char kUsage[] = "bbsd COMMAND [ARGUMENTS]   (bbsd --help lists the commands)";

constexpr char kHelp[] =
    "usage: bbsd COMMAND [ARGUMENTS]\n"
    "\n"
    "The BBS server host of ZEB Mail: it makes a site, manages its users, and\n"
    "serves its callers Internet mail.\n"
    "\n"
    "  init DIR [OPTIONS]           make a new site in DIR\n"
    "  user ACTION DIR [ARGUMENTS]  add, list, change or remove the site's users\n"
    "  sign DIR                     sign the site's terminal module again\n"
    "  info DIR                     the site's settings, fingerprints and sysop\n"
    "  serve DIR [--listen ADDR:PORT]  serve the site's callers\n"
    "  help COMMAND [ACTION]        how to use a command\n"
    "\n"
    "  --help                       this text\n"
    "  --version                    the version of bbsd\n";

int Serve(int argc, char** argv) {
#ifdef ZEB_BBSD_HAS_SERVE
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fputs(kServeHelp, stdout);
      return kExitOk;
    }
  }
  return RunServe(argc, argv);
#else
  (void)argc;
  (void)argv;
  return Fail("bbsd serve is not built");
#endif
}

struct Command {
  std::string_view name;
  int (*run)(int, char**);
};

constexpr Command kCommands[] = {
    {"init", RunInit}, {"user", RunUser}, {"sign", RunSign}, {"info", RunInfo}, {"serve", Serve},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

int UnknownCommand(std::string_view name) {
  return UsageError("no command " + std::string(name), kUsage);
}

// bbsd help COMMAND [ACTION]: the command's own --help.
int Help(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  const Command* command = FindCommand(argv[1]);
  if (command == nullptr) return UnknownCommand(argv[1]);
  std::vector<std::string> words(argv + 1, argv + argc);
  words.push_back("--help");
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  return command->run(static_cast<int>(words.size()), arguments.data());
}

int Main(int argc, char** argv) {
  if (argc < 2) return UsageError("which command?", kUsage);
  const std::string_view first = argv[1];
  if (first == "--help") {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (first == "--version") {
    std::printf("bbsd (ZEB Mail) %s\n", ZEB_VERSION);
    return kExitOk;
  }
  if (first == "help") return Help(argc - 1, argv + 1);
  const Command* command = FindCommand(first);
  if (command == nullptr) return UnknownCommand(first);
  return command->run(argc - 1, argv + 1);
}

}  // namespace
}  // namespace zeb::bbsd

int main(int argc, char** argv) {
  try {
    return zeb::bbsd::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    return zeb::bbsd::Fail("out of memory");
  } catch (const std::exception& e) {
    return zeb::bbsd::Fail(e.what());
  } catch (...) {
    return zeb::bbsd::Fail("an unexpected error");
  }
}
