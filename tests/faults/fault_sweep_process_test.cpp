// The fault sweep through the built programs: `vokstandin run` serving the
// scenario and starting Twinfold as a second process, for every tenth
// position of the clean run (a host exception at positions 0, 10, 20, ...,
// a failed status at 5, 15, 25, ...) and every tenth missing member.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "standin/files/json_text.h"
#include "standin/files/scenario_json.h"
#include "standin/model/scenario.h"
#include "tests/faults/sweep.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace faults_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using standin::Fault;
using test_support::ReadFile;

// A directory of its own for each worker: the scenario, the result and the
// runtime directory in which the host's socket is found.
class Worker {
 public:
  // Runs the scenario; the result file, with the exit code of vokstandin
  // in "vokstandin_exit" and its standard error in "vokstandin_stderr".
  json Run(const standin::Scenario& scenario) const {
    const fs::path scenario_file = dir_ / "scenario.json";
    const fs::path result_file = dir_ / "result.json";
    fs::remove(result_file);
    std::ofstream(scenario_file) << standin::JsonText(standin::ScenarioToJson(scenario));
    const test_support::ProcessResult run = test_support::RunProcess(
        {VOKSTANDIN_PROGRAM, "run", scenario_file.string(), "--plugin", TWINFOLD_PROGRAM,
         "--timeout", "30", "--out", result_file.string()},
        {.env = {{"XDG_RUNTIME_DIR", dir_.path().string()}}, .timeout = std::chrono::seconds(60)});
    json result;
    try {
      result = json::parse(ReadFile(result_file));
    } catch (const json::exception&) {
      result = json::object();
    }
    result["vokstandin_exit"] = run.exit_code.value_or(-1);
    result["vokstandin_stderr"] = run.err;
    return result;
  }

 private:
  harness::TempDir dir_{"twinfold-sweep"};
};

TEST(FaultSweepProcessTest, EveryTenthFailedCallEndsTheSecondProcessWithItsReport) {
  const standin::Scenario scenario = standin::LoadScenario(SourcePath("mixed_level.json"));
  const json clean = Worker().Run(scenario);
  ASSERT_EQ(clean.value("exit_code", -1), 0) << clean.value("vokstandin_stderr", "");
  const json& trace = clean.at("trace");

  std::vector<Injection> injections;
  for (std::size_t p = 0; p < trace.size(); p += 5) {
    injections.push_back(
        FailedCall(trace, p, p % 10 == 0 ? Fault::Kind::Exception : Fault::Kind::Status));
  }
  const std::vector<Injection> missing = MissingMembers(trace);
  for (std::size_t i = 0; i < missing.size(); i += 10) injections.push_back(missing[i]);

  // A few workers at once; each run is a host and a plug-in process.
  constexpr std::size_t kWorkers = 4;
  std::vector<std::future<std::vector<std::string>>> workers;
  for (std::size_t w = 0; w < kWorkers; ++w) {
    workers.push_back(std::async(std::launch::async, [&, w] {
      Worker worker;
      std::vector<std::string> problems;
      for (std::size_t i = w; i < injections.size(); i += kWorkers) {
        const json run = worker.Run(WithFault(scenario, injections[i]));
        if (!run.contains("trace")) {
          problems.push_back("no result for call " + std::to_string(injections[i].position) + ": " +
                             run.value("vokstandin_stderr", ""));
          continue;
        }
        for (std::string& p : CheckFaultedRun(clean, run, injections[i], "Twinfold")) {
          problems.push_back(p);
        }
        if (run.at("vokstandin_exit") != 1) {
          problems.push_back("vokstandin exited with " + run.at("vokstandin_exit").dump() +
                             " for call " + std::to_string(injections[i].position));
        }
      }
      return problems;
    }));
  }
  std::vector<std::string> problems;
  for (auto& w : workers) {
    for (std::string& p : w.get()) problems.push_back(p);
  }
  std::cout << injections.size() << " runs of vokstandin and Twinfold, " << trace.size()
            << " positions\n";
  EXPECT_TRUE(problems.empty()) << Summary(problems, injections.size());
}

}  // namespace
}  // namespace faults_test
