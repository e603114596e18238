// Every host call of a run made to fail, one run per call, in this process:
// each run ends with the report of the failure and exit code 1, and leaves
// the host as far as the calls before the failing one took it.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "standin/files/scenario_json.h"
#include "standin/model/scenario.h"
#include "tests/faults/sweep.h"
#include "tests/render/in_process_run.h"
#include "tests/support/case_name.h"

namespace faults_test {
namespace {

using nlohmann::json;
using standin::Fault;

struct SweptLevel {
  const char* name;
  std::string path;
};

using test_support::PrintTo;

class FaultSweepTest : public testing::TestWithParam<SweptLevel> {
 protected:
  void SetUp() override {
    scenario_ = standin::LoadScenario(GetParam().path);
    clean_ = render_test::RunInProcess(scenario_);
    ASSERT_EQ(clean_.at("exit_code"), 0);
    ASSERT_EQ(clean_.at("messages").back().at("text"), "TWINFOLD HAS FINISHED.");
  }

  // Runs every injection (every kStride-th of them), collecting what is
  // wrong with each run.
  void Sweep(const std::vector<Injection>& injections, const char* what) {
    std::vector<std::string> problems;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < injections.size(); i += kStride, ++runs) {
      const json run = render_test::RunInProcess(WithFault(scenario_, injections[i]));
      for (std::string& p : CheckFaultedRun(clean_, run, injections[i], "")) problems.push_back(p);
    }
    std::cout << GetParam().name << ": " << runs << " runs, " << what << "\n";
    EXPECT_TRUE(problems.empty()) << Summary(problems, runs);
  }

  // Every injection; under the sanitizers, where a run costs twenty times
  // as much, every 23rd (odd, so that both kinds of failed call come up).
  static constexpr std::size_t kStride = TWINFOLD_SWEEP_STRIDE;

  standin::Scenario scenario_;
  json clean_;
};

TEST_P(FaultSweepTest, AFailedCallAtEveryPositionEndsTheRunWithItsReport) {
  std::vector<Injection> injections;
  const json& trace = clean_.at("trace");
  for (std::size_t p = 0; p < trace.size(); ++p) {
    injections.push_back(FailedCall(trace, p, Fault::Kind::Exception));
    injections.push_back(FailedCall(trace, p, Fault::Kind::Status));
  }
  Sweep(injections, (std::to_string(trace.size()) +
                     " positions, each with a host exception and a failed status").c_str());
}

TEST_P(FaultSweepTest, AMissingMemberAtEveryFirstLookupEndsTheRunWithItsReport) {
  const std::vector<Injection> injections = MissingMembers(clean_.at("trace"));
  Sweep(injections, "one per (object, member) pair");
}

INSTANTIATE_TEST_SUITE_P(
    Levels, FaultSweepTest,
    testing::Values(SweptLevel{"MixedLevel", SourcePath("mixed_level.json")},
                    SweptLevel{"SampleLevel", render_test::ExamplePath("sample_level.json")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faults_test
