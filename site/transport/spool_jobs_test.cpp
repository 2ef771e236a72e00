// Which files of the spool are jobs, and the order they are taken in: the
// order the counter handed their numbers out, across its wrap at 30000.
#include "site/transport/spool_jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

TEST(SpoolJobs, JobsAreTakenInTheOrderTheCounterHandedThemOut) {
  struct Case {
    std::int32_t counter;
    std::vector<std::int32_t> jobs;
    std::vector<std::int32_t> oldestFirst;
  };
  const Case cases[] = {
      {10, {7, 1, 4}, {1, 4, 7}},
      // The last job before the wrap (29998: files up to 30000) came before 1.
      {4, {1, 29998}, {29998, 1}},
      {2, {29999, 29996, 0}, {29996, 29999, 0}},
      // A job at the counter's own number is the oldest: it is about to be
      // handed out again.
      {7, {4, 7, 10}, {7, 10, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("counter " + std::to_string(c.counter));
    std::vector<std::int32_t> jobs = c.jobs;
    SortOldestFirst(jobs, c.counter);
    EXPECT_EQ(jobs, c.oldestFirst);
  }
}

TEST(SpoolJobs, OnlyTheNamesTheServerWritesAreCommandFiles) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> job;
  };
  const Case cases[] = {
      {"3", 1},   {"2", 0},      {"30001", 29999}, {"19", 17},    {"1", {}},
      {"0", {}},  {"30002", {}}, {"03", {}},       {"3.tmp", {}}, {"-3", {}},
      {"+3", {}}, {"", {}},      {"123456", {}},   {".3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JobOfCommandName(c.name), c.job);
  }
}

TEST(SpoolJobs, TheListingHoldsCompleteJobsOnly) {
  testing::TempDir tree;
  testing::MakeDirs(tree / "spool/c");
  for (const char* name : {"9", "3", "6.tmp", "notes", "30001"})
    testing::WriteText(tree / ("spool/c/" + std::string(name)), "");
  std::vector<std::int32_t> jobs;
  ASSERT_TRUE(ListJobs(SpoolOf(tree.path()), 4, &jobs).ok());
  EXPECT_EQ(jobs, (std::vector<std::int32_t>{7, 29999, 1}));

  const Outcome missing = ListJobs(SpoolOf(tree / "elsewhere"), 4, &jobs);
  EXPECT_EQ(missing.exitCode, EX_TEMPFAIL);
  EXPECT_NE(missing.reason.find("elsewhere/spool/c"), std::string::npos) << missing.reason;
}

}  // namespace
}  // namespace zeb::site
