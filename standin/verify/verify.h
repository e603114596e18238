// What a level designer checks after a run: every copy is the mirror image
// of its source, the sources and every other object that was there before
// are unchanged, the run ended in order, its undo group records the copies
// and the multi-selection is cleared.
//
// The verification works the mirror out a second time, on its own: it
// finds the plane, reflects the points, reads the "frame" values and
// orders the vertex references with code of its own (standin/runs,
// copy_checks.h), and shares none of it with the plug-in. A fault in the
// plug-in's geometry then shows as a difference here instead of being
// made twice, and the check passes only where two independent workings
// agree (within rounding).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/runs/plane.h"
#include "standin/runs/run_record.h"

namespace standin::render {

struct CheckRow {
  std::string kind;     // "sector", "thing", "light", or a check of the run: "run", "undo", ...
  std::string source;   // "S0"; "" for a row that checks no pair
  std::string copy;     // "S4"; "" where there is none
  std::string checked;  // what was compared
  std::vector<std::string> faults;  // empty: the check passed
};

struct VerifyReport {
  std::optional<Plane> plane;
  std::string plane_problem;  // why there is no plane
  std::vector<CheckRow> rows;
  int copies = 0;        // pairs with a copy
  std::string why_none;  // why the walk mirrors nothing, or stops early
  // What passes but the designer should know: frame values copied
  // unchanged because their text is not in the frame form.
  std::vector<std::string> warnings;

  bool passed() const;
};

// The run must be a result file's (run.is_result()).
VerifyReport VerifyRun(const RunRecord& run);

// The report as a short table, failures listed beneath their rows.
std::string FormatReport(const VerifyReport& report);

}  // namespace standin::render
