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

#include "standin/files/json_text.h"
#include "standin/files/scenario_json.h"
#include "standin/model/model.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using Values = std::vector<std::pair<std::string, std::string>>;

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

  test_support::TempDir dir_{"things-run"};
};

standin::Thing MakeThing(standin::Vec3 position, Values values) {
  standin::Thing thing;
  thing.template_name = std::string("lift_platform");
  thing.position = position;
  thing.orient = {0, 45, 0};
  thing.layer = std::int32_t{1};
  thing.values = std::move(values);
  return thing;
}

// A level whose sector 0, surface 0 lies in the plane x = 2 (normal 1, 0, 0),
// current, so that a point at x mirrors to 4 - x.
standin::Scenario PlaneScenario() {
  standin::Scenario scenario;
  scenario.state.version = 0.85;
  standin::Sector sector;
  sector.vertices = {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {1, 0, 0}};
  standin::Surface wall;
  wall.stored_normal = standin::Vec3{1, 0, 0};
  for (std::int32_t v : {0, 1, 2}) wall.vertices.push_back({.vertex = v});
  sector.surfaces.push_back(wall);
  scenario.level.sectors.push_back(sector);
  scenario.state.cur_sector = 0;
  scenario.state.cur_surface = 0;
  return scenario;
}

TEST_F(ThingsRunTest, MirrorsTheMultiSelectedThingsWithTheirFrameValues) {
  standin::Scenario scenario = PlaneScenario();
  scenario.state.map_mode = std::int32_t{1};  // Surface: a plain multi-selection run
  scenario.level.things = {
      MakeThing({5, 1, 0}, {{"Frame", "(3/0/1:0/90/0)"}, {"name", "door"}}),
      MakeThing({-1, 2, 3}, {{"FRAME", "path(6.5/1/1:x)"}, {"frame1", "(6.5/1/1:x)"}}),
      MakeThing({9, 9, 9}, {}),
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
    EXPECT_EQ(copy->template_name, host::Variant("lift_platform"));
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
  scenario.level.things = {MakeThing({0, 0, 0}, {}),
                           MakeThing({3, 0, 0}, {{"a", "1"}, {"Frame", "(1/2/zz:)"}})};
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
  scenario.level.things = {MakeThing({3, 0, 0}, {{"frame", "(15,5/4/0:0/90/0)"}})};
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
