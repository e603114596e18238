// Scenario files, and the parts that scenario and result files are both
// made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "standin/files/member_check.h"
#include "standin/model/error.h"
#include "standin/model/model.h"
#include "standin/model/scenario.h"

namespace standin {

// What a scenario or result file holds. A result file reads as the
// scenario of its state after the run, with the state before it, the
// messages, the exit code and the size of the trace beside it; every field
// that only a result has is checked for its shape all the same.
struct RunFile {
  Scenario scenario;               // a result file: the state after the run
  std::optional<Scenario> before;  // a result file only
  std::vector<platform::ShownMessage> messages;
  std::optional<int> exit_code;
  std::string reason;  // why a run did not end in order
  std::int64_t lookups = 0;
  std::optional<bool> declared_types;  // whether the host declared types; not in older files
  std::size_t trace_size = 0;          // the trace itself is checked and passed over

  bool is_result() const { return before.has_value(); }
};

// Files are written with their fields in a fixed, readable order
// (ordered_json converts to nlohmann::json where a caller wants that).
// Each raises Error (BadInput) with the JSON pointer of what is wrong.
RunFile ParseRunFile(const nlohmann::json& document, MemberCheck has_member = nullptr);
Scenario ParseScenario(const nlohmann::json& json, MemberCheck has_member = nullptr);
Scenario ParseScenario(const nlohmann::ordered_json& json, MemberCheck has_member = nullptr);
// Reading a file in one pass: the level's lists and the trace are read one
// entry at a time, and only the model made of them is kept.
RunFile LoadRunFile(const std::string& path, MemberCheck has_member = nullptr);
Scenario LoadScenario(const std::string& path, MemberCheck has_member = nullptr);
nlohmann::ordered_json ScenarioToJson(const Scenario& scenario);

nlohmann::ordered_json HostToJson(const EditorState& state);
nlohmann::ordered_json LevelToJson(const Level& level);

}  // namespace standin
