// Scenario files, and the parts that scenario and result files are both
// made of.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "standin/files/scenario_error.h"
#include "standin/model/model.h"
#include "standin/model/scenario.h"

namespace standin {

// Files are written with their fields in a fixed, readable order
// (ordered_json converts to nlohmann::json where a caller wants that).
Scenario ParseScenario(const nlohmann::json& json);          // raises ScenarioError
Scenario ParseScenario(const nlohmann::ordered_json& json);  // raises ScenarioError
Scenario LoadScenario(const std::string& path);              // raises ScenarioError
// Reads a JSON file; raises ScenarioError when it cannot be read or parsed.
nlohmann::json ReadJsonFile(const std::string& path);
nlohmann::ordered_json ScenarioToJson(const Scenario& scenario);

nlohmann::ordered_json HostToJson(const EditorState& state);
nlohmann::ordered_json LevelToJson(const Level& level);

}  // namespace standin
