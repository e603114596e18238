// Reading a scenario file for a command, with the one way of reporting a
// bad one: "vokstandin: SCENARIO: /json/path: message" on standard error.
#pragma once

#include <string>

#include "standin/files/scenario_json.h"
#include "standin/model/error.h"

namespace vokstandin {

// The text that names what is wrong with a scenario file and where.
std::string ScenarioErrorText(const std::string& path, const standin::Error& error);

// The scenario. Raises Error (BadInput) with that text.
standin::Scenario LoadScenarioFile(const std::string& path);

}  // namespace vokstandin
