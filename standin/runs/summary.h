// What the host holds after a run, in a few lines: the messages the plug-in
// showed, the objects added per kind, the undo groups and their records,
// the multi-selection, the mode and the current objects.
#pragma once

#include <string>

#include "standin/runs/run_record.h"

namespace standin::render {

// The run must be a result file's (run.is_result()).
std::string RunSummary(const RunRecord& run);

}  // namespace standin::render
