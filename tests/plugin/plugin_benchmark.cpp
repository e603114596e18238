// What a run costs in process, without any transport: the reflection of
// one point, and a whole run of the sample level against the stand-in host.
#include <benchmark/benchmark.h>

#include <string>

#include "harness/in_process_host.h"
#include "host/auto_object.h"
#include "platform/fpu.h"
#include "plugin/vok_plugins.h"
#include "standin/files/scenario_json.h"
#include "standin/model/trace.h"
#include "standin/session.h"

namespace {

void BM_ReflectPoint(benchmark::State& state) {
  platform::SetUpFloatingPoint();
  MirrorPlane = {{0.5, 1, -2}, {0.48, 0.6, 0.64}};
  double x = 1, y = 2, z = 3;
  for (auto _ : state) {
    ReflectPoint(x, y, z);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    benchmark::DoNotOptimize(z);
  }
}
BENCHMARK(BM_ReflectPoint);

// A whole run: the scenario loaded into a fresh session, then RunPlugin.
void BM_RunSampleLevel(benchmark::State& state) {
  const standin::Scenario scenario =
      standin::LoadScenario(std::string(TWINFOLD_SOURCE_DIR) + "/examples/sample_level.json");
  harness::InProcessHost host;
  std::size_t calls = 0;
  for (auto _ : state) {
    standin::Session session(scenario);
    host.Serve(session);
    RunPlugin();
    host.Withdraw();
    host.messages.clear();
    calls = session.trace().size();
  }
  state.counters["host_calls"] = static_cast<double>(calls);
  state.counters["calls_per_second"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RunSampleLevel)->Unit(benchmark::kMicrosecond);

}  // namespace
