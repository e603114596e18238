// Whole runs: the built Twinfold started by `vokstandin run` against a
// scenario with things, each run with its own runtime folder and a time
// limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/temp_dir.h"
#include "standin/files/json_text.h"
#include "standin/files/scenario_json.h"
#include "standin/model/model.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/levels.h"

namespace {

namespace fs = std::filesystem;
using plugin_test::Values;
using test_support::ReadFile;

struct RunOutcome {
  int status = -1;             // of vokstandin
  nlohmann::json result;       // its result file
  standin::Scenario after;     // the host and the level after the run
  std::string standard_error;  // vokstandin's
};

class ThingsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
  }

  // Runs Twinfold through `vokstandin run` on the scenario, with the
  // variables of `environment` set for both programs.
  RunOutcome RunTwinfold(const standin::Scenario& scenario, Values environment = {}) {
    std::ofstream(dir_ / "scenario.json") << standin::JsonText(standin::ScenarioToJson(scenario));
    environment.emplace_back("XDG_RUNTIME_DIR", (dir_ / "runtime").string());
    const test_support::ProcessResult process = test_support::RunProcess(
        {VOKSTANDIN_PATH, "run", "--timeout", "60", (dir_ / "scenario.json").string(), "--plugin",
         TWINFOLD_PATH, "--out", (dir_ / "result.json").string()},
        {.env = environment, .timeout = std::chrono::seconds(90)});
    RunOutcome run;
    run.status = process.exit_code.value_or(-1);
    run.standard_error = process.err;
    run.result = nlohmann::json::parse(ReadFile(dir_ / "result.json"), nullptr, false);
    if (run.result.is_object()) {
      const nlohmann::json now = {{"host", run.result["host"]}, {"level", run.result["level"]}};
      run.after = standin::ParseScenario(now);
    }
    return run;
  }

  harness::TempDir dir_{"things-run"};
};

// A thing at `position` facing {0, 45, 0}, with these values.
standin::Thing ThingAt(standin::Vec3 position, Values values) {
  return plugin_test::MakeThing(position, {0, 45, 0}, std::move(values));
}

// A level whose current surface lies in the plane x = 2 (normal 1, 0, 0), so
// that a point at x mirrors to 4 - x, in a host of the oldest version that
// the plug-in accepts.
standin::Scenario PlaneScenario() {
  standin::Scenario scenario = plugin_test::PlaneScenario({2, 0, 0}, {1, 0, 0});
  scenario.state.version = 0.85;
  return scenario;
}

TEST_F(ThingsRunTest, MirrorsTheMultiSelectedThingsWithTheirFrameValues) {
  standin::Scenario scenario = PlaneScenario();
  scenario.state.map_mode = std::int32_t{1};  // Surface: a plain multi-selection run
  scenario.level.things = {
      ThingAt({5, 1, 0}, {{"Frame", "(3/0/1:0/90/0)"}, {"name", "door"}}),
      ThingAt({-1, 2, 3}, {{"FRAME", "path(6.5/1/1:x)"}, {"frame1", "(6.5/1/1:x)"}}),
      ThingAt({9, 9, 9}, {}),
  };
  scenario.state.multi_selected[3] = {1, 0};

  const RunOutcome run = RunTwinfold(scenario);
  ASSERT_TRUE(run.result.is_object()) << run.standard_error;

  EXPECT_EQ(run.status, 0) << run.standard_error;
  EXPECT_EQ(run.result["exit_code"], 0);
  ASSERT_EQ(run.result["messages"].size(), 1u);
  EXPECT_EQ(run.result["messages"][0]["text"], "TWINFOLD HAS FINISHED.");

  const std::vector<standin::Thing>& things = run.after.level.things;
  ASSERT_EQ(things.size(), 5u);
  EXPECT_EQ(things[3].position, (standin::Vec3{5, 2, 3}));
  EXPECT_EQ(things[3].values, (Values{{"FRAME", "(-2.5/1/1:x)"}, {"frame1", "(6.5/1/1:x)"}}));
  EXPECT_EQ(things[4].position, (standin::Vec3{-1, 1, 0}));
  EXPECT_EQ(things[4].values, (Values{{"Frame", "(1/0/1:0/90/0)"}, {"name", "door"}}));
  for (const standin::Thing* copy : {&things[3], &things[4]}) {
    EXPECT_EQ(copy->orient, (standin::Vec3{0, 45, 0}));
    EXPECT_EQ(copy->template_name, host::Variant("walkplayer"));
  }
  // The last copy is current; both are in the undo group; the selection is
  // cleared.
  EXPECT_EQ(run.after.state.cur_thing, 4);
  ASSERT_EQ(run.after.state.undo.size(), 1u);
  EXPECT_EQ(run.after.state.undo[0].name, "Twinfold");
  ASSERT_EQ(run.after.state.undo[0].records.size(), 2u);
  EXPECT_EQ(run.after.state.undo[0].records[0].index, 3);
  EXPECT_EQ(run.after.state.undo[0].records[1].index, 4);
  EXPECT_TRUE(run.after.state.multi_selected[3].empty());
}

