// Recordings and result files, from the file's bytes on, as `vokstandin
// replay` reads them: a file is either refused with an Error (with a
// message) or replayed into a scenario that a file can hold: written out,
// it loads again.
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_check.h"
#include "standin/files/recording.h"
#include "standin/files/scenario_json.h"
#include "standin/model/error.h"
#include "standin/objects/object_model.h"
#include "standin/replay/replay.h"

using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& input = fuzz::InputFile(data, size, "recording-fuzz", ".rec");
  standin::RecordedRun run;
  try {
    run = standin::LoadRecordedRun(input, standin::HasMember);
  } catch (const standin::Error& e) {
    Require(std::string(e.what()).size() > 0, "a refusal without a message");
    return 0;
  }
  const standin::Replay replay = standin::ReplayRun(run);
  Require(replay.reproduced <= replay.calls, "more calls reproduced than recorded");
  Require(replay.divergence.empty() == (replay.reproduced == replay.calls),
          "a replay that parts without saying where, or says so and does not");
  try {
    standin::ParseScenario(standin::ScenarioToJson(replay.scenario), standin::HasMember);
  } catch (const standin::Error& e) {
    Require(false, std::string("a replayed scenario, written out, is refused: ") + e.where() +
                       ": " + e.what());
  }
  return 0;
}
