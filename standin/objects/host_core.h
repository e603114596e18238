// The live state of one stand-in host: the scenario as the plug-in changes
// it, the trace of every invocation and the count of name lookups. Shared
// by the session (the owner) and the host objects it hands out (which hold
// it weakly, so that they fail cleanly once the session has gone).
#pragma once

#include <vector>

#include "standin/model/scenario.h"
#include "standin/objects/trace_entry.h"

namespace standin {

struct Core {
  Scenario scenario;
  // For each fault of scenario.faults: the invocations (for Missing, the
  // lookups) that it has matched so far.
  std::vector<int> fault_matches;
  std::vector<TraceEntry> trace;
  int lookups = 0;
};

}  // namespace standin
