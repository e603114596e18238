// A run of the plug-in against the stand-in host inside the test process,
// written up as the result file that `vokstandin run` would write, and the
// example scenarios that such runs start from.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "standin/files/scenario_json.h"
#include "standin/runs/run_record.h"

namespace render_test {

// The path of a file of the source tree's examples/ folder.
std::string ExamplePath(const std::string& name);

// The test name of a case over an example file: "sample_level" for
// "sample_level.json".
inline std::string ExampleTestName(const testing::TestParamInfo<const char*>& info) {
  const std::string name = info.param;
  return name.substr(0, name.find('.'));
}

// Runs the plug-in once, as its entry does: an error that leaves the run is
// reported as the entry reports it and gives exit code 1.
nlohmann::json RunInProcess(const standin::Scenario& scenario);

// The result of a run on examples/<name>, as the commands read it.
standin::render::RunRecord ExampleRun(const std::string& name);
nlohmann::json ExampleResult(const std::string& name);

}  // namespace render_test
