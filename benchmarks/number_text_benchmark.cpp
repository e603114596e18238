// Number <-> text under the user's separator, as a thing's frame values use
// them, and the conversions of host values.
#include <benchmark/benchmark.h>

#include <string>

#include "host/convert.h"
#include "platform/number_text.h"

namespace {

// Takes six numbers in turn, so the time reported is an average over short, negative, repeating,
// small and large values.
void BM_DoubleToText(benchmark::State& state) {
  const double numbers[] = {2.5, -1.0, 1.0 / 3.0, 0.000099, 123456.789012345, 1e15};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::DoubleToText(numbers[i++ % std::size(numbers)]));
  }
}
BENCHMARK(BM_DoubleToText);

// The texts use a point, so the separator must be a point while this runs. They include
// surrounding spaces and an exponent.
void BM_TextToDouble(benchmark::State& state) {
  const std::string texts[] = {"2.5", " -1 ", "0.333333333333333", "9.9E-5", "123456.789012345"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::TextToDouble(texts[i++ % std::size(texts)]));
  }
}
BENCHMARK(BM_TextToDouble);

void BM_TextToDoubleUnderComma(benchmark::State& state) {
  platform::SetDecimalSeparator(',');
  const std::string text = "-123456,789012345";
  for (auto _ : state) benchmark::DoNotOptimize(platform::TextToDouble(text));
  // The setting outlives this function, so it goes back to a point for whatever runs next.
  platform::SetDecimalSeparator('.');
}
BENCHMARK(BM_TextToDoubleUnderComma);

// An integer, a fraction, a currency value and a text take turns, so the figure blends four
// conversions.
void BM_ToInt(benchmark::State& state) {
  const host::Variant values[] = {host::Variant(42), host::Variant(2.5),
                                  host::Variant::Currency(25000), host::Variant("17")};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(host::ToInt(values[i++ % std::size(values)]));
}
BENCHMARK(BM_ToInt);

// The value is built before the loop, so only the comparison is timed.
void BM_CompareWithFixed(benchmark::State& state) {
  const host::Variant version(0.85);
  for (auto _ : state) benchmark::DoNotOptimize(host::CompareWithFixed(version, 8500));
}
BENCHMARK(BM_CompareWithFixed);

}  // namespace
