// The built Twinfold as a real second process: alone, and run by
// `vokstandin run` against a scenario. Each test has a runtime directory of
// its own, so that it meets no other test's server, and every process runs
// under a time limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/temp_dir.h"
#include "host/utf16_text.h"
#include "platform/message_block_reader.h"
#include "standin/files/json_text.h"
#include "standin/files/scenario_json.h"
#include "standin/model/model.h"
#include "tests/render/in_process_run.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

using platform::ShownMessage;
using standin::Vec3;
using test_support::PrintTo;
using test_support::ProcessResult;
using test_support::ReadFile;
using test_support::RunProcess;
using testing::ElementsAre;

const char* const kFinished = "TWINFOLD HAS FINISHED.";

ShownMessage Message(std::string text) { return {"Twinfold", 0x30, std::move(text)}; }

// What one run left behind.
struct RunOutput {
  int exit_code = -1;
  std::string stderr_text;
  std::vector<ShownMessage> messages;
  nlohmann::json result;    // vokstandin's result file
  standin::Scenario after;  // the host and level after the run
};

class TwinfoldRunTest : public testing::Test {
 protected:
  // Runs a program with this test's runtime directory and the variables of
  // `env`, its standard error kept; its exit code, or -1 when it did not
  // exit by itself within the minute.
  int Run(const std::vector<std::string>& argv, std::string& stderr_text,
          std::vector<std::pair<std::string, std::string>> env = {}) {
    env.emplace_back("XDG_RUNTIME_DIR", dir_.path().string());
    const ProcessResult run = RunProcess(argv, {.env = env, .timeout = std::chrono::seconds(60)});
    stderr_text = run.err;
    stdout_text_ = run.out;
    return run.exit_code.value_or(-1);
  }

  RunOutput RunScenario(const standin::Scenario& scenario) {
    const fs::path scenario_file = dir_ / "scenario.json";
    const fs::path result_file = dir_ / "result.json";
    std::ofstream(scenario_file) << standin::JsonText(standin::ScenarioToJson(scenario));
    RunOutput run;
    run.exit_code = Run({VOKSTANDIN_PROGRAM, "run", scenario_file.string(), "--plugin",
                         TWINFOLD_PROGRAM, "--timeout", "30", "--out", result_file.string()},
                        run.stderr_text);
    run.result = nlohmann::json::parse(ReadFile(result_file));
    for (const auto& m : run.result.at("messages")) {
      run.messages.push_back({m.at("caption"), m.at("type"), m.at("text")});
    }
    nlohmann::json now = {{"host", run.result.at("host")}, {"level", run.result.at("level")}};
    run.after = standin::ParseScenario(now);
    return run;
  }

  harness::TempDir dir_{"twinfold-e2e"};
  std::string stdout_text_;
};

// A level with a floor sector (its first surface gives the plane x = 0),
// two more sectors, a thing and a light.
standin::Scenario Sample() {
  standin::Scenario s;
  standin::Sector floor;
  floor.vertices = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}};
  standin::Surface plane;
  plane.stored_normal = Vec3{1, 0, 0};
  for (int v : {0, 1, 2}) plane.vertices.push_back({v});
  floor.surfaces.push_back(plane);
  s.level.sectors.push_back(floor);
  for (double x : {2.0, 5.0}) {
    standin::Sector room;
    room.vertices = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
    standin::Surface floor_surface;
    for (int v : {0, 1, 2, 3}) floor_surface.vertices.push_back({v});
    room.surfaces.push_back(floor_surface);
    room.flags = standin::Variant::I2(9);
    s.level.sectors.push_back(room);
  }
  standin::Thing thing;
  thing.template_name = std::string("ghost");
  thing.position = {4, 1, 0};
  thing.values = {{"frame", "(2.5/-1/0.125:0/90/0)"}, {"other", "7"}};
  s.level.things.push_back(thing);
  standin::Light light;
  light.position = {3, 2, 1};
  light.range = 8.0;
  s.level.lights.push_back(light);
  s.state.version = 1.0;
  s.state.map_mode = std::int32_t{1};
  return s;
}

