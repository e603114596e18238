// What the commands that look at a run share: reading a result or scenario
// file with the one way of reporting a bad one, and writing its picture.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "standin/render/run_record.h"

namespace vokstandin {

// The run, or nothing after the error has been reported on standard error.
std::optional<standin::render::RunRecord> LoadRunFile(const std::string& path);

// Draws the run and writes the picture; false after the error has been
// reported on standard error.
bool WriteRunPicture(const standin::render::RunRecord& run, const std::string& svg_path);

// The same for a result that `run` has just made; `name` names its scenario.
bool WriteRunPicture(const nlohmann::ordered_json& result, const std::string& name,
                     const std::string& svg_path);

}  // namespace vokstandin
