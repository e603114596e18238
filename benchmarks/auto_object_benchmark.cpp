// The cost that AutoObject adds to a host call: the member-id cache, the
// packing of arguments and the reading back of by-reference cells, against
// an object in this process that does next to nothing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "harness/fake_object.h"
#include "host/auto_object.h"
#include "host/dispatch.h"

namespace {

// A host object whose members answer at once, touching what they are given.
host::ObjectRef Echo() {
  auto echo = std::make_shared<harness::FakeObject>();
  for (const char* name : {"MapMode", "GetXYZ", "GetValue"}) {
    echo->Add(name, [](host::CallForm, std::span<host::Arg> args) {
      for (host::Arg& arg : args) {
        if (arg.passing != host::Passing::ByValue) benchmark::DoNotOptimize(arg.value);
      }
      return host::Variant(static_cast<std::int32_t>(args.size()));
    });
  }
  return echo;
}

void BM_ReadWithCachedId(benchmark::State& state) {
  host::AutoObject object{Echo()};
  for (auto _ : state) benchmark::DoNotOptimize(object.read("MapMode"));
}
BENCHMARK(BM_ReadWithCachedId);

void BM_ReadOnAFreshReference(benchmark::State& state) {
  const host::ObjectRef echo = Echo();
  for (auto _ : state) {
    host::AutoObject object{echo};
    benchmark::DoNotOptimize(object.read("MapMode"));
  }
}
BENCHMARK(BM_ReadOnAFreshReference);

void BM_CallWithThreeDoublesByReference(benchmark::State& state) {
  host::AutoObject object{Echo()};
  double x = 1.0, y = 2.0, z = 3.0;
  for (auto _ : state) {
    object.call("GetXYZ", host::ByRef(x), host::ByRef(y), host::ByRef(z));
  }
}
BENCHMARK(BM_CallWithThreeDoublesByReference);

void BM_CallWithTextsByReference(benchmark::State& state) {
  host::AutoObject object{Echo()};
  std::string name = "Frame";
  std::string text = "(2.5/-1/0.125:0/90/0)";
  for (auto _ : state) object.call("GetValue", 0, host::ByRef(name), host::ByRef(text));
}
BENCHMARK(BM_CallWithTextsByReference);

}  // namespace
