// vokstandin run SCENARIO --plugin PROGRAM [--out RESULT] [--timeout SECONDS] [--svg PICTURE]
//                [--no-types] [--shared-socket] [--dispatch system|own] [--linger SECONDS]
//
// Loads the scenario, serves its host as "VOK.App", runs the plug-in
// against it, writes the result file and exits with the plug-in's exit
// code. A bad scenario, a result or picture that cannot be written (no
// such folder, one that takes no file, a folder in its place), or a
// plug-in that is no executable file: exit 2 and nothing served or
// written. A plug-in that does not end by itself (a signal, the time
// limit): exit 3, the result written with "exit_code": null and the reason.
// The time limit is --timeout, or else given by the level's size
// (DefaultTimeoutSeconds). With --svg, the level before and after the run
// is drawn as well (see render_command.cpp); a picture that cannot be
// written after all: exit 3. A run ended by SIGINT, SIGTERM or SIGHUP stops
// the plug-in, writes the result as above with the reason "the run was
// interrupted by signal ..." and exits with 128 + the signal's number, as a
// shell reports it.
//
// On POSIX the host is served at a socket of the run's own, which only the
// plug-in is told of (through its XDG_RUNTIME_DIR), so that no other
// process reaches it and runs at once do not meet; --shared-socket serves
// it at the user's shared socket instead, for a plug-in started by hand.
// A process that the plug-in started and left behind may hold its
// connection or its standard error open: they are waited for --linger
// seconds (5) after the plug-in has ended, then let go.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "standin/cli/command.h"
#include "standin/cli/render_command.h"
#include "standin/cli/result_file.h"
#include "standin/cli/scenario_file.h"
#include "standin/files/json_text.h"
#include "standin/files/result_json.h"
#include "standin/files/scenario_json.h"
#include "standin/model/trace.h"
#include "standin/server/plugin_program.h"
#include "standin/server/plugin_runner.h"
#include "standin/session.h"

