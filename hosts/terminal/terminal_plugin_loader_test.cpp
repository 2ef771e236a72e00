// Loading a terminal plug-in module when it cannot be used: a file that does
// not load, one that needs a library the computer lacks, and a real shared
// object that lacks the entry points. Each gives no plug-in and an error that
// says why, and leaves nothing loaded.
#include "hosts/terminal/terminal_plugin_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::host {
namespace {

TEST(TerminalPluginLoader, FilesThatDoNotLoadGiveTheLoadError) {
  zeb::testing::TempDir dir;
  zeb::testing::WriteText(dir / "notes.dll", "not a shared object\n");
  const std::string kPaths[] = {dir / "zebterm.dll", dir.path(), dir / "notes.dll"};
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_EQ(TerminalPlugin::Load(path, &error), nullptr);
    EXPECT_TRUE(error.starts_with("cannot load " + path + ": ")) << error;
    EXPECT_GT(error.size(), ("cannot load " + path + ": ").size()) << "no reason given";
  }
}

TEST(TerminalPluginLoader, ALibraryWithoutEntryPointsNamesTheFirstMissingAndIsClosed) {
  const std::string path = ZEB_TEST_PLAIN_LIBRARY;
  std::string error;
  EXPECT_EQ(TerminalPlugin::Load(path, &error), nullptr);
  EXPECT_EQ(error, path + ": missing entry point LIBMAIN");
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the file stayed loaded";
}

// A module linked to a library this computer lacks (the terminal module links
// GMime and gumbo, which bbsterm's installation must bring) is not loaded at
// all, and the error names the library.
TEST(TerminalPluginLoader, AModuleWhoseLibraryIsMissingNamesIt) {
  if (!zeb::testing::Exists("/usr/bin/patchelf")) GTEST_SKIP() << "patchelf (scripts/setup.sh)";
  zeb::testing::TempDir dir;
  const std::string path = dir / "zebterm.dll";
  zeb::testing::WriteBytes(path, zeb::testing::ReadBytes(ZEB_TEST_PLAIN_LIBRARY));
  const zeb::testing::CommandResult patched = zeb::testing::RunCommand(
      "/usr/bin/patchelf", {"--add-needed", "libzeb-not-installed.so.1", path});
  ASSERT_EQ(patched.exitCode, 0) << patched.err;
  std::string error;
  EXPECT_EQ(TerminalPlugin::Load(path, &error), nullptr);
  EXPECT_EQ(error,
            "cannot load " + path +
                ": it needs the library libzeb-not-installed.so.1, which is not installed on "
                "this computer");
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "nothing stayed loaded";
}

TEST(TerminalPluginLoader, TheErrorIsOptional) {
  EXPECT_EQ(TerminalPlugin::Load(ZEB_TEST_PLAIN_LIBRARY, nullptr), nullptr);
  EXPECT_EQ(TerminalPlugin::Load("/nonexistent/zebterm.dll", nullptr), nullptr);
}

}  // namespace
}  // namespace zeb::host
