// The result file of a run.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/message_box.h"
#include "standin/model/scenario.h"
#include "standin/objects/trace_entry.h"

namespace standin {

// The result file: the host and level before the run and now, the trace,
// the name lookups, the messages shown and the exit code (null when there
// is none).
nlohmann::ordered_json ResultJson(const Scenario& before, const Scenario& now,
                                  const std::vector<TraceEntry>& trace, int lookups,
                                  const std::vector<platform::ShownMessage>& messages,
                                  std::optional<int> exit_code);

}  // namespace standin