TEST_F(TwinfoldRunTest, AloneItFindsNoHostAndSaysSo) {
  std::string err;
  EXPECT_EQ(Run({TWINFOLD_PROGRAM}, err), 0);
  std::string rest;
  EXPECT_THAT(platform::ParseMessageBlocks(err, &rest),
              ElementsAre(Message("START VOK (v8.5+) BEFORE USE.")));
  // One line for the person who started it by hand: where it looked, and
  // how to start a host for it.
  EXPECT_EQ(rest, "Twinfold: no host is serving at " +
                      (dir_ / "vok-automation" / "VOK.App.sock").string() +
                      "; start one with: vokstandin run SCENARIO --plugin " +
                      fs::canonical(TWINFOLD_PROGRAM).string() + "\n");
  EXPECT_EQ(stdout_text_, "");
}

// However a run ends, the entry shuts down in order: a report for an error
// of any kind, then exit code 1; nothing at all after an orderly end.
struct EntryEnd {
  const char* name;
  const char* probe;  // how the run ends (tests/e2e/entry_probe.cpp)
  int exit_code;
  const char* kind;     // of the report; none after an orderly end
  const char* message;  // the report's second line
};

class EntryTest : public TwinfoldRunTest, public testing::WithParamInterface<EntryEnd> {};

