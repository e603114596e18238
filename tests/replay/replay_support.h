// What the replay suites share: how two runs of the plug-in differ, seen as
// the result files that `vokstandin run` writes, and how a recording's
// replay is held against the run it recorded.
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

// Expects the result of a recording's replay to be the recorded run's: the
// same trace but for whether each call asked for its result (between two
// processes the host sees a place for a result on every call, where the
// plug-in asked for none), the same exit code and the same message texts.
void ExpectReplayedAsRecorded(const nlohmann::json& replayed, const nlohmann::json& recorded);

}  // namespace replay_test
