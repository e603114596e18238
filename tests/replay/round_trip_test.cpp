// The round trip: a run, its result replayed into a scenario, and that
// scenario run again must give the same trace, messages, exit code and
// changes to the level and editor. Over the examples, a mixed level, a
// sample of the fault sweep and odd answers, in this process.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "standin/files/recording.h"
#include "standin/files/scenario_json.h"
#include "standin/replay/replay.h"
#include "tests/faults/sweep.h"
#include "tests/render/in_process_run.h"
#include "tests/replay/replay_support.h"
#include "tests/support/case_name.h"
#include "tests/support/files.h"

namespace replay_test {
namespace {

using host::Variant;
using nlohmann::json;
using standin::Answer;
using standin::Fault;
using standin::Scenario;

// Runs the scenario, replays its result and runs the replayed scenario; the
// problems of the second run against the first.
std::vector<std::string> RoundTrip(const Scenario& scenario) {
  const json first = render_test::RunInProcess(scenario);
  harness::TempDir dir("replay");
  std::ofstream(dir / "result.json") << first.dump(2);
  const standin::Replay replay =
      standin::ReplayRun(standin::LoadRecordedRun((dir / "result.json").string()));
  std::vector<std::string> problems;
  if (!replay.divergence.empty()) problems.push_back("replay parts: " + replay.divergence);
  // The scenario as a file holds it.
  const Scenario written = standin::ParseScenario(standin::ScenarioToJson(replay.scenario));
  const json second = render_test::RunInProcess(written);
  for (std::string& p : DifferencesOfRuns(first, second)) problems.push_back(p);
  return problems;
}

struct Example {
  const char* name;
  std::string path;
};
using test_support::PrintTo;

class ExampleRoundTrip : public testing::TestWithParam<Example> {};

TEST_P(ExampleRoundTrip, ReplaysToTheSameRun) {
  const std::vector<std::string> problems = RoundTrip(standin::LoadScenario(GetParam().path));
  EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ExampleRoundTrip,
    testing::Values(Example{"Minimal", render_test::ExamplePath("minimal.json")},
                    Example{"SampleLevel", render_test::ExamplePath("sample_level.json")},
                    Example{"SectorMode", render_test::ExamplePath("sector_mode.json")},
                    Example{"ThingMode", render_test::ExamplePath("thing_mode.json")},
                    Example{"MixedLevel", faults_test::SourcePath("mixed_level.json")}),
    [](const auto& info) { return std::string(info.param.name); });

// Every 29th call of the clean runs made to fail, with a host exception and
// with a failed status: the replayed scenario fails the same call the same
// way, and the run ends as the first did.
TEST(FaultSweepRoundTrip, AFailedCallIsReplayedAsAFaultAtThatCall) {
  std::vector<std::string> problems;
  std::size_t runs = 0;
  for (const std::string& path : {faults_test::SourcePath("mixed_level.json"),
                                  render_test::ExamplePath("sample_level.json")}) {
    const Scenario scenario = standin::LoadScenario(path);
    const json clean = render_test::RunInProcess(scenario);
    const json& trace = clean.at("trace");
    for (std::size_t p = 0; p < trace.size(); p += 29) {
      for (Fault::Kind kind : {Fault::Kind::Exception, Fault::Kind::Status}) {
        ++runs;
        const faults_test::Injection injection = faults_test::FailedCall(trace, p, kind);
        for (std::string& problem : RoundTrip(faults_test::WithFault(scenario, injection)))
          problems.push_back("call " + std::to_string(p) + ": " + problem);
      }
    }
  }
  EXPECT_TRUE(problems.empty()) << runs << " runs; " << testing::PrintToString(problems);
}

struct OddAnswer {
  const char* name;
  Answer answer;
};

// Answers that the model would not give: other types, other values, and
// values that end the run.
std::vector<OddAnswer> OddAnswers() {
  const auto answer = [](const char* object, const char* member, Variant value,
                         std::optional<std::vector<Variant>> args = std::nullopt) {
    return Answer{object, member, std::move(value), std::move(args)};
  };
  return {
      {"VersionAsCurrency", answer("App", "Version", Variant::Currency(8500))},
      {"VersionAsText", answer("App", "Version", Variant("1.5"))},
      {"OldVersion", answer("App", "Version", Variant(0.5))},
      {"CountAsText", answer("App", "NMultiSelected", Variant("1"), {{Variant(0)}})},
      {"CountAsNull", answer("App", "NMultiSelected", Variant::Null(), {{Variant(3)}})},
      {"ModeAsDouble", answer("App", "MapMode", Variant(3.0))},
      {"LightAsSingle", answer("Surface", "GetVertexLight", Variant::R4(2.5f))},
      {"FlagsUnknown", answer("Sector", "Flags", Variant::Unknown("opaque"))},
      {"VertexCountAsI2", answer("Sector[0]", "NVertices", Variant::I2(8))},
      {"ValuesAsCurrency", answer("Thing", "NValues", Variant::Currency(20000))},
      {"NewSectorAsText", answer("Level", "AddSector", Variant("4"))},
      {"RangeAsDate", answer("Light", "Range", Variant::Date(2.25))},
  };
}

TEST(OddAnswerRoundTrip, AnAnswerOfAnotherTypeOrValueIsReplayedAsAnAnswer) {
  const Scenario level = standin::LoadScenario(faults_test::SourcePath("mixed_level.json"));
  for (const OddAnswer& odd : OddAnswers()) {
    Scenario scenario = level;
    scenario.answers.push_back(odd.answer);
    const std::vector<std::string> problems = RoundTrip(scenario);
    EXPECT_TRUE(problems.empty()) << odd.name << ": " << testing::PrintToString(problems);
  }
}

// What the replay of the sample level says it could not tell: the objects
// that the run never read, and the editor's fields it never read.
TEST(ReplayNotes, NameTheObjectsAndFieldsThatTheRunNeverRead) {
  const json result = render_test::RunInProcess(
      standin::LoadScenario(render_test::ExamplePath("sample_level.json")));
  harness::TempDir dir("replay");
  std::ofstream(dir / "result.json") << result.dump();
  const standin::Replay replay =
      standin::ReplayRun(standin::LoadRecordedRun((dir / "result.json").string()));
  ASSERT_EQ(replay.divergence, "");
  EXPECT_EQ(replay.reproduced, result.at("trace").size());
  const std::string notes = testing::PrintToString(replay.notes);
  // Sector 1 is not selected: the run reads it nowhere.
  EXPECT_NE(notes.find("never read sector 1"), std::string::npos) << notes;
  EXPECT_NE(notes.find("the current light"), std::string::npos) << notes;
  EXPECT_EQ(replay.scenario.answers.size(), 0u);
  EXPECT_EQ(replay.scenario.faults.size(), 0u);
  // An object the run read keeps what it read, types and all.
  const json before = result.at("before").at("level").at("sectors").at(0);
  EXPECT_EQ(standin::LevelToJson(replay.scenario.level).at("sectors").at(0).at("flags"),
            before.at("flags"));
}

}  // namespace
}  // namespace replay_test
