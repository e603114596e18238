// The result file of a run, written as it is made: the trace entry by
// entry, the level object by object, so that no tree of the whole file is
// ever held.
#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/message_box.h"
#include "standin/model/scenario.h"

namespace standin {

class Trace;

// Writes the result file: the host and level before the run and now, the
// trace, the name lookups, whether the host declared its objects' types
// (when given), the messages shown, the exit code (null when there is none)
// and, when given, the reason why the run did not end in order. The text is
// that of JsonText for the same document.
void WriteResultJson(std::ostream& out, const Scenario& before, const Scenario& now,
                     const Trace& trace, int lookups,
                     const std::vector<platform::ShownMessage>& messages,
                     std::optional<int> exit_code, std::string_view reason = {},
                     std::optional<bool> declared_types = std::nullopt);

}  // namespace standin