namespace vokstandin {
namespace {

struct RunOptions {
  std::string scenario;
  std::string plugin;
  std::string out;
  std::optional<int> timeout_seconds;  // none: given by the level's size
  std::string svg;                     // the picture of the run, when asked for
  bool no_types = false;
  standin::HostDispatch dispatch = standin::kDefaultDispatch;
  bool shared_socket = false;
  double linger_seconds = std::chrono::duration<double>(standin::kDefaultLinger).count();
};

// The scenario's file name with ".result.json" in place of its extension,
// in the current directory.
std::string DefaultResultPath(const std::string& scenario) {
  return std::filesystem::path(scenario).filename().replace_extension().string() + ".result.json";
}

// The longest time a plug-in may be given: a day.
constexpr double kMostTimeoutSeconds = 24 * 3600;

// The time a plug-in is given without --timeout: 300 s, and a quarter of a
// millisecond for each host call that mirroring every object of the level
// takes (about four times the slowest call measured over the local socket
// on a loaded machine), so that a level of 100,000 objects has about an
// hour and only a plug-in that hangs is stopped.
int DefaultTimeoutSeconds(const standin::Level& level) {
  double calls = 0;
  for (const standin::Sector& sector : level.sectors) {
    calls += 20 + 2.0 * static_cast<double>(sector.vertices.size());
    for (const standin::Surface& surface : sector.surfaces) {
      calls += 13 + 8.0 * static_cast<double>(surface.vertices.size());
    }
  }
  for (const standin::Thing& thing : level.things) {
    calls += 20 + 2.0 * static_cast<double>(thing.values.size());
  }
  calls += 20.0 * static_cast<double>(level.lights.size());
  return static_cast<int>(std::min(300 + calls * 0.25e-3, kMostTimeoutSeconds));
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

int Run(const RunOptions& options) {
  standin::Scenario scenario = LoadScenarioFile(options.scenario);
  const std::string out = options.out.empty() ? DefaultResultPath(options.scenario) : options.out;
  if (SameFile(out, options.scenario)) {
    throw Error(Error::Kind::BadInput, "the result " + out + " would overwrite the scenario");
  }
  // Everything the run needs is there before anything is served: after the
  // run, a result that cannot be written is lost.
  CheckWritable(out, "the result");
  if (!options.svg.empty()) CheckWritable(options.svg, "the picture");
  const std::string plugin = standin::FindPluginProgram(options.plugin);
  if (options.shared_socket) {
    if (const std::string busy = standin::SharedSocketInUse(); !busy.empty()) {
      throw Error(Error::Kind::BadInput,
                  std::string("another server already serves ") + standin::kHostProgId + " at " +
                      busy +
                      "; to run two at once, leave out --shared-socket: each run is "
                      "then served at a socket of its own, which only its plug-in is "
                      "told of");
    }
  }
#ifndef _WIN32
  if (options.dispatch == standin::HostDispatch::System) {
    throw Error(Error::Kind::BadInput,
                "--dispatch system: the system's dispatch is COM's, on Windows only; here "
                "the host is served over the local socket through its own");
  }
#endif

  const int timeout_seconds =
      options.timeout_seconds.value_or(DefaultTimeoutSeconds(scenario.level));
  standin::Session session(std::move(scenario));
  session.DeclareTypes(!options.no_types);
  std::cerr << "vokstandin: serving " << standin::kHostProgId << " for " << options.plugin << '\n';
  const auto started = std::chrono::steady_clock::now();
  const standin::RunOutcome outcome = standin::RunPluginProgram(
      session.App(), plugin, std::chrono::seconds(timeout_seconds),
      options.shared_socket ? standin::Rendezvous::Shared : standin::Rendezvous::OfTheRun,
      options.dispatch,
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::duration<double>(options.linger_seconds)));

  if (outcome.exit_code) {
    std::cerr << "vokstandin: " << options.plugin << " exited with code " << *outcome.exit_code
              << '\n';
  } else {
    std::cerr << "vokstandin: " << options.plugin << ": " << outcome.failure << '\n';
    const bool overran =
        outcome.interrupted_by == 0 &&
        std::chrono::steady_clock::now() - started >= std::chrono::seconds(timeout_seconds);
    if (overran) {
      std::cerr << "vokstandin: the run was stopped at its time limit of " << timeout_seconds
                << " s" << (options.timeout_seconds ? "" : ", which the level's size gives")
                << "; --timeout SECONDS gives the plug-in longer\n";
    }
  }
  const std::string reason = outcome.exit_code ? std::string() : outcome.failure;
  WriteFileWhole(out, [&](std::ostream& file) {
    standin::WriteResultJson(file, session.before(), session.now(), session.trace(),
                             session.lookups(), outcome.messages, outcome.exit_code, reason,
                             session.declares_types());
  });
  std::cerr << "vokstandin: result written to " << out << '\n';
  if (!options.svg.empty()) {
    standin::render::RunRecord run;
    run.name = std::filesystem::path(options.scenario).filename().string();
    run.before = session.before();
    run.after = session.now();
    run.messages = outcome.messages;
    run.exit_code = outcome.exit_code;
    run.trace_size = session.trace().size();
    WriteRunPicture(run, options.svg);
  }
  if (outcome.interrupted_by != 0) return 128 + outcome.interrupted_by;
  if (!outcome.exit_code) return kExitRunFailed;
  return *outcome.exit_code;
}

}  // namespace

Command AddRunCommand(CLI::App& app) {
  auto options = std::make_shared<RunOptions>();
  CLI::App* run = app.add_subcommand(
      "run", "Serve a scenario's host as \"VOK.App\" to a plug-in and write the result");
  run->add_option("SCENARIO", options->scenario, "Scenario file (JSON)")->required();
  run->add_option("--plugin", options->plugin, "The plug-in program, started with no arguments")
      ->required();
  run->add_option("--out", options->out,
                  "Result file (default: the scenario's name with .result.json, here)");
  run->add_option("--timeout", options->timeout_seconds,
                  "Seconds the plug-in may run before it is stopped (default: 300, and 0.25 ms "
                  "for each host call that mirroring the level's objects takes)")
      ->check(CLI::Range(1, 24 * 3600));
  run->add_option("--svg", options->svg,
                  "Also draw the level before and after the run as an SVG picture");
  run->add_flag("--no-types", options->no_types,
                "Serve a host that declares no type for its objects, so that the plug-in "
                "shares member ids only among references to one object");
  run->add_flag("--shared-socket", options->shared_socket,
                "Serve at the user's shared socket, where a plug-in started by hand finds it too, "
                "instead of at a socket of the run's own that only the plug-in is told of");
  const std::map<std::string, standin::HostDispatch> dispatches = {
      {"system", standin::HostDispatch::System}, {"own", standin::HostDispatch::Own}};
  run->add_option("--dispatch", options->dispatch,
                  "Which IDispatch serves the host through COM: the system's, from the type "
                  "library (the default on Windows), or the stand-in's own (the only one over "
                  "the local socket, and its default)")
      ->transform(CLI::CheckedTransformer(dispatches, CLI::ignore_case))
      ->default_str(standin::kDefaultDispatch == standin::HostDispatch::System ? "system" : "own");
  run->add_option("--linger", options->linger_seconds,
                  "Seconds a connection or the standard error of the plug-in, held open by a "
                  "process it started, is still waited for once it has ended")
      ->check(CLI::Range(0.0, 3600.0))
      ->capture_default_str();
  run->footer(
      "--plugin takes a path, or a bare name: the program of that name in the current folder,\n"
      "else on PATH.\n\n" +
      std::string(kExitCodesHelp));
  return {run, [options] { return Run(*options); }};
}

}  // namespace vokstandin
