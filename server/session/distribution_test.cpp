// Distribution of the terminal module through the built zebserv.dll: naming
// it, its size, and the check of a terminal's copy against the real built
// zebterm.dll and against modules whose version blocks differ.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "hosts/server/testing/server_test_host.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"

namespace zeb::server {
namespace {

using zeb::testing::ScopedEnv;
using zeb::testing::ServerTestHost;
using zeb::testing::TempDir;

// The platform's fixed file information as a host passes it: signature,
// structure version, file version most and least significant parts, then
// fields nobody reads.
std::array<std::uint8_t, 52> FixedVersion(std::uint32_t ms, std::uint32_t ls) {
  // The fields after the first four stay zero.
  std::array<std::uint8_t, 52> record{};
  const std::uint32_t words[] = {0xFEEF04BD, 0x00010000, ms, ls};
  for (std::size_t w = 0; w < 4; ++w) {
    // Writes each word low byte first, whatever the machine's own order: 0xFEEF04BD becomes BD 04
    // EF FE.
    for (std::size_t b = 0; b < 4; ++b) record[w * 4 + b] = (words[w] >> (8 * b)) & 0xFF;
  }
  return record;
}

// Not empty from the start, because an empty text would end the check before any versions are
// compared.
struct Texts {
  char company[64] = "x";
  char module[64] = "x";
  char version[64] = "x";
  char product[64] = "x";
};

class DistributionTest : public ::testing::Test {
 protected:
  DistributionTest() : host_(zeb::testing::ServerModule()) {}

  std::int16_t Verify(const std::string& moduleDir, std::uint32_t ms, std::uint32_t ls,
                      Texts& texts) {
    // Points the module directory at the case's copy for this one call; the setting is undone on
    // return, so cases do not affect each other.
    ScopedEnv env("ZEB_MODULE_DIR", moduleDir);
    const auto record = FixedVersion(ms, ls);
    return host_.entries().PLUGDLLVERIFY(0, 0, record.data(), texts.company, texts.module,
                                         texts.version, texts.product);
  }
  // For tests that look at the result alone and not at the descriptions.
  std::int16_t Verify(const std::string& moduleDir, std::uint32_t ms, std::uint32_t ls) {
    Texts texts;
    return Verify(moduleDir, ms, ls, texts);
  }

  ServerTestHost host_;
};

TEST_F(DistributionTest, NamesTheTerminalModuleOncePerSession) {
  TempDir dir;
  ScopedEnv profile("ZEB_PROFILE_DIR", dir.path());
  const std::uint32_t session = host_.Attach(1);
  ASSERT_EQ(host_.Type(session), 1);  // a refused start has a block all the same

  char first[64] = "before";
  char second[64] = "before";
  EXPECT_EQ(host_.entries().PLUGNEXTDLL(session, first, 64, second, 64), 1);
  EXPECT_STREQ(first, "zebterm.dll");
  EXPECT_STREQ(second, "zebterm.dll");

  // Fresh contents, so that a second write of the same module name could not go unnoticed.
  std::strcpy(first, "kept");
  std::strcpy(second, "kept");
  EXPECT_EQ(host_.entries().PLUGNEXTDLL(session, first, 64, second, 64), 0);
  EXPECT_STREQ(first, "kept");
  EXPECT_STREQ(second, "kept");
  // Two of the lines come from the two calls above, which report the status whether or not they
  // name the module. The first was there before them, from the start of the session.
  EXPECT_EQ(host_.status(), (std::vector<std::string>{"Plug-In: ZEB Mail", "Plug-In: ZEB Mail",
                                                      "Plug-In: ZEB Mail"}));
  host_.Destroy(session);
}

TEST_F(DistributionTest, SizeIsThatOfTheModuleFile) {
  ScopedEnv env("ZEB_MODULE_DIR", ZEB_TEST_MODULE_DIR);
  const auto size = std::filesystem::file_size(ZEB_TEST_MODULE_DIR "/zebterm.dll");
  EXPECT_EQ(host_.entries().PLUGDLLSIZE(0), size);

  TempDir empty;
  // Overrides the first setting for the rest of the test. An empty directory has no module file,
  // which gives size 0.
  ScopedEnv missing("ZEB_MODULE_DIR", empty.path());
  EXPECT_EQ(host_.entries().PLUGDLLSIZE(0), 0u);
}

TEST_F(DistributionTest, ComparesTheTerminalsVersionWithTheServerCopy) {
  // The halves ms and ls are what the terminal claims to have. In the table 0x00010000 and 1 match
  // the server copy, and each row changes one thing: the version in either direction, the company,
  // its case, or whether there is a copy at all.
  struct Case {
    const char* what;
    std::string moduleDir;
    std::uint32_t ms, ls;
    std::int16_t expected;
  };
  TempDir missing;
  const Case cases[] = {
      {"same version", ZEB_TEST_MODULE_DIR, 0x00010000, 1, 0},
      {"newer build", ZEB_TEST_MODULE_DIR, 0x00010000, 2, 3},
      {"older major", ZEB_TEST_MODULE_DIR, 0, 1, 3},
      {"company differs", ZEB_TEST_FIXTURE_DIR "/othercompany", 0x00010000, 1, 3},
      {"company in lower case", ZEB_TEST_FIXTURE_DIR "/lowercase", 0x00010000, 1, 0},
      {"no server copy", missing.path(), 0x00010000, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Texts texts;
    EXPECT_EQ(Verify(c.moduleDir, c.ms, c.ls, texts), c.expected);
    // The descriptions are filled in for each result, including 1, where nothing was compared.
    EXPECT_STREQ(texts.company, "ZEB Software");
    EXPECT_STREQ(texts.module, "ZEBTERM");
    EXPECT_STREQ(texts.version, "v1.01");
    EXPECT_STREQ(texts.product, "ZEB Mail");
  }
}

TEST_F(DistributionTest, ServerCopyWithoutVersionBlockMakesNoComparison) {
  TempDir dir;
  // The file exists under the right name but carries no version information, so this result does
  // not come from a missing file.
  zeb::testing::CopyFile(ZEB_TEST_PLAIN_LIBRARY, dir / "zebterm.dll");
  EXPECT_EQ(Verify(dir.path(), 0x00010000, 1), 1);
}

TEST_F(DistributionTest, AnEmptyTextGetsTheDescriptionsWithoutAComparison) {
  // Empties one of the four texts at a time, since a single empty one is enough to skip the
  // comparison.
  for (int empty = 0; empty < 4; ++empty) {
    SCOPED_TRACE(empty);
    Texts texts;
    char* fields[] = {texts.company, texts.module, texts.version, texts.product};
    fields[empty][0] = '\0';
    // The version would not match: only the empty text decides the result.
    EXPECT_EQ(Verify(ZEB_TEST_MODULE_DIR, 0x00050000, 9, texts), 1);
    // The emptied buffer is filled as well, so the host gets all four descriptions back.
    EXPECT_STREQ(texts.company, "ZEB Software");
    EXPECT_STREQ(texts.module, "ZEBTERM");
    EXPECT_STREQ(texts.version, "v1.01");
    EXPECT_STREQ(texts.product, "ZEB Mail");
  }
}

}  // namespace
}  // namespace zeb::server