TEST_P(EntryTest, ReportsAndSetsTheExitCode) {
  std::string err;
  EXPECT_EQ(Run({ENTRY_PROBE_PROGRAM}, err, {{"TWINFOLD_PROBE", GetParam().probe}}),
            GetParam().exit_code);
  std::string rest;
  const std::vector<ShownMessage> shown = platform::ParseMessageBlocks(err, &rest);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(stdout_text_, "");
  if (GetParam().kind == nullptr) {
    EXPECT_TRUE(shown.empty());
    return;
  }
  ASSERT_EQ(shown.size(), 1u) << err;
  EXPECT_EQ(shown[0].caption, "Application Error");
  EXPECT_EQ(shown[0].type, 0x2010u);
  const std::regex first_line(std::string("^Exception ") + GetParam().kind +
                              " in module twinfold_entry_probe at [0-9A-F]{8}\\.\n");
  EXPECT_TRUE(std::regex_search(shown[0].text, first_line)) << shown[0].text;
  EXPECT_EQ(shown[0].text.substr(shown[0].text.find('\n') + 1), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EntryTest,
    testing::Values(EntryEnd{"Orderly", "return", 0, nullptr, nullptr},
                    EntryEnd{"OwnErrorKind", "error", 1, "EConvertError",
                             "'x' is not a valid floating point value."},
                    EntryEnd{"OutOfMemory", "bad_alloc", 1, "EOutOfMemory", "std::bad_alloc."},
                    EntryEnd{"RunTimeError", "runtime_error", 1, "Exception", "lost the thread."},
                    EntryEnd{"NotAnException", "other", 1, "Exception", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each check of the host ends the run in order, with its message.
struct Check {
  const char* name;
  void (*set_up)(standin::Scenario&);
  const char* message;
};

class CheckTest : public TwinfoldRunTest, public testing::WithParamInterface<Check> {};

TEST_P(CheckTest, EndsWithItsMessageAndCodeZero) {
  standin::Scenario scenario = Sample();
  GetParam().set_up(scenario);
  const RunOutput run = RunScenario(scenario);
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(run.result.at("exit_code"), 0);
  EXPECT_THAT(run.messages, ElementsAre(Message(GetParam().message)));
  EXPECT_TRUE(run.after.state.undo.empty());
  EXPECT_EQ(run.after.level.sectors.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, CheckTest,
    testing::Values(Check{"VersionTooOld", [](auto& s) { s.state.version = 0.8499; },
                          "REQUIRES VOK VERSION 8.5 OR HIGHER."},
                    Check{"SurfaceMode", [](auto& s) { s.state.map_mode = std::int32_t{1}; },
                          "CANNOT MIRROR IN SURFACE MODE, TRY SECTOR MODE."},
                    Check{"VertexMode", [](auto& s) { s.state.map_mode = std::int32_t{2}; },
                          "CANNOT MIRROR IN VERTEX MODE, TRY SECTOR MODE."},
                    Check{"EdgeMode", [](auto& s) { s.state.map_mode = std::int32_t{4}; },
                          "CANNOT MIRROR IN EDGE MODE, TRY SECTOR MODE."},
                    Check{"FrameMode", [](auto& s) { s.state.map_mode = std::int32_t{6}; },
                          "CANNOT MIRROR IN FRAME MODE, TRY THING MODE."}),
    [](const auto& info) { return std::string(info.param.name); });

// An error past the connection ends the run with the report and code 1.
struct Failure {
  const char* name;
  void (*set_up)(standin::Scenario&);
  const char* kind;
  const char* message;  // the report's second line
};

class FailureTest : public TwinfoldRunTest, public testing::WithParamInterface<Failure> {};

TEST_P(FailureTest, EndsWithTheReportAndCodeOne) {
  standin::Scenario scenario = Sample();
  scenario.state.multi_selected[0] = {1};
  GetParam().set_up(scenario);
  const RunOutput run = RunScenario(scenario);
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  ASSERT_EQ(run.messages.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.messages[0].caption, "Application Error");
  EXPECT_EQ(run.messages[0].type, 0x2010u);
  const std::regex report(std::string("^Exception ") + GetParam().kind +
                          " in module Twinfold at [0-9A-F]{8}\\.\n");
  EXPECT_TRUE(std::regex_search(run.messages[0].text, report)) << run.messages[0].text;
  const std::string text = run.messages[0].text;
  EXPECT_EQ(text.substr(text.find('\n') + 1), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTest,
    testing::Values(
        Failure{"NoVersion",
                [](auto& s) {
                  s.faults.push_back({"App", "Version", 0, standin::Fault::Kind::Missing});
                },
                "EOleError", "Method 'Version' not supported by automation object."},
        Failure{"EmptyVersion", [](auto& s) { s.state.version = standin::Variant(); },
                "EVariantError", "Invalid variant operation."},
        Failure{"HostRefusesAVertex",
                [](auto& s) {
                  s.faults.push_back({"Sector", "AddVertex", 2, standin::Fault::Kind::Exception,
                                      "Vertex list full."});
                },
                "EOleException", "Vertex list full."}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> RecordKinds(const standin::Scenario& s) {
  std::vector<std::string> kinds;
  for (const auto& group : s.state.undo) {
    for (const auto& record : group.records) kinds.push_back(group.name + ":" + record.kind);
  }
  return kinds;
}

TEST_F(TwinfoldRunTest, MirrorsSectorsThingsAndLightsInOneUndoGroup) {
  standin::Scenario scenario = Sample();
  scenario.state.multi_selected[0] = {2, 1};
  scenario.state.multi_selected[3] = {0};
  scenario.state.multi_selected[5] = {0};
  scenario.state.multi_selected[2] = {0, 1};
  const RunOutput run = RunScenario(scenario);

  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_THAT(run.messages, ElementsAre(Message(kFinished)));
  EXPECT_THAT(RecordKinds(run.after), ElementsAre("Twinfold:sector", "Twinfold:sector",
                                                  "Twinfold:thing", "Twinfold:light"));
  for (const auto& kind : run.after.state.multi_selected) EXPECT_TRUE(kind.empty());

  const standin::Level& level = run.after.level;
  ASSERT_EQ(level.sectors.size(), 5u);
  EXPECT_EQ(level.sectors[3].vertices[1], (Vec3{-6, 0, 0}));  // from sector 2
  EXPECT_EQ(level.sectors[4].vertices[1], (Vec3{-3, 0, 0}));  // from sector 1
  EXPECT_EQ(level.sectors[3].surfaces.at(0).vertices.at(0).vertex, 3);
  EXPECT_TRUE(level.sectors[3].flags == standin::Variant::I2(9));
  ASSERT_EQ(level.things.size(), 2u);
  EXPECT_EQ(level.things[1].position, (Vec3{-4, 1, 0}));
  EXPECT_EQ(level.things[1].values.at(0).second, "(-2.5/-1/0.125:0/90/0)");
  ASSERT_EQ(level.lights.size(), 2u);
  EXPECT_EQ(level.lights[1].position, (Vec3{-3, 2, 1}));
  EXPECT_TRUE(level.lights[1].range == standin::Variant(8.0));

  // Through the socket the host sees each call as in process: the same
  // members, arguments and outputs, and a result asked for exactly where
  // the plug-in uses one.
  EXPECT_EQ(run.result.at("trace"), render_test::RunInProcess(scenario).at("trace"));
}

// Values that cross only as they are (a decimal, arrays, an IUnknown
// without IDispatch, a BSTR with a lone surrogate; thing values' names and
// texts null, of an odd byte length) reach the copies of a sector, a thing
// and a light through the socket as the very values.
TEST_F(TwinfoldRunTest, CarriedValuesPassUntouchedThroughTheSocket) {
  using standin::Variant;
  const Variant decimal = Variant::Decimal({6, true, 0xFFFF, 0x1234});
  const Variant numbers = Variant::Array(host::VarType::R8, {Variant(0.1), Variant(-2.5)});
  const Variant mixed = Variant::Array(host::VarType::Variant, {Variant(7), Variant("seven")});
  const Variant unknown = Variant::Unknown("not a dispatch");
  const Variant lone(
      "a\xED\xA0\x80"
      "b");
  standin::Scenario scenario = Sample();
  scenario.state.multi_selected[0] = {1};
  scenario.state.multi_selected[3] = {0};
  scenario.state.multi_selected[5] = {0};
  standin::Sector& sector = scenario.level.sectors[1];
  sector.flags = decimal, sector.ambient = numbers, sector.extra_light = unknown;
  sector.color_map = lone, sector.sound = mixed;
  scenario.level.things[0].template_name = lone, scenario.level.things[0].layer = decimal;
  const std::string null = host::NullText();
  const std::string odd = host::TextOfBstr({false, u"ab", 0x43});
  scenario.level.things[0].values = {{null, odd}, {odd, null}, {"", ""}, {lone.text(), "x"}};
  standin::Light& light = scenario.level.lights[0];
  light.range = mixed, light.flags = unknown, light.layer = numbers;
  const RunOutput run = RunScenario(scenario);

  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  const standin::Level& level = run.after.level;
  const standin::Sector& copy = level.sectors.back();
  EXPECT_TRUE(copy.flags == decimal);
  EXPECT_TRUE(copy.ambient == numbers);
  EXPECT_TRUE(copy.extra_light == unknown);
  EXPECT_TRUE(copy.color_map == lone);
  EXPECT_TRUE(copy.sound == mixed);
  EXPECT_TRUE(level.things.back().template_name == lone);
  EXPECT_TRUE(level.things.back().layer == decimal);
  EXPECT_EQ(level.things.back().values, scenario.level.things[0].values);
  EXPECT_TRUE(level.lights.back().range == mixed);
  EXPECT_TRUE(level.lights.back().flags == unknown);
  EXPECT_TRUE(level.lights.back().layer == numbers);
}

TEST_F(TwinfoldRunTest, MirrorsTheCurrentSectorInSectorMode) {
  standin::Scenario scenario = Sample();
  scenario.state.map_mode = std::int32_t{0};
  scenario.state.cur_sector = 0;
  scenario.state.cur_surface = 0;
  const RunOutput run = RunScenario(scenario);

  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_THAT(run.messages, ElementsAre(Message(kFinished)));
  EXPECT_THAT(RecordKinds(run.after), ElementsAre("Twinfold:sector"));
  ASSERT_EQ(run.after.level.sectors.size(), 4u);
  // The floor lies in the plane: its copy keeps the vertices, surfaces reversed.
  EXPECT_EQ(run.after.level.sectors[3].vertices, scenario.level.sectors[0].vertices);
  const auto& refs = run.after.level.sectors[3].surfaces.at(0).vertices;
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0].vertex, 2);
  EXPECT_EQ(refs[2].vertex, 0);
  EXPECT_EQ(run.after.state.map_mode, standin::Variant(std::int32_t{1}));
}

}  // namespace
