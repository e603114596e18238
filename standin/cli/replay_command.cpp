// vokstandin replay RUN --out SCENARIO
//
// Turns a recording (vokrecord's) or a result file into the scenario that
// reproduces its run: running the plug-in against SCENARIO gives the same
// calls, answers, messages, exit code and changes to the level. Says on
// standard error what the run did not tell and how the scenario fills it
// in. Exit 0 when the scenario answers every call as recorded; 1 when it
// answers only the first ones (it is written all the same, and the call
// where it parts is named); 2 for a bad file, with its place.
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "standin/cli/command.h"
#include "standin/cli/result_file.h"
#include "standin/cli/scenario_file.h"
#include "standin/files/json_text.h"
#include "standin/files/recording.h"
#include "standin/files/scenario_json.h"
#include "standin/objects/object_model.h"
#include "standin/replay/replay.h"

namespace vokstandin {
namespace {

struct ReplayOptions {
  std::string run;
  std::string out;
};

int Replay(const ReplayOptions& options) {
  standin::RecordedRun run;
  try {
    run = standin::LoadRecordedRun(options.run, standin::HasMember);
  } catch (const standin::Error& e) {
    throw Error(Error::Kind::BadInput, ScenarioErrorText(options.run, e));
  }
  if (std::error_code error; std::filesystem::equivalent(options.out, options.run, error)) {
    throw Error(Error::Kind::BadInput, "the scenario " + options.out + " would overwrite the run");
  }
  if (std::error_code error; std::filesystem::is_directory(options.out, error)) {
    throw Error(Error::Kind::BadInput,
                "cannot write the scenario '" + options.out +
                    "': " + std::make_error_code(std::errc::is_a_directory).message());
  }
  std::cerr << "vokstandin: replaying the " << run.calls.size() << " calls of " << options.run;
  if (run.from_recording) {
    std::cerr << " (a recording of " << run.head.prog_id << " " << run.head.class_id << " by "
              << run.head.recorder << ")";
  } else {
    std::cerr << " (a result file)";
  }
  std::cerr << '\n';

  const standin::Replay replay = standin::ReplayRun(run);
  std::cerr << "vokstandin: what the run does not tell, and how the scenario fills it in:\n";
  for (const std::string& note : replay.notes) std::cerr << "  - " << note << '\n';

  nlohmann::ordered_json scenario;
  scenario["comment"] = "Replayed from " + std::filesystem::path(options.run).filename().string() +
                        ": " + std::to_string(replay.reproduced) + " of " +
                        std::to_string(replay.calls) + " calls answered as recorded.";
  const nlohmann::ordered_json parts = standin::ScenarioToJson(replay.scenario);
  for (const char* key : {"host", "level", "answers", "faults"}) scenario[key] = parts.at(key);
  WriteFileWhole(options.out, standin::JsonText(scenario));
  if (!replay.divergence.empty()) {
    std::cerr << "vokstandin: " << options.out << " written; it answers the first "
              << replay.reproduced << " of " << replay.calls
              << " calls as recorded, and no scenario can answer the next so: " << replay.divergence
              << '\n';
    return 1;
  }
  std::cerr << "vokstandin: " << options.out << " written; it answers all " << replay.calls
            << " calls as recorded\n";
  return 0;
}

}  // namespace

Command AddReplayCommand(CLI::App& app) {
  auto options = std::make_shared<ReplayOptions>();
  CLI::App* replay = app.add_subcommand(
      "replay", "Turn a recording or a result file into the scenario that reproduces its run");
  replay->add_option("RUN", options->run, "A recording (vokrecord) or a result file")->required();
  replay->add_option("--out", options->out, "The scenario file to write")->required();
  return {replay, [options] { return Replay(*options); }};
}

}  // namespace vokstandin
