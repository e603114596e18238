// What the commands that look at a run share: reading a result or scenario
// file with the one way of reporting a bad one, and writing its picture.
#pragma once

#include <string>

#include "standin/runs/run_record.h"

namespace vokstandin {

// The run. Raises Error (BadInput) naming what is wrong and where.
standin::render::RunRecord LoadRunFile(const std::string& path);

// Draws the run and writes the picture. Raises Error (NotRun: the run
// failed) when the picture cannot be written.
void WriteRunPicture(const standin::render::RunRecord& run, const std::string& svg_path);

}  // namespace vokstandin
