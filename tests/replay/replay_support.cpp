/*
 * Compares result files as JSON, in two ways. The stricter one collects differences as text:
 * trace, messages and exit code are compared directly, while host and level are flattened to
 * leaves and only leaves that either run changed are compared. The other reports through gtest and
 * leaves one trace field and the other message fields out.
 */
#include "tests/replay/replay_support.h"

#include <gtest/gtest.h>

#include <set>

namespace replay_test {
namespace {

using nlohmann::json;

// The host and level of a result, before or after the run, as leaves by
// their JSON pointers.
json Leaves(const json& result, bool after) {
  // The state after the run sits at the top of the result, the state before it under "before",
  // with the same two keys.
  const json& state = after ? result : result.at("before");
  return json{{"host", state.at("host")}, {"level", state.at("level")}}.flatten();
}

// Needs both passes: the first finds leaves added or altered, the second those the run removed.
std::set<std::string> Changed(const json& result) {
  const json before = Leaves(result, false);
  const json after = Leaves(result, true);
  std::set<std::string> changed;
  for (const auto& [pointer, value] : after.items())
    if (!before.contains(pointer) || before.at(pointer) != value) changed.insert(pointer);
  for (const auto& [pointer, value] : before.items())
    if (!after.contains(pointer)) changed.insert(pointer);
  return changed;
}

}  // namespace

std::vector<std::string> DifferencesOfRuns(const json& first, const json& second) {
  std::vector<std::string> problems;
  const json& a = first.at("trace");
  const json& b = second.at("trace");
  if (a.size() != b.size()) {
    problems.push_back("the trace has " + std::to_string(b.size()) + " calls, not " +
                       std::to_string(a.size()));
  }
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    // Stops at the first differing call, so one early divergence does not report every call after
    // it.
    if (a[i] != b[i]) {
      problems.push_back("call " + std::to_string(i) + " is " + b[i].dump() + ", not " +
                         a[i].dump());
      break;
    }
  }
  if (first.at("messages") != second.at("messages")) {
    problems.push_back("the messages are " + second.at("messages").dump() + ", not " +
                       first.at("messages").dump());
  }
  if (first.at("exit_code") != second.at("exit_code")) {
    problems.push_back("the exit code is " + second.at("exit_code").dump() + ", not " +
                       first.at("exit_code").dump());
  }
  // The union also catches a change that only one run made. A leaf neither run changed is skipped,
  // even if the two runs started from different values.
  std::set<std::string> changed = Changed(first);
  changed.merge(Changed(second));
  const json after_first = Leaves(first, true);
  const json after_second = Leaves(second, true);
  for (const std::string& pointer : changed) {
    // A leaf removed by both runs compares equal; one removed by a single run shows as (none).
    const json one = after_first.contains(pointer) ? after_first.at(pointer) : json("(none)");
    const json two = after_second.contains(pointer) ? after_second.at(pointer) : json("(none)");
    if (one != two)
      problems.push_back("after the run " + pointer + " is " + two.dump() + ", not " + one.dump());
  }
  return problems;
}

void ExpectReplayedAsRecorded(const json& replayed, const json& recorded) {
  // The trace is a copy, so erasing leaves the caller's result whole.
  const auto without_result_asked = [](json trace) {
    for (json& entry : trace) entry.erase("result_asked");
    return trace;
  };
  EXPECT_EQ(without_result_asked(replayed.at("trace")), without_result_asked(recorded.at("trace")));
  EXPECT_EQ(replayed.at("exit_code"), recorded.at("exit_code"));
  // Ends the function on unequal counts, which keeps the indexing below in range.
  ASSERT_EQ(replayed.at("messages").size(), recorded.at("messages").size());
  for (std::size_t i = 0; i < replayed.at("messages").size(); ++i)
    EXPECT_EQ(replayed["messages"][i].at("text"), recorded["messages"][i].at("text"));
}

}  // namespace replay_test
