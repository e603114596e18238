// RunPlugin: the connection, the version and mode checks with their exact
// host calls, and the messages that end each path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/auto_object.h"
#include "host/class_table.h"
#include "host/dispatch.h"
#include "platform/error.h"
#include "plugin/vok_plugins.h"
#include "tests/support/levels.h"
#include "tests/support/plugin_fixture.h"

namespace plugin_test {
namespace {

// The cases of this file's tables print as their names in test output
// (the fixture's printer, made visible to argument-dependent lookup here).
using plugin_test::PrintTo;

using testing::ElementsAre;
using testing::ElementsAreArray;

const char* const kStartVok = "START VOK (v8.5+) BEFORE USE.";
const char* const kTooOld = "REQUIRES VOK VERSION 8.5 OR HIGHER.";
const char* const kFinished = "TWINFOLD HAS FINISHED.";

// A level with one sector (holding the plane), one thing and one light,
// each of them current, and nothing multi-selected.
standin::Scenario OneOfEach(Variant map_mode) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.things.push_back(MakeThing({4, 1, 0}));
  scenario.level.lights.push_back(MakeLight({4, 1, 0}));
  scenario.state.map_mode = map_mode;
  return scenario;
}

const Expected kVersion{"App", CallForm::Read, "Version"};
Expected NMultiSelected(std::int32_t kind) {
  return {"App", CallForm::Call, "NMultiSelected", {kind}};
}
const Expected kMapMode{"App", CallForm::Read, "MapMode"};

// The calls that RunPlugin makes itself: those before the plane capture.
std::vector<std::string> CallsBeforeMirroring(const standin::Trace& trace) {
  std::vector<std::string> lines = TraceLines(trace);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trace[i].member == "GetCurSF") lines.resize(i);
  }
  return lines;
}

class RunPluginTest : public StandinTest {};

TEST_F(RunPluginTest, UnreachableHostGetsMessageOneAndNoCall) {
  StartUnreachable(OneOfEach(std::int32_t{0}));
  RunPlugin();
  EXPECT_THAT(messages, ElementsAre(Message(kStartVok)));
  EXPECT_TRUE(HostApp.empty());
  EXPECT_TRUE(trace().empty());
}

// Whatever the creation of the host's object raises, the connection step
// ends the run in order with message 1.
struct ConnectionFailure {
  const char* name;
  host::ClassFactory factory;
};

class ConnectionFailureTest : public StandinTest,
                              public testing::WithParamInterface<ConnectionFailure> {};

