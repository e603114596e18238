// The parts of the scenario and result files that both are made of.
#pragma once

#include <nlohmann/json.hpp>

#include "standin/model.h"

namespace standin {

nlohmann::ordered_json HostToJson(const EditorState& state);
nlohmann::ordered_json LevelToJson(const Level& level);

}  // namespace standin
