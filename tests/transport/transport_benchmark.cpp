// What a host call costs over the local socket, beside the same call in
// process and the codec alone; and what a whole run of a plug-in program
// costs, with how soon the host notices that the program has ended.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "harness/runtime_dir.h"
#include "harness/served_host.h"
#include "host/auto_object.h"
#include "host/backend.h"
#include "host/wire/wire.h"
#include "platform/message_box.h"
#include "standin/files/scenario_json.h"
#include "standin/model/trace.h"
#include "standin/server/plugin_runner.h"
#include "standin/session.h"
#include "tests/transport/fake_host.h"

namespace transport_test {

using harness::kProgId;
using harness::ServedHost;

namespace {

using host::AutoObject;
using host::ByRef;
using host::Variant;

// The test host served over the local socket, in a runtime directory of
// its own, and the application object connected to it.
struct SocketHost {
  harness::TempRuntimeDir runtime;
  ServedHost served{MakeTestHost()};
  AutoObject app{host::backend::CreateLocalServerObject(kProgId)};
};

void BM_CallInProcess(benchmark::State& state) {
  AutoObject app(MakeTestHost());
  for (auto _ : state) benchmark::DoNotOptimize(app.call("Echo", 42));
}
BENCHMARK(BM_CallInProcess);

void BM_CallOverSocket(benchmark::State& state) {
  SocketHost socket;
  AutoObject& app = socket.app;
  for (auto _ : state) benchmark::DoNotOptimize(app.call("Echo", 42));
}
BENCHMARK(BM_CallOverSocket);

void BM_TwoByReferenceIntsOverSocket(benchmark::State& state) {
  SocketHost socket;
  AutoObject& app = socket.app;
  std::int32_t a = 1, b = 2;
  for (auto _ : state) app.call("Swap", ByRef(a), ByRef(b));
}
BENCHMARK(BM_TwoByReferenceIntsOverSocket);

// An object made, called once and released: the pattern of a temporary
// Level reference in the plug-in's call lines.
void BM_TemporaryObjectOverSocket(benchmark::State& state) {
  SocketHost socket;
  AutoObject& app = socket.app;
  for (auto _ : state) benchmark::DoNotOptimize(app.call("Child", 3).read("Index"));
}
BENCHMARK(BM_TemporaryObjectOverSocket);

void BM_ConnectOverSocket(benchmark::State& state) {
  harness::TempRuntimeDir runtime;
  ServedHost served(MakeTestHost());
  for (auto _ : state) {
    AutoObject app(host::backend::CreateLocalServerObject(kProgId));
    benchmark::DoNotOptimize(app.read("Version"));
  }
}
BENCHMARK(BM_ConnectOverSocket);

void BM_TextOverSocket(benchmark::State& state) {
  SocketHost socket;
  AutoObject& app = socket.app;
  const Variant text(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
  for (auto _ : state) benchmark::DoNotOptimize(app.call("Echo", text));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_TextOverSocket)->Arg(1 << 10)->Arg(1 << 20);

struct NoObjects : host::wire::ObjectMap {
  host::wire::Handle ToHandle(const host::ObjectRef&) override { return 1; }
  host::ObjectRef FromHandle(host::wire::Handle, std::string_view) override { return nullptr; }
};

void BM_EncodeAndDecodeACall(benchmark::State& state) {
  NoObjects none;
  const host::wire::InvokeRequest request{
      1,
      105,
      host::CallForm::Call,
      {{Variant(3), host::Passing::ByRef}, {Variant(1.5), host::Passing::ByRef}, {Variant("x")}}};
  for (auto _ : state) {
    const std::string frame = host::wire::EncodeRequest(request, none);
    benchmark::DoNotOptimize(
        host::wire::DecodeRequest(std::string_view(frame).substr(host::wire::kPrefixSize), none));
  }
}
BENCHMARK(BM_EncodeAndDecodeACall);

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// From the last moment of a plug-in (it writes the clock just before it
// exits) to the return of RunPlugin: the time the host takes to learn that
// the program has ended and to stop serving it, the program's own exit
// included. The plug-in lives on for the argument's milliseconds after its
// last call, as a real one does while it finishes its work.
void BM_PluginEndNoticed(benchmark::State& state) {
  harness::TempRuntimeDir runtime;
  const std::string stamp = runtime.path() + "/stamp";
  ::setenv("ENDING_CLIENT_STAMP", stamp.c_str(), 1);
  ::setenv("ENDING_CLIENT_WAIT_MS", std::to_string(state.range(0)).c_str(), 1);
  std::vector<double> noticed_us;
  for (auto _ : state) {
    const standin::RunOutcome outcome =
        standin::RunPluginProgram(MakeTestHost(), ENDING_CLIENT_PATH, std::chrono::seconds(60));
    const std::int64_t returned = MonotonicNanoseconds();
    std::int64_t ended = 0;
    std::ifstream(stamp) >> ended;
    if (outcome.exit_code != 0 || ended == 0) {
      state.SkipWithError("the plug-in did not end as it should");
      break;
    }
    noticed_us.push_back(static_cast<double>(returned - ended) / 1000.0);
  }
  ::unsetenv("ENDING_CLIENT_STAMP");
  ::unsetenv("ENDING_CLIENT_WAIT_MS");
  state.counters["noticed_after_exit_us"] = Median(noticed_us);
}
BENCHMARK(BM_PluginEndNoticed)
    ->Arg(0)
    ->Arg(30)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Twinfold mirroring the sample level in a served session, started and
// waited for as `vokstandin run` does.
void BM_RunSampleLevelOverSocket(benchmark::State& state) {
  harness::TempRuntimeDir runtime;
  const standin::Scenario scenario =
      standin::LoadScenario(std::string(TWINFOLD_SOURCE_DIR) + "/examples/sample_level.json");
  std::size_t calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    standin::Session session(scenario);
    state.ResumeTiming();
    const standin::RunOutcome outcome =
        standin::RunPluginProgram(session.App(), TWINFOLD_PATH, std::chrono::seconds(60));
    if (outcome.exit_code != 0 || outcome.messages.size() != 1) {
      state.SkipWithError("Twinfold did not finish as it should");
      break;
    }
    calls = session.trace().size();
  }
  state.counters["host_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_RunSampleLevelOverSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace transport_test

BENCHMARK_MAIN();
