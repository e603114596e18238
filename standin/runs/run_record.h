// A run of the plug-in as the stand-in host's files tell it: a result file
// holds the level and host state before and after the run, the messages and
// the size of the call trace; a scenario file holds only the state before.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "standin/files/scenario_json.h"
#include "standin/model/scenario.h"

namespace standin::render {

struct RunRecord {
  std::string name;               // the file's name, for titles
  Scenario before;                // a scenario file: the scenario itself
  std::optional<Scenario> after;  // a result file only
  std::vector<platform::ShownMessage> messages;
  std::optional<int> exit_code;
  std::size_t trace_size = 0;          // the host calls of the run
  std::int64_t lookups = 0;            // the plug-in's look-ups of member names
  std::optional<bool> declared_types;  // whether the host declared types, when the file says

  bool is_result() const { return after.has_value(); }
};

RunRecord RunRecordOf(RunFile file, std::string name);
// Raises Error (BadInput) for a file that cannot be read or is no scenario or
// result file. `has_member`: which members its answers and faults may name.
RunRecord LoadRunRecord(const std::string& path, MemberCheck has_member = nullptr);
RunRecord RunRecordFromJson(const nlohmann::json& document, std::string name,
                            MemberCheck has_member = nullptr);

}  // namespace standin::render
