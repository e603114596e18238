// Replay: the scenario that makes the stand-in host answer a recorded run's
// calls as the host answered them.
//
// The level objects and the editor state that the calls read are taken
// from their first reads; what the model would not give by itself comes
// from answers (types included), and the failures the host raised from
// faults at their calls. The scenario is then checked against the run: the
// recorded calls are made on a session of it, one after the other, and
// wherever one is not answered as recorded, the answer or fault that it
// needs is added and the check starts again. A plug-in that makes the same
// calls and is given the same answers makes the same next call, so a
// scenario that answers every call as recorded reproduces the run.
//
//   const standin::Replay replay = standin::ReplayRun(standin::LoadRecordedRun(path));
//   for (const std::string& note : replay.notes) std::cerr << note << '\n';
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/files/recording.h"
#include "standin/model/scenario.h"

namespace standin {

struct Replay {
  Scenario scenario;
  // What the run did not tell and how the scenario fills it in, and the
  // answers and faults it needed; one sentence each.
  std::vector<std::string> notes;
  std::size_t calls = 0;       // the calls of the run
  std::size_t reproduced = 0;  // the calls, from the first, that the scenario answers as recorded
  // Empty when every call is answered as recorded; else the first that is
  // not, and why no scenario can answer it so.
  std::string divergence;
};

Replay ReplayRun(const RecordedRun& run);

}  // namespace standin
