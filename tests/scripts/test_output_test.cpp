// What scripts/test shows of a suite: scripts/test-summary's one line per
// ctest run with the failures in full, and the labels that let `ctest -L`
// pick a group of tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "harness/temp_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProcessResult;
using test_support::RunProcess;

class TestSummaryTest : public ::testing::Test {
 protected:
  ProcessResult Summary(const std::string& log) {
    const fs::path path = dir_ / "ctest.log";
    std::ofstream(path) << log;
    return RunProcess({TWINFOLD_SOURCE_DIR "/scripts/test-summary", "native tests", path.string()});
  }
  std::string LogPath() const { return (dir_ / "ctest.log").string(); }

  harness::TempDir dir_{"test-summary"};
};

TEST_F(TestSummaryTest, APassingRunIsOneLine) {
  const ProcessResult run = Summary(
      "Test project /b\n"
      "    Start 1: A.One\n"
      "    Start 2: A.Two\n"
      "1/2 Test #1: A.One ..........   Passed    0.01 sec\n"
      "2/2 Test #2: A.Two ..........   Passed    2.61 sec\n"
      "\n"
      "100% tests passed, 0 tests failed out of 2\n"
      "\n"
      "Total Test time (real) =   2.62 sec\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "native tests: 2 passed, 0 failed, 3 s (log: " + LogPath() + ")\n");
}

// Only the tests that failed for good are shown, each with all its output;
// the other tests' "Start" lines printed meanwhile are left out, and a test
// that passed on its second attempt is not a failure.
TEST_F(TestSummaryTest, FailuresAreShownInFull) {
  const ProcessResult run = Summary(
      "Test project /b\n"
      "    Start 1: A.Flaky\n"
      "    Start 2: A.Broken\n"
      "1/3 Test #1: A.Flaky ........***Failed    0.10 sec\n"
      "flaky output\n"
      "    Start 3: A.Fine\n"
      "2/3 Test #2: A.Broken .......***Exception: SegFault  0.20 sec\n"
      "first line of the failure\n"
      "    Start 1: A.Flaky\n"
      "second line of the failure\n"
      "\n"
      "3/3 Test #3: A.Fine .........   Passed    0.01 sec\n"
      "    Test #1: A.Flaky ........   Passed    0.10 sec\n"
      "\n"
      "67% tests passed, 1 tests failed out of 3\n"
      "\n"
      "Total Test time (real) =  61.40 sec\n"
      "\n"
      "The following tests FAILED:\n"
      "\t  2 - A.Broken (SEGFAULT)\n"
      "Errors while running CTest\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "native tests: 2 passed, 1 failed, 61 s (log: " + LogPath() +
                         ")\n"
                         "\n--- A.Broken:\n"
                         "2/3 Test #2: A.Broken .......***Exception: SegFault  0.20 sec\n"
                         "first line of the failure\n"
                         "second line of the failure\n"
                         "\n");
}

TEST_F(TestSummaryTest, ALogWithoutItsClosingLinesIsAFailure) {
  const ProcessResult run = Summary("Test project /b\nNo tests were found!!!\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out.rfind("native tests: no tests ran (log: " + LogPath() + ")", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("No tests were found!!!"), std::string::npos) << run.out;
}

// Every test of this build is in exactly one of the groups unit, e2e and
// slow, and the groups hold what their names say.
TEST(TestLabelsTest, EveryTestIsInOneGroup) {
  const ProcessResult list =
      RunProcess({CTEST_COMMAND, "--test-dir", TWINFOLD_BINARY_DIR, "--show-only=json-v1"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  const nlohmann::json tests = nlohmann::json::parse(list.out)["tests"];
  ASSERT_FALSE(tests.empty());
  std::map<std::string, std::string> group;  // test name -> its one group
  for (const auto& test : tests) {
    const std::string name = test["name"];
    std::set<std::string> labels;
    for (const auto& property : test.value("properties", nlohmann::json::array())) {
      if (property["name"] == "LABELS") {
        for (const auto& label : property["value"]) labels.insert(label.get<std::string>());
      }
    }
    int groups = 0;
    for (const char* g : {"unit", "e2e", "slow"}) {
      if (labels.count(g)) {
        ++groups;
        group[name] = g;
      }
    }
    EXPECT_EQ(groups, 1) << name;
  }
  EXPECT_EQ(group["VokstandinTest.CheckAcceptsAGoodScenario"], "e2e");
  EXPECT_EQ(group["FaultSweepProcessTest.EveryTenthFailedCallEndsTheSecondProcessWithItsReport"],
            "slow");
  EXPECT_EQ(group["TestSummaryTest.APassingRunIsOneLine"], "unit");
}

}  // namespace