TEST_F(ThingsRunTest, ABadFrameFieldOfTheCurrentThingEndsWithTheReport) {
  standin::Scenario scenario = PlaneScenario();
  scenario.state.map_mode = std::int32_t{3};  // Thing, nothing multi-selected
  scenario.level.things = {ThingAt({0, 0, 0}, {}),
                           ThingAt({3, 0, 0}, {{"a", "1"}, {"Frame", "(1/2/zz:)"}})};
  scenario.state.cur_thing = 1;

  const RunOutcome run = RunTwinfold(scenario);
  ASSERT_TRUE(run.result.is_object()) << run.standard_error;

  EXPECT_EQ(run.status, 1) << run.standard_error;
  EXPECT_EQ(run.result["exit_code"], 1);
  ASSERT_EQ(run.result["messages"].size(), 1u);
  const nlohmann::json& report = run.result["messages"][0];
  EXPECT_EQ(report["caption"], "Application Error");
  EXPECT_EQ(report["type"], 0x2010);
  const std::string text = report["text"];
  EXPECT_TRUE(std::regex_match(
      text, std::regex("Exception EConvertError in module [^ ]+ at [0-9A-F]{8}\\.\n"
                       "'zz' is not a valid floating point value\\.")))
      << text;

  // The copy stays as far as it got; it was not made current.
  const std::vector<standin::Thing>& things = run.after.level.things;
  ASSERT_EQ(things.size(), 3u);
  EXPECT_EQ(things[2].position, (standin::Vec3{1, 0, 0}));
  EXPECT_EQ(things[2].values, (Values{{"a", "1"}}));
  EXPECT_EQ(run.after.state.cur_thing, 1);
  EXPECT_TRUE(run.after.state.keys_sent.empty());
}

// The entry reads the user's decimal separator: under a German locale (a
// decimal comma) a frame field written with a comma is a number, mirrored
// and written back with a comma.
TEST_F(ThingsRunTest, AFrameFieldWithTheUsersDecimalCommaIsMirrored) {
  // Compiled once for the test run (the fixture comma_locale).
  const fs::path locales = TWINFOLD_TEST_LOCALES;
  if (!fs::exists(locales / "de_DE.UTF-8")) GTEST_SKIP() << "localedef could not build de_DE here";

  standin::Scenario scenario = PlaneScenario();
  scenario.state.map_mode = std::int32_t{3};  // Thing, nothing multi-selected
  scenario.level.things = {ThingAt({3, 0, 0}, {{"frame", "(15,5/4/0:0/90/0)"}})};
  scenario.state.cur_thing = 0;

  const RunOutcome run =
      RunTwinfold(scenario, {{"LOCPATH", locales.string()}, {"LC_ALL", "de_DE.UTF-8"}});
  ASSERT_TRUE(run.result.is_object()) << run.standard_error;

  EXPECT_EQ(run.status, 0) << run.standard_error;
  ASSERT_EQ(run.result["messages"].size(), 1u) << run.standard_error;
  EXPECT_EQ(run.result["messages"][0]["text"], "TWINFOLD HAS FINISHED.");
  const std::vector<standin::Thing>& things = run.after.level.things;
  ASSERT_EQ(things.size(), 2u);
  EXPECT_EQ(things[1].position, (standin::Vec3{1, 0, 0}));
  EXPECT_EQ(things[1].values, (Values{{"frame", "(-11,5/4/0:0/90/0)"}}));
}

}  // namespace
