// What the recorder adds to each call, beside the call itself: the line of
// the recording made from the call, and the line appended to the file. The
// proxy adds no round trip to the editor (windows_record_test counts them);
// this is its time per call. Typical calls of a run: a property read, and
// GetVertex with its four by-reference arguments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "standin/files/recording.h"

namespace {

using host::Variant;
using standin::RecordedCall;
using standin::TracedValue;

RecordedCall PropertyRead() {
  RecordedCall call;
  call.object = "Sector[12]";
  call.member = "Ambient";
  call.form = host::CallForm::Read;
  call.result = {Variant(0.25), ""};
  return call;
}

RecordedCall GetVertex() {
  RecordedCall call;
  call.object = "Sector[12]";
  call.member = "GetVertex";
  call.form = host::CallForm::Call;
  call.result_asked = false;
  call.passing.assign(4, host::Passing::ByRef);
  call.in = {{Variant(7), ""}, {Variant(0.0), ""}, {Variant(0.0), ""}, {Variant(0.0), ""}};
  call.out = {{Variant(7), ""}, {Variant(16.5), ""}, {Variant(2.0), ""}, {Variant(-3.25), ""}};
  return call;
}

void BM_LineOfAPropertyRead(benchmark::State& state) {
  const RecordedCall call = PropertyRead();
  for (auto _ : state) benchmark::DoNotOptimize(standin::RecordedCallLine(call));
}
BENCHMARK(BM_LineOfAPropertyRead);

void BM_LineOfGetVertex(benchmark::State& state) {
  const RecordedCall call = GetVertex();
  for (auto _ : state) benchmark::DoNotOptimize(standin::RecordedCallLine(call));
}
BENCHMARK(BM_LineOfGetVertex);

// The line made and appended to a file, unbuffered, as the recorder writes
// it (a crash of the process then loses nothing written).
void BM_GetVertexRecorded(benchmark::State& state) {
  const RecordedCall call = GetVertex();
  std::FILE* file = std::tmpfile();
  std::setvbuf(file, nullptr, _IONBF, 0);
  for (auto _ : state) {
    const std::string line = standin::RecordedCallLine(call);
    std::fwrite(line.data(), 1, line.size(), file);
  }
  std::fclose(file);
}
BENCHMARK(BM_GetVertexRecorded);

}  // namespace

BENCHMARK_MAIN();
