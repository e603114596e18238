// What a host call costs over the local socket, beside the same call in
// process and the codec alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "host/auto_object.h"
#include "host/backend.h"
#include "host/posix/wire.h"
#include "tests/transport/fake_host.h"
#include "tests/transport/runtime_dir.h"
#include "tests/transport/served_host.h"

namespace transport_test {
namespace {

using host::AutoObject;
using host::ByRef;
using host::Variant;

std::shared_ptr<FakeObject> Host() { return MakeTestHost(std::make_shared<std::atomic<int>>(0)); }

void BM_CallInProcess(benchmark::State& state) {
  AutoObject app(Host());
  for (auto _ : state) benchmark::DoNotOptimize(app.call("Echo", 42));
}
BENCHMARK(BM_CallInProcess);

void BM_CallOverSocket(benchmark::State& state) {
  TempRuntimeDir runtime;
  ServedHost served(Host());
  AutoObject app(host::backend::CreateLocalServerObject(kProgId));
  for (auto _ : state) benchmark::DoNotOptimize(app.call("Echo", 42));
}
BENCHMARK(BM_CallOverSocket);

void BM_TwoByReferenceIntsOverSocket(benchmark::State& state) {
  TempRuntimeDir runtime;
  ServedHost served(Host());
  AutoObject app(host::backend::CreateLocalServerObject(kProgId));
  std::int32_t a = 1, b = 2;
  for (auto _ : state) app.call("Swap", ByRef(a), ByRef(b));
}
BENCHMARK(BM_TwoByReferenceIntsOverSocket);

// An object made, called once and released: the pattern of a temporary
// Level reference in the plug-in's call lines.
void BM_TemporaryObjectOverSocket(benchmark::State& state) {
  TempRuntimeDir runtime;
  ServedHost served(Host());
  AutoObject app(host::backend::CreateLocalServerObject(kProgId));
  for (auto _ : state) benchmark::DoNotOptimize(app.call("Child", 3).read("Index"));
}
BENCHMARK(BM_TemporaryObjectOverSocket);

void BM_ConnectOverSocket(benchmark::State& state) {
  TempRuntimeDir runtime;
  ServedHost served(Host());
  for (auto _ : state) {
    AutoObject app(host::backend::CreateLocalServerObject(kProgId));
    benchmark::DoNotOptimize(app.read("Version"));
  }
}
BENCHMARK(BM_ConnectOverSocket);

void BM_TextOverSocket(benchmark::State& state) {
  TempRuntimeDir runtime;
  ServedHost served(Host());
  AutoObject app(host::backend::CreateLocalServerObject(kProgId));
  const Variant text(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
  for (auto _ : state) benchmark::DoNotOptimize(app.call("Echo", text));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_TextOverSocket)->Arg(1 << 10)->Arg(1 << 20);

struct NoObjects : host::wire::ObjectMap {
  host::wire::Handle ToHandle(const host::ObjectRef&) override { return 1; }
  host::ObjectRef FromHandle(host::wire::Handle) override { return nullptr; }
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

}  // namespace
}  // namespace transport_test

BENCHMARK_MAIN();
