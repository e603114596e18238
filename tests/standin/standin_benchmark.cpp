// What the stand-in host costs per call and per file: plug-in tests make
// thousands of in-process calls, and every run reads a scenario and writes
// a result.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/auto_object.h"
#include "standin/files/json_text.h"
#include "standin/files/result_json.h"
#include "standin/files/scenario_json.h"
#include "standin/session.h"

namespace {

using host::AutoObject;
using host::ByRef;

std::string ExampleText() {
  std::ifstream file(std::string(TWINFOLD_SOURCE_DIR) + "/examples/minimal.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

standin::Scenario Example() { return standin::ParseScenario(nlohmann::json::parse(ExampleText())); }

// One call with three by-reference outputs, its id already looked up.
void BM_SectorGetVertex(benchmark::State& state) {
  standin::Session session(Example());
  AutoObject app(session.App());
  std::int32_t index = 0;
  AutoObject sector = app.read("Level").call("GetSector", ByRef(index));
  double x, y, z;
  for (auto _ : state) {
    sector.call("GetVertex", 3, ByRef(x), ByRef(y), ByRef(z));
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SectorGetVertex);

// A fresh Level object and a lookup per call, as the plug-in's
// HostApp.read("Level").call("GetSector", ...) lines make them.
void BM_LevelGetSectorLine(benchmark::State& state) {
  standin::Session session(Example());
  AutoObject app(session.App());
  std::int32_t index = 1;
  for (auto _ : state) {
    AutoObject sector = app.read("Level").call("GetSector", ByRef(index));
    benchmark::DoNotOptimize(sector.ref());
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LevelGetSectorLine);

void BM_ParseExampleScenario(benchmark::State& state) {
  const std::string text = ExampleText();
  for (auto _ : state)
    benchmark::DoNotOptimize(standin::ParseScenario(nlohmann::json::parse(text)));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseExampleScenario);

// The result file of a session whose trace holds `calls` invocations.
void BM_ResultText(benchmark::State& state) {
  standin::Session session(Example());
  AutoObject app(session.App());
  std::int32_t sector = 0, surface = 0;
  for (std::int64_t i = 0; i < state.range(0); ++i)
    app.call("GetCurSF", ByRef(sector), ByRef(surface));
  for (auto _ : state) {
    std::ostringstream text;
    standin::WriteResultJson(text, session.before(), session.now(), session.trace(),
                             session.lookups(), {}, 0);
    benchmark::DoNotOptimize(text.str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResultText)->Arg(100)->Arg(10000);

}  // namespace
