// The model as the files write it, laid out straight from it for writing
// (scenario_json.h gives the same as JSON values).
#pragma once

#include <array>

#include "standin/files/json_layout.h"
#include "standin/model/model.h"

namespace standin {

// The names of the seven kinds of the multi-selection, in MapModeCode order.
inline constexpr std::array<const char*, kSelectionKinds> kSelectionNames = {
    "sectors", "surfaces", "vertices", "things", "edges", "lights", "frames"};

void LayOutSector(JsonLayout& layout, const Sector& sector);
void LayOutThing(JsonLayout& layout, const Thing& thing);
void LayOutLight(JsonLayout& layout, const Light& light);
void LayOutLevel(JsonLayout& layout, const Level& level);
void LayOutHost(JsonLayout& layout, const EditorState& state);

}  // namespace standin