TEST_P(ConnectionFailureTest, AnyErrorGetsMessageOne) {
  host::ClassRegistration failing("VOK.App", GetParam().factory);
  RunPlugin();
  EXPECT_THAT(messages, ElementsAre(Message(kStartVok)));
  EXPECT_TRUE(HostApp.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ConnectionFailureTest,
    testing::Values(
        ConnectionFailure{
            "ServerUnavailable",
            []() -> host::ObjectRef { host::RaiseStatus(host::kStatusServerUnavailable, ""); }},
        ConnectionFailure{"HostException",
                          []() -> host::ObjectRef { host::RaiseHostException("Busy."); }},
        ConnectionFailure{"OutOfMemory", []() -> host::ObjectRef { throw std::bad_alloc(); }},
        ConnectionFailure{"RuntimeError",
                          []() -> host::ObjectRef { throw std::runtime_error("lost"); }},
        ConnectionFailure{"NotAnException", []() -> host::ObjectRef { throw 42; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The version passes when it is 0.85 or more as fixed point with four
// decimals, whatever its automation type.
struct VersionCase {
  const char* name;
  Variant version;
  bool passes;
};

class VersionTest : public StandinTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, ComparedWithThresholdAsFixedPoint) {
  // Mode 9 passes the mode check and mirrors nothing.
  standin::Scenario scenario = OneOfEach(std::int32_t{9});
  scenario.state.version = GetParam().version;
  Start(scenario);
  RunPlugin();
  if (GetParam().passes) {
    EXPECT_THAT(messages, ElementsAre(Message(kFinished)));
    EXPECT_EQ(TraceLines(trace()).front(), ExpectedLines({kVersion}).front());
  } else {
    EXPECT_THAT(messages, ElementsAre(Message(kTooOld)));
    EXPECT_EQ(TraceLines(trace()), ExpectedLines({kVersion}));
    EXPECT_TRUE(state().undo.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTest,
    testing::Values(VersionCase{"Double085", 0.85, true},
                    VersionCase{"Currency085", Variant::Currency(8500), true},
                    VersionCase{"Text085", "0.85", true}, VersionCase{"Double08499", 0.8499, false},
                    VersionCase{"Currency08499", Variant::Currency(8499), false},
                    VersionCase{"Text08499", "0.8499", false}, VersionCase{"Double85", 8.5, true},
                    VersionCase{"Text09", "0.9", true}, VersionCase{"Text08", "0.8", false},
                    VersionCase{"DoubleRoundsUpToThreshold", 0.84996, true},
                    VersionCase{"DoubleRoundsDownBelowThreshold", 0.84994, false},
                    VersionCase{"Single085", Variant::R4(0.85f), true},
                    VersionCase{"Integer1", std::int32_t{1}, true},
                    VersionCase{"Integer0", std::int32_t{0}, false},
                    VersionCase{"Null", Variant::Null(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A version that cannot be compared, or none at all, ends the run with its
// error and no message; the mode is never asked for.
struct VersionError {
  const char* name;
  void (*spoil)(standin::Scenario&);
  const char* kind;
  const char* message;
  std::size_t version_reads;  // a member that is missing is never invoked
};

class VersionErrorTest : public StandinTest, public testing::WithParamInterface<VersionError> {};

TEST_P(VersionErrorTest, EndsTheRunWithItsError) {
  standin::Scenario scenario = OneOfEach(std::int32_t{9});
  GetParam().spoil(scenario);
  Start(scenario);
  try {
    RunPlugin();
    FAIL() << "the run went on";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.kind(), GetParam().kind);
    EXPECT_EQ(error.message(), GetParam().message);
  }
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(TraceLines(trace()),
            ExpectedLines(std::vector<Expected>(GetParam().version_reads, kVersion)));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionErrorTest,
    testing::Values(VersionError{"Empty", [](auto& s) { s.state.version = Variant(); },
                                 "EVariantError", "Invalid variant operation", 1},
                    VersionError{"NotANumber", [](auto& s) { s.state.version = "eight"; },
                                 "EVariantError", "Invalid variant type conversion", 1},
                    VersionError{
                        "Missing",
                        [](auto& s) {
                          s.faults.push_back({"App", "Version", 0, standin::Fault::Kind::Missing});
                        },
                        "EOleError", "Method 'Version' not supported by automation object", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With nothing multi-selected, the modes in which nothing can be mirrored
// are refused, each after reading the mode anew for every test before it.
struct Refusal {
  const char* name;
  Variant map_mode;
  const char* message;
  int mode_reads;
};

class RefusalTest : public StandinTest, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, RefusesAfterExactCallsAndLeavesTheHostAlone) {
  Start(OneOfEach(GetParam().map_mode));
  RunPlugin();
  EXPECT_THAT(messages, ElementsAre(Message(GetParam().message)));
  std::vector<Expected> calls = {kVersion, NMultiSelected(0), NMultiSelected(3), NMultiSelected(5)};
  calls.insert(calls.end(), GetParam().mode_reads, kMapMode);
  EXPECT_EQ(TraceLines(trace()), ExpectedLines(calls));
  EXPECT_TRUE(state().undo.empty());
  EXPECT_EQ(level().sectors.size(), 1u);
  EXPECT_EQ(level().things.size(), 1u);
  EXPECT_EQ(level().lights.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RefusalTest,
    testing::Values(
        Refusal{"Surface", std::int32_t{1}, "CANNOT MIRROR IN SURFACE MODE, TRY SECTOR MODE.", 1},
        Refusal{"Vertex", std::int32_t{2}, "CANNOT MIRROR IN VERTEX MODE, TRY SECTOR MODE.", 2},
        Refusal{"Edge", std::int32_t{4}, "CANNOT MIRROR IN EDGE MODE, TRY SECTOR MODE.", 3},
        Refusal{"Frame", std::int32_t{6}, "CANNOT MIRROR IN FRAME MODE, TRY THING MODE.", 4},
        Refusal{"VertexAsDouble", 2.0, "CANNOT MIRROR IN VERTEX MODE, TRY SECTOR MODE.", 2},
        Refusal{"FrameAsText", "6", "CANNOT MIRROR IN FRAME MODE, TRY THING MODE.", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Every other mode passes after four reads; the mirroring that follows
// copies the current object of the mode's kind, if it has one.
struct PassingMode {
  const char* name;
  std::int32_t map_mode;
  std::size_t sectors, things, lights;  // after the run
};

class PassingModeTest : public StandinTest, public testing::WithParamInterface<PassingMode> {};

TEST_P(PassingModeTest, PassesAfterFourReadsAndFinishes) {
  Start(OneOfEach(GetParam().map_mode));
  RunPlugin();
  EXPECT_THAT(messages, ElementsAre(Message(kFinished)));
  EXPECT_EQ(CallsBeforeMirroring(trace()),
            ExpectedLines({kVersion, NMultiSelected(0), NMultiSelected(3), NMultiSelected(5),
                           kMapMode, kMapMode, kMapMode, kMapMode}));
  EXPECT_EQ(level().sectors.size(), GetParam().sectors);
  EXPECT_EQ(level().things.size(), GetParam().things);
  EXPECT_EQ(level().lights.size(), GetParam().lights);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PassingModeTest,
    testing::Values(PassingMode{"Sector", 0, 2, 1, 1}, PassingMode{"Thing", 3, 1, 2, 1},
                    PassingMode{"Light", 5, 1, 1, 2}, PassingMode{"BeyondFrame", 7, 1, 1, 1},
                    PassingMode{"Large", 9, 1, 1, 1}, PassingMode{"Negative", -1, 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Something multi-selected: the counts are asked for up to the first that
// is not 0, and the mode is not tested at all (Surface mode would refuse).
struct Selection {
  const char* name;
  std::int32_t sectors, things, lights;  // multi-selected objects
  std::vector<std::int32_t> counts_asked;
};

class SelectionTest : public StandinTest, public testing::WithParamInterface<Selection> {};

TEST_P(SelectionTest, SkipsTheModeTest) {
  standin::Scenario scenario = OneOfEach(std::int32_t{1});
  scenario.level.sectors.push_back(MakeSector({{1, 2, 3}}, {{0}}));
  for (std::int32_t i = 0; i < GetParam().sectors; ++i) {
    scenario.state.multi_selected[0].push_back(1);
  }
  for (std::int32_t i = 0; i < GetParam().things; ++i) {
    scenario.state.multi_selected[3].push_back(0);
  }
  for (std::int32_t i = 0; i < GetParam().lights; ++i) {
    scenario.state.multi_selected[5].push_back(0);
  }
  Start(scenario);
  RunPlugin();
  EXPECT_THAT(messages, ElementsAre(Message(kFinished)));
  std::vector<Expected> calls = {kVersion};
  for (std::int32_t kind : GetParam().counts_asked) calls.push_back(NMultiSelected(kind));
  EXPECT_EQ(CallsBeforeMirroring(trace()), ExpectedLines(calls));
  EXPECT_EQ(level().sectors.size(), 2u + GetParam().sectors);
  EXPECT_EQ(level().things.size(), 1u + GetParam().things);
  EXPECT_EQ(level().lights.size(), 1u + GetParam().lights);
}

INSTANTIATE_TEST_SUITE_P(Selections, SelectionTest,
                         testing::Values(Selection{"TwoSectors", 2, 0, 0, {0}},
                                         Selection{"Things", 0, 1, 0, {0, 3}},
                                         Selection{"Lights", 0, 0, 2, {0, 3, 5}},
                                         Selection{"All", 1, 1, 1, {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunPluginTest, NegativeCountSkipsTheModeTest) {
  standin::Scenario scenario = OneOfEach(std::int32_t{1});
  scenario.answers.push_back({"App", "NMultiSelected", std::int32_t{-1}, {{std::int32_t{0}}}});
  Start(scenario);
  RunPlugin();
  EXPECT_THAT(messages, ElementsAre(Message(kFinished)));
  EXPECT_EQ(CallsBeforeMirroring(trace()), ExpectedLines({kVersion, NMultiSelected(0)}));
}

}  // namespace
}  // namespace plugin_test
