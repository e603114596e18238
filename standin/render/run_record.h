// A run of the plug-in as the stand-in host's files tell it: a result file
// holds the level and host state before and after the run, the messages and
// the call trace; a scenario file holds only the state before.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "standin/files/scenario_error.h"
#include "standin/model/scenario.h"

namespace standin::render {

struct RunRecord {
  std::string name;               // the file's name, for titles
  Scenario before;                // a scenario file: the scenario itself
  std::optional<Scenario> after;  // a result file only
  // The levels as the file writes them, for exact comparisons of objects.
  nlohmann::json before_level;
  nlohmann::json after_level;
  std::vector<platform::ShownMessage> messages;
  std::optional<int> exit_code;
  nlohmann::json trace = nlohmann::json::array();

  bool is_result() const { return after.has_value(); }
};

// Raises ScenarioError for a file that cannot be read or is no scenario or
// result file.
RunRecord LoadRunRecord(const std::string& path);
RunRecord RunRecordFromJson(const nlohmann::json& document, std::string name);

}  // namespace standin::render
