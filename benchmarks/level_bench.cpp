// level_bench: generated levels for the benchmark script.
//
//   level_bench write N [-V V] [-S S] [-P P] [--sectors-only] --out FILE
//       writes the level as a scenario file, for runs through vokstandin;
//   level_bench run N [-V V] [-S S] [-P P] [--sectors-only]
//       runs the plug-in on it in this process and prints one line:
//       host_calls lookups seconds peak_kib
//       (peak_kib: the most memory this process has held, level included).
#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "benchmarks/level_builder.h"
#include "plugin/vok_plugins.h"
#include "standin/files/json_text.h"
#include "standin/files/scenario_json.h"
#include "standin/session.h"
#include "harness/in_process_host.h"

namespace {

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

int Run(const bench::LevelShape& shape) {
  standin::Session session(bench::BuildLevel(shape));
  harness::InProcessHost host;
  host.Serve(session);
  const auto start = std::chrono::steady_clock::now();
  RunPlugin();
  host.Withdraw();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << session.trace().size() << ' ' << session.lookups() << ' ' << seconds << ' '
            << PeakKib() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Generated levels for the benchmarks");
  app.require_subcommand(1);
  bench::LevelShape shape;
  std::string out;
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
  CLI::App* run = app.add_subcommand("run", "Run the plug-in on the level in this process");
  shape_options(run);
  CLI11_PARSE(app, argc, argv);
  if (shape.objects == 0 || shape.vertices < 3 || shape.surfaces == 0 || shape.corners < 3) {
    std::cerr << "level_bench: N and S must be positive, V and P at least 3\n";
    return 2;
  }
  return write->parsed() ? Write(shape, out) : Run(shape);
}
