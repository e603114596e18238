// level_bench: generated levels for the benchmark script.
//
//   level_bench write N [-V V] [-S S] [-P P] [--sectors-only] --out FILE
//       writes the level as a scenario file, for runs through vokstandin;
//   level_bench replay N [...] --out FILE
//       runs the plug-in on it once and saves the floor of that run, the
//       replay of its host calls (benchmarks/replay.h);
//   level_bench run N [...] [--floor FILE | --beside-floor FILE] [--runs K]
//       runs the plug-in on it (or, with --floor, the saved replay) K times
//       in this process, each on a fresh session, and prints a line for each
//       run: host_calls lookups seconds peak_kib
//       (peak_kib: the most memory this process has held, level included).
//       The first run is the cold one, the first in the process; the others
//       are warm. --beside-floor loads the saved replay as --floor does but
//       runs the plug-in, so that its runs start from the very memory the
//       floor's start from. Under callgrind (--collect-atstart=no) only the
//       runs are counted, and each run's count is dumped apart.
#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "benchmarks/level_builder.h"
#include "benchmarks/replay.h"
#include "harness/in_process_host.h"
#include "plugin/vok_plugins.h"
#include "standin/files/json_text.h"
#include "standin/files/scenario_json.h"
#include "standin/model/trace.h"
#include "standin/session.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The most memory this program has held (VmHWM: of this very program, unlike
// getrusage's figure, which carries that of the process it was started from).
long PeakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

int Write(const bench::LevelShape& shape, const std::string& out) {
  std::ofstream file(out, std::ios::binary);
  file << standin::JsonText(standin::ScenarioToJson(bench::BuildLevel(shape)));
  if (!file.flush()) {
    std::cerr << "level_bench: cannot write " << out << '\n';
    return 1;
  }
  return 0;
}

int SaveReplay(const bench::LevelShape& shape, const std::string& out) {
  const standin::Scenario scenario = bench::BuildLevel(shape);
  standin::Session session(scenario);
  {
    harness::InProcessHost host;
    host.Serve(session);
    RunPlugin();
  }
  std::ofstream file(out, std::ios::binary);
  bench::Replay(scenario, session.trace()).Save(file);
  if (!file.flush()) {
    std::cerr << "level_bench: cannot write " << out << '\n';
    return 1;
  }
  return 0;
}

// One run on a fresh session: the plug-in, or the replay where there is
// one. Only the run is timed (and counted under callgrind).
void RunOnce(standin::Scenario scenario, const bench::Replay* replay) {
  standin::Session session(std::move(scenario));
  harness::InProcessHost host;
  host.Serve(session);
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  const Clock::time_point start = Clock::now();
  if (replay != nullptr) {
    replay->Run(session);
  } else {
    RunPlugin();
    host.Withdraw();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS;
  std::cout << session.trace().size() << ' ' << session.lookups() << ' ' << seconds << ' '
            << PeakKib() << std::endl;
}

int Run(const bench::LevelShape& shape, const std::string& floor, bool run_floor, int runs) {
  standin::Scenario scenario = bench::BuildLevel(shape);
  std::unique_ptr<bench::Replay> replay;
  if (!floor.empty()) {
    std::ifstream file(floor, std::ios::binary);
    if (!file) {
      std::cerr << "level_bench: cannot read " << floor << '\n';
      return 1;
    }
    replay = std::make_unique<bench::Replay>(file);
  }
  // The last run takes the level itself, so that a single run's peak holds
  // the level once.
  for (int i = 0; i < runs; ++i) {
    RunOnce(i + 1 < runs ? scenario : std::move(scenario), run_floor ? replay.get() : nullptr);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Generated levels for the benchmarks");
  app.require_subcommand(1);
  bench::LevelShape shape;
  std::string out, floor, beside_floor;
  int runs = 1;
  auto shape_options = [&](CLI::App* command) {
    command->add_option("N", shape.objects, "Objects: one third each sectors, things, lights")
        ->required();
    command->add_option("-V", shape.vertices, "Vertices per sector")->capture_default_str();
    command->add_option("-S", shape.surfaces, "Surfaces per sector")->capture_default_str();
    command->add_option("-P", shape.corners, "Vertex references per surface")
        ->capture_default_str();
    command->add_flag("--sectors-only", shape.sectors_only, "N sectors, no things or lights");
  };
  CLI::App* write = app.add_subcommand("write", "Write the level as a scenario file");
  shape_options(write);
  write->add_option("--out", out, "Scenario file")->required();
  CLI::App* replay = app.add_subcommand("replay", "Save the floor of a plug-in run on the level");
  shape_options(replay);
  replay->add_option("--out", out, "Replay file")->required();
  CLI::App* run = app.add_subcommand("run", "Run the plug-in (or a saved floor) in this process");
  shape_options(run);
  CLI::Option* floor_option =
      run->add_option("--floor", floor, "Run this saved replay instead of the plug-in");
  run->add_option("--beside-floor", beside_floor,
                  "Load this saved replay as --floor does, but run the plug-in")
      ->excludes(floor_option);
  run->add_option("--runs", runs, "Runs, each on a fresh session; the first is cold")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  // A bad command line is refused with exit code 2, as vokstandin's is.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (shape.objects == 0 || shape.vertices < 3 || shape.surfaces == 0 || shape.corners < 3) {
    std::cerr << "level_bench: N and S must be positive, V and P at least 3\n";
    return 2;
  }
  try {
    if (write->parsed()) return Write(shape, out);
    if (replay->parsed()) return SaveReplay(shape, out);
    if (!beside_floor.empty()) return Run(shape, beside_floor, false, runs);
    return Run(shape, floor, true, runs);
  } catch (const std::exception& e) {
    std::cerr << "level_bench: " << e.what() << '\n';
    return 1;
  }
}
