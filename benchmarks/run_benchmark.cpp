// Whole runs of the plug-in on generated levels, each measured side by side
// with what it is compared with, in the same iteration:
// - in process: the run against the floor, the same host calls replayed
//   straight into the stand-in host (plugin_over_floor);
// - over the local socket: the run with member ids kept per object (and
//   per declared type, where the host declares types) against naive late
//   binding, a look-up before every call (naive_over_kept).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "benchmarks/level_builder.h"
#include "benchmarks/replay.h"
#include "harness/in_process_host.h"
#include "harness/runtime_dir.h"
#include "harness/served_host.h"
#include "host/auto_object.h"
#include "platform/fpu.h"
#include "platform/message_box.h"
#include "plugin/vok_plugins.h"
#include "standin/model/trace.h"
#include "standin/session.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Quiet() {
  platform::SetUpFloatingPoint();
  platform::SetMessageBoxSink([](std::string_view, std::string_view, std::uint32_t) {});
}

// RunPlugin against a session in this process; its time in seconds.
double RunInProcess(standin::Session& session) {
  harness::InProcessHost host;
  host.Serve(session);
  const Clock::time_point start = Clock::now();
  RunPlugin();
  host.Withdraw();
  return Since(start);
}

void BM_InProcessAgainstFloor(benchmark::State& state) {
  Quiet();
  const standin::Scenario scenario =
      bench::BuildLevel({.objects = static_cast<std::size_t>(state.range(0))});
  std::size_t calls = 0, lookups = 0;
  std::unique_ptr<bench::Replay> replay;
  {
    standin::Session session(scenario);
    RunInProcess(session);
    replay = std::make_unique<bench::Replay>(scenario, session.trace());
  }
  double plugin = 0, floor = 0;
  for (auto _ : state) {
    {
      standin::Session session(scenario);
      const double seconds = RunInProcess(session);
      plugin += seconds;
      calls = session.trace().size();
      lookups = static_cast<std::size_t>(session.lookups());
      state.SetIterationTime(seconds);
    }
    {
      standin::Session session(scenario);
      const Clock::time_point start = Clock::now();
      replay->Run(session);
      floor += Since(start);
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["host_calls"] = static_cast<double>(calls);
  state.counters["lookups"] = static_cast<double>(lookups);
  state.counters["plugin_ms"] = 1e3 * plugin / runs;
  state.counters["floor_ms"] = 1e3 * floor / runs;
  state.counters["plugin_over_floor"] = plugin / floor;
}
BENCHMARK(BM_InProcessAgainstFloor)
    ->ArgName("N")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

struct SocketRun {
  double seconds = 0;
  std::size_t calls = 0, lookups = 0, round_trips = 0;
};

// RunPlugin in this process against a session served on a socket by a
// thread of this process.
SocketRun RunOverSocket(const standin::Scenario& scenario, bool declare_types, bool naive) {
  standin::Session session(scenario);
  session.DeclareTypes(declare_types);
  harness::ServedHost served(session.App());
  host::SetNaiveLateBinding(naive);
  const Clock::time_point start = Clock::now();
  RunPlugin();
  HostApp.reset();
  const double seconds = Since(start);
  host::SetNaiveLateBinding(false);
  return {seconds, session.trace().size(), static_cast<std::size_t>(session.lookups()),
          served.server().replies_sent()};
}

void BM_SocketAgainstNaive(benchmark::State& state) {
  Quiet();
  harness::TempRuntimeDir runtime;
  const bool types = state.range(1) != 0;
  const standin::Scenario scenario = bench::BuildLevel(
      {.objects = static_cast<std::size_t>(state.range(0)), .sectors_only = true});
  SocketRun kept, naive;
  double kept_seconds = 0, naive_seconds = 0;
  for (auto _ : state) {
    kept = RunOverSocket(scenario, types, false);
    naive = RunOverSocket(scenario, types, true);
    kept_seconds += kept.seconds;
    naive_seconds += naive.seconds;
    state.SetIterationTime(kept.seconds);
  }
  const double runs = static_cast<double>(state.iterations());
  const double sectors = static_cast<double>(scenario.level.sectors.size());
  const double calls = static_cast<double>(kept.calls);
  state.counters["host_calls"] = calls;
  state.counters["lookups"] = static_cast<double>(kept.lookups);
  state.counters["round_trips"] = static_cast<double>(kept.round_trips);
  state.counters["trips_per_call"] = static_cast<double>(kept.round_trips) / calls;
  state.counters["naive_trips_per_call"] = static_cast<double>(naive.round_trips) / calls;
  state.counters["us_per_sector"] = 1e6 * kept_seconds / runs / sectors;
  state.counters["naive_us_per_sector"] = 1e6 * naive_seconds / runs / sectors;
  state.counters["naive_over_kept"] = naive_seconds / kept_seconds;
}
BENCHMARK(BM_SocketAgainstNaive)
    ->ArgNames({"N", "types"})
    ->ArgsProduct({{100, 500}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
