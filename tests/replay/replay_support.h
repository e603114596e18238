// What the replay suites share: how two runs of the plug-in differ, seen as
// the result files that `vokstandin run` writes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace replay_test {

// The differences of `second` from `first`, empty when there are none: the
// trace (every call, its arguments, results and failures), the messages,
// the exit code, and what the run changed of the editor and the level. A
// change is a value of the host or the level that differs after the run
// from before it in either run: it must be the same after both.
std::vector<std::string> DifferencesOfRuns(const nlohmann::json& first,
                                           const nlohmann::json& second);

}  // namespace replay_test
