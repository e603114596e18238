// MirrorSelection: the plane capture, the undo group, the walk over the
// kinds with its late reading of the mode, and the clearing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "harness/fake_object.h"
#include "host/auto_object.h"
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

class MirrorSelectionTest : public StandinTest {};

std::vector<std::int32_t> Ints(std::initializer_list<std::int32_t> v) { return v; }

// Plain run with no selection and a mode that matches no fallback, so the trace holds just the
// calls MirrorSelection makes for itself: nine up to StartUndo, two for each of the three kinds
// walked, and seven clearings, 22 in all.
TEST_F(MirrorSelectionTest, CapturesThePlaneThenWalksAndClears) {
  // The plane's surface is surface 1 of sector 2; its first reference is
  // the sector's vertex 3.
  standin::Scenario scenario = PlaneScenario({9, 9, 9}, {0, 0, 1});
  // An empty sector at index 1 pushes the plane's sector to index 2, so sector, surface and vertex
  // numbers (2, 1 and 3) all differ and a mix-up between them shows in the trace.
  scenario.level.sectors.push_back(MakeSector({}, {}));
  standin::Sector plane_sector =
      MakeSector({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0.5, -2, 7.25}}, {{0, 1, 2}, {3, 0, 1}});
  // Not of unit length, and distinct from the normal given to PlaneScenario, so the checks below
  // show that the plane comes from the current surface and that its normal is kept as read,
  // without normalising.
  plane_sector.surfaces[1].stored_normal = Vec3{0.25, 0, -1.5};
  scenario.level.sectors.push_back(plane_sector);
  scenario.state.cur_sector = 2;
  scenario.state.cur_surface = 1;
  // The fallbacks act on mode 0 for sectors, 3 for things and 5 for lights. With 9 the mode is
  // still read once for each kind, but no object is copied.
  scenario.state.map_mode = std::int32_t{9};  // mirrors nothing
  Start(scenario);
  Connect();

  MirrorSelection();

  // The order matters: the whole plane is read before StartUndo, so a failed read cannot leave an
  // open group behind. The walk asks for kinds 0, 3 and 5, while the clearing covers 0 to 6.
  const std::vector<Expected> calls = {
      {"App", CallForm::CallNoResult, "GetCurSF", {Out(), Out()}},
      {"App", CallForm::Read, "Level"},
      {"Level", CallForm::Call, "GetSector", {Ref(2)}},
      {"App", CallForm::Read, "Level"},
      {"Level", CallForm::Call, "GetSurface", {Ref(2), Ref(1)}},
      {"Surface[2,1]", CallForm::Call, "GetVertex", {0}},
      {"Sector[2]", CallForm::CallNoResult, "GetVertex", {Ref(3), Out(), Out(), Out()}},
      {"Surface[2,1]", CallForm::CallNoResult, "GetNormal", {Out(), Out(), Out()}},
      {"App", CallForm::CallNoResult, "StartUndo", {"Twinfold"}},
      {"App", CallForm::Call, "NMultiSelected", {0}},
      {"App", CallForm::Read, "MapMode"},
      {"App", CallForm::Call, "NMultiSelected", {3}},
      {"App", CallForm::Read, "MapMode"},
      {"App", CallForm::Call, "NMultiSelected", {5}},
      {"App", CallForm::Read, "MapMode"},
      {"App", CallForm::CallNoResult, "ClearMultiselection", {0}},
      {"App", CallForm::CallNoResult, "ClearMultiselection", {1}},
      {"App", CallForm::CallNoResult, "ClearMultiselection", {2}},
      {"App", CallForm::CallNoResult, "ClearMultiselection", {3}},
      {"App", CallForm::CallNoResult, "ClearMultiselection", {4}},
      {"App", CallForm::CallNoResult, "ClearMultiselection", {5}},
      {"App", CallForm::CallNoResult, "ClearMultiselection", {6}},
  };
  EXPECT_EQ(TraceLines(trace(), 0, calls), ExpectedLines(calls));
  // The surface's first reference is 3, which picks the sector's last vertex, {0.5, -2, 7.25}.
  // Taking vertex 0 instead would give {1, 1, 1}.
  EXPECT_EQ(MirrorPlane.PlanePoint.x, 0.5);
  EXPECT_EQ(MirrorPlane.PlanePoint.y, -2);
  EXPECT_EQ(MirrorPlane.PlanePoint.z, 7.25);
  EXPECT_EQ(MirrorPlane.PlaneNormal.x, 0.25);
  EXPECT_EQ(MirrorPlane.PlaneNormal.y, 0);
  EXPECT_EQ(MirrorPlane.PlaneNormal.z, -1.5);
  ASSERT_EQ(state().undo.size(), 1u);
  EXPECT_EQ(state().undo[0].name, "Twinfold");
  // The undo group is opened even when the walk finds nothing to mirror, so an empty group is the
  // expected result here.
  EXPECT_TRUE(state().undo[0].records.empty());
  EXPECT_EQ(level().sectors.size(), 3u);
}

// A failure anywhere in the plane capture leaves the host as it was: no
// undo group, nothing created, the multi-selection kept.
struct CaptureFailure {
  const char* name;
  // Changes the scenario before the session starts. A plain function pointer is enough because the
  // table's lambdas capture nothing.
  void (*spoil)(standin::Scenario&);
};

class CaptureFailureTest : public StandinTest,
                           public testing::WithParamInterface<CaptureFailure> {};

// Each case breaks one step and then checks the same untouched state. Two kinds hold selections
// beforehand, since an empty selection could not show whether it had been kept.
TEST_P(CaptureFailureTest, LeavesTheHostUnchanged) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.sectors.push_back(MakeSector({{1, 2, 3}}, {{0}}));
  scenario.state.multi_selected[0] = {1};
  scenario.state.multi_selected[2] = {0};
  GetParam().spoil(scenario);
  Start(scenario);
  Connect();
  // The base error type is expected because the table mixes refused host calls with a reply that
  // cannot be turned into a number.
  EXPECT_THROW(MirrorSelection(), platform::Error);
  EXPECT_TRUE(state().undo.empty());
  // Two sectors are there from the start, the one from PlaneScenario and the one added above, so a
  // third would mean a copy had been made.
  EXPECT_EQ(level().sectors.size(), 2u);
  EXPECT_EQ(state().multi_selected[0], Ints({1}));
  EXPECT_EQ(state().multi_selected[2], Ints({0}));
  EXPECT_EQ(CountCalls(trace(), "ClearMultiselection"), 0);
  // The first count is asked for right after StartUndo, so zero counts show that the walk was not
  // reached.
  EXPECT_EQ(CountCalls(trace(), "NMultiSelected"), 0);
}

// The 1 is the ordinal of the matching call that fails, so the very first call of the member on
// that kind of object raises the error.
void FailOn(standin::Scenario& scenario, const char* object, const char* member) {
  scenario.faults.push_back({object, member, 1, standin::Fault::Kind::Exception, "Refused."});
}

// The cases follow the capture from the current indices to StartUndo. GetVertex appears twice
// because the surface gives a vertex number and the sector then gives that vertex's coordinates,
// and either call can fail.
INSTANTIATE_TEST_SUITE_P(
    Steps, CaptureFailureTest,
    testing::Values(
        CaptureFailure{"NoCurrentSector", [](auto& s) { s.state.cur_sector = 7; }},
        CaptureFailure{"NoCurrentSurface", [](auto& s) { s.state.cur_surface = 3; }},
        CaptureFailure{"GetCurSF", [](auto& s) { FailOn(s, "App", "GetCurSF"); }},
        CaptureFailure{"Level", [](auto& s) { FailOn(s, "App", "Level"); }},
        CaptureFailure{"GetSector", [](auto& s) { FailOn(s, "Level", "GetSector"); }},
        CaptureFailure{"GetSurface", [](auto& s) { FailOn(s, "Level", "GetSurface"); }},
        CaptureFailure{"SurfaceGetVertex", [](auto& s) { FailOn(s, "Surface", "GetVertex"); }},
        CaptureFailure{"SectorGetVertex", [](auto& s) { FailOn(s, "Sector", "GetVertex"); }},
        CaptureFailure{"GetNormal", [](auto& s) { FailOn(s, "Surface", "GetNormal"); }},
        CaptureFailure{"StartUndo", [](auto& s) { FailOn(s, "App", "StartUndo"); }},
        CaptureFailure{"VertexIndexNotANumber",
                       [](auto& s) {
                         // The call itself succeeds here but answers with text, so the failure
                         // comes from using "first" as a vertex number.
                         s.answers.push_back({"Surface", "GetVertex", Variant("first")});
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// MirrorSelection makes 22 calls of its own plus one per mirrored object;
// each mirror operation adds its own calls.
struct Walk {
  const char* name;
  Variant map_mode;
  std::vector<std::int32_t> sectors, things, lights;  // multi-selected
  // Counts selected objects plus any current object taken by a fallback, so it can exceed the sum
  // of the three lists.
  int mirrored;                                       // objects
};

class WalkCountTest : public StandinTest, public testing::WithParamInterface<Walk> {};

// The 22 holds whichever way a kind is handled. A first count of 0 is followed by a mode reading
// and a positive one by a second count, which is two calls either way. Each object then adds one
// call that gives its index.
TEST_P(WalkCountTest, MakesTwentyTwoCallsPlusOnePerObject) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {0, 1, 0});
  scenario.level.sectors.push_back(MakeSector({{1, 2, 3}, {4, 5, 6}}, {{0, 1}, {1}}));
  scenario.level.things.push_back(MakeThing({1, 1, 1}));
  scenario.level.things.push_back(MakeThing({2, 2, 2}));
  scenario.level.lights.push_back(MakeLight({3, 3, 3}));
  scenario.level.lights.push_back(MakeLight({4, 4, 4}));
  scenario.state.cur_sector = 0;
  scenario.state.cur_thing = 1;
  scenario.state.cur_light = 1;
  scenario.state.map_mode = GetParam().map_mode;
  scenario.state.multi_selected[0] = GetParam().sectors;
  scenario.state.multi_selected[3] = GetParam().things;
  scenario.state.multi_selected[5] = GetParam().lights;
  Start(scenario);
  // Costs are worked out from the level as it was before mirroring. The copy also makes the at()
  // calls below throw if the walk names an index beyond the original objects, such as that of a
  // fresh copy.
  const standin::Level source = scenario.level;
  Connect();

  MirrorSelection();

  // What the mirror operations cost, object by object, as the walk named them.
  int operations = 0;
  int objects = 0;
  for (const standin::TraceEntry& entry : trace()) {
    if (entry.form == CallForm::Write) continue;  // the thing copy's CurTH
    // GetSelectedSC answers for a selected position and CurSC for the fallback. Both return the
    // index of the sector to mirror, so one branch serves both, and likewise for things and lights
    // below.
    if (entry.member == "GetSelectedSC" || entry.member == "CurSC") {
      operations += SectorCalls(source.sectors.at(entry.result.signed_value()));
      ++objects;
    } else if (entry.member == "GetSelectedTH" || entry.member == "CurTH") {
      operations += ThingCalls(source.things.at(entry.result.signed_value()));
      ++objects;
    } else if (entry.member == "GetSelectedLT" || entry.member == "CurLT") {
      operations += LightCalls(source.lights.at(entry.result.signed_value()));
      ++objects;
    }
  }
  EXPECT_EQ(objects, GetParam().mirrored);
  // Total for a case such as OfEachKind: 22, plus 5 index reads, plus the calls the five mirror
  // operations make for one sector, two things and two lights.
  EXPECT_EQ(static_cast<int>(trace().size()), 22 + GetParam().mirrored + operations);
}

// In SelectedThingsAndCurrentSector the sector comes from mode 0 and the thing from the selection,
// which makes 2. The lights add nothing, because the mode is no longer the user's by then and is
// not 5.
INSTANTIATE_TEST_SUITE_P(
    Selections, WalkCountTest,
    testing::Values(Walk{"Nothing", std::int32_t{9}, {}, {}, {}, 0},
                    Walk{"CurrentSector", std::int32_t{0}, {}, {}, {}, 1},
                    Walk{"CurrentThing", std::int32_t{3}, {}, {}, {}, 1},
                    Walk{"CurrentLight", std::int32_t{5}, {}, {}, {}, 1},
                    Walk{"TwoSectors", std::int32_t{1}, {1, 0}, {}, {}, 2},
                    Walk{"OfEachKind", std::int32_t{1}, {1}, {0, 1}, {1, 0}, 5},
                    Walk{"SelectedThingsAndCurrentSector", std::int32_t{0}, {}, {1}, {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The selected index of each position is read just before its own mirror
// operation, in increasing position.
TEST_F(MirrorSelectionTest, ReadsEachSelectedIndexJustBeforeItsCopy) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  for (int i = 0; i < 3; ++i) scenario.level.lights.push_back(MakeLight({1.0 + i, 0, 0}));
  // The selected indices are deliberately out of order, so that walking by position can be told
  // apart from walking by light index.
  scenario.state.multi_selected[5] = {2, 0, 1};
  scenario.state.map_mode = std::int32_t{1};
  Start(scenario);
  Connect();

  MirrorSelection();

  std::vector<std::string> seen;
  const auto& t = trace();
  // Stopping three entries early guarantees that each match has the three following entries
  // compared below.
  for (std::size_t i = 0; i + 3 < t.size(); ++i) {
    if (t[i].member != "GetSelectedLT") continue;
    seen.push_back(TraceLines(t, i).front());
    // The index just returned must be the one passed to GetLight, with no other index read in
    // between. Reading all indices first and copying afterwards would fail here.
    const std::vector<Expected> next = {
        {"App", CallForm::Write, "MapMode", {5}},
        {"App", CallForm::Read, "Level"},
        {"Level", CallForm::Call, "GetLight", {Ref(t[i].result)}},
    };
    std::vector<std::string> lines = TraceLines(t, i + 1);
    lines.resize(3);
    EXPECT_EQ(lines, ExpectedLines(next));
  }
  EXPECT_EQ(seen, ExpectedLines({{"App", CallForm::Call, "GetSelectedLT", {0}},
                                 {"App", CallForm::Call, "GetSelectedLT", {1}},
                                 {"App", CallForm::Call, "GetSelectedLT", {2}}}));
  ASSERT_EQ(level().lights.size(), 6u);
  // The plane passes through the origin with normal {1, 0, 0}, so x changes sign. Lights 2, 0 and
  // 1 stand at x = 3, 1 and 2, and their copies are appended in that order as -3, -1 and -2.
  EXPECT_EQ(level().lights[3].position.x, -3);
  EXPECT_EQ(level().lights[4].position.x, -1);
  EXPECT_EQ(level().lights[5].position.x, -2);
}

// The second reading of a count alone sets the bound; a first reading
// above 0 rules the fallback out even when the second gives nothing.
struct Readings {
  const char* name;
  // Variants rather than integers, because the table also feeds in a fraction and text.
  Variant first, second;
  std::size_t copies;
};

class SecondReadingTest : public StandinTest, public testing::WithParamInterface<Readings> {};

// Three lights are really selected, so the number of copies can differ from 3 only through the
// scripted second reading.
TEST_P(SecondReadingTest, SetsTheBound) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  for (int i = 0; i < 3; ++i) scenario.level.lights.push_back(MakeLight({1.0 + i, 0, 0}));
  scenario.state.multi_selected[5] = {0, 1, 2};
  scenario.state.map_mode = std::int32_t{5};  // the current light would be the fallback
  Start(scenario);
  // The application object, but for the count of lights, which answers the
  // case's readings one after the other.
  auto app = std::make_shared<harness::FakeObject>();
  // Calls that are not scripted go on to the session's own application object, so the rest of the
  // run behaves and is traced as usual.
  app->target = session().App();
  const std::deque<Variant> script = {GetParam().first, GetParam().second};
  app->Add("NMultiSelected",
           [&app = *app, readings = script](CallForm form, std::span<host::Arg> args) mutable {
             // Just kind 5 is scripted, and just for two readings. Counts of sectors and things,
             // and any third count of lights, get the session's real answer.
             if (args.size() == 1 && args[0].value.signed_value() == 5 && !readings.empty()) {
               const Variant reading = readings.front();
               readings.pop_front();
               return reading;
             }
             return app.PassOn("NMultiSelected", form, args);
           });
  // Puts the wrapper where MirrorSelection looks for its application, in place of the Connect()
  // call the other tests use.
  HostApp = host::AutoObject(app);

  MirrorSelection();

  EXPECT_EQ(level().lights.size(), 3 + GetParam().copies);
  EXPECT_EQ(static_cast<std::size_t>(CountCalls(trace(), "GetSelectedLT")), GetParam().copies);
  // The mode is 5 throughout the count of lights, so a fallback would show up as a CurLT read.
  // None may happen, even in the cases that copy nothing.
  EXPECT_EQ(CountCalls(trace(), "CurLT"), 0);
}

// The last position is the second reading minus 1. For 2.5 that is 1.5, which rounds to 2 and
// gives positions 0, 1 and 2. Rounding 2.5 to the even 2 first would give two copies. A reading of
// 0 gives -1, so the loop makes no pass.
INSTANTIATE_TEST_SUITE_P(Readings, SecondReadingTest,
                         testing::Values(Readings{"Grows", 1, 2, 2}, Readings{"Shrinks", 3, 1, 1},
                                         Readings{"DropsToZero", 2, 0, 0},
                                         Readings{"DropsBelowZero", 2, -4, 0},
                                         Readings{"FractionalRoundsAfterTheSubtraction", 2, 2.5, 3},
                                         Readings{"AsText", 1, "3", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A first reading of 0 or less falls back to the mode at that moment, and
// the count is not read a second time.
TEST_F(MirrorSelectionTest, CountOfZeroOrLessFallsBackToTheMode) {
  for (std::int32_t count : {0, -1, -100}) {
    SCOPED_TRACE(count);
    standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
    scenario.level.lights.push_back(MakeLight({1, 0, 0}));
    scenario.state.multi_selected[5] = {0};
    scenario.state.map_mode = std::int32_t{5};
    // Overrides the count for kind 5 alone. A light is in fact selected, so ignoring this answer
    // would show as a GetSelectedLT call.
    scenario.answers.push_back({"App", "NMultiSelected", count, {{std::int32_t{5}}}});
    Start(scenario);
    Connect();
    MirrorSelection();
    EXPECT_EQ(level().lights.size(), 2u);
    EXPECT_EQ(CountCalls(trace(), "CurLT"), 1);
    EXPECT_EQ(CountCalls(trace(), "GetSelectedLT"), 0);
    // One count for each of the three kinds. A second reading for the lights would make it four.
    EXPECT_EQ(CountCalls(trace(), "NMultiSelected"), 3);
    // Lets go of this round's application before the next round starts another session.
    HostApp.reset();
  }
}

// The mode is read for each kind's fallback after the copies of the kinds
// before it, which write the mode themselves.
struct LateMode {
  const char* name;
  // The mode before the run. It decides a later kind's fallback only if no earlier kind was
  // copied.
  std::int32_t user_mode;
  std::vector<std::int32_t> sectors, things, lights;  // multi-selected
  std::size_t sector_copies, thing_copies, light_copies;
};

class LateModeTest : public StandinTest, public testing::WithParamInterface<LateMode> {};

// The level starts with two sectors, one thing and one light, so each size below is that number
// plus the copies expected of the kind.
TEST_P(LateModeTest, FallbackFollowsTheModeLastWritten) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.sectors.push_back(MakeSector({{2, 0, 0}}, {{0}}));
  scenario.level.things.push_back(MakeThing({1, 0, 0}));
  scenario.level.lights.push_back(MakeLight({1, 0, 0}));
  scenario.state.map_mode = GetParam().user_mode;
  scenario.state.cur_thing = 0;
  scenario.state.cur_light = 0;
  scenario.state.multi_selected[0] = GetParam().sectors;
  scenario.state.multi_selected[3] = GetParam().things;
  scenario.state.multi_selected[5] = GetParam().lights;
  Start(scenario);
  Connect();

  MirrorSelection();

  EXPECT_EQ(level().sectors.size(), 2 + GetParam().sector_copies);
  EXPECT_EQ(level().things.size(), 1 + GetParam().thing_copies);
  EXPECT_EQ(level().lights.size(), 1 + GetParam().light_copies);
  // Whatever was copied, sectors come first, then things, then lights.
  std::vector<std::string> kinds;
  // at() throws if no undo group was opened, which fails the test rather than reading past the
  // end.
  for (const standin::UndoRecord& record : state().undo.at(0).records) {
    kinds.push_back(record.kind);
  }
  EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) {
    auto rank = [](const std::string& k) { return k == "sector" ? 0 : k == "thing" ? 1 : 2; };
    return rank(a) < rank(b);
  }));
}

// In ThingModeWithASectorSelected the user's mode is 3, but copying the sector changes it, so the
// current thing is not taken. In ThingModeWithALightSelected nothing is copied before the things,
// so mode 3 still holds and the current thing is copied along with the selected light.
INSTANTIATE_TEST_SUITE_P(
    Modes, LateModeTest,
    testing::Values(LateMode{"SectorModeCopiesTheCurrentSectorOnly", 0, {}, {}, {}, 1, 0, 0},
                    LateMode{"SectorModeWithThingsSelected", 0, {}, {0}, {}, 1, 1, 0},
                    LateMode{"ThingModeWithASectorSelected", 3, {1}, {}, {}, 1, 0, 0},
                    LateMode{"ThingModeWithALightSelected", 3, {}, {}, {0}, 0, 1, 1},
                    LateMode{"LightModeWithTwoSectorsSelected", 5, {1, 0}, {}, {}, 2, 0, 0},
                    LateMode{"LightModeWithAThingSelected", 5, {}, {0}, {}, 0, 1, 0},
                    LateMode{"LightModeWithNothingSelected", 5, {}, {}, {}, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// In sector mode the current sector's copy leaves the mode at Surface, so
// the things' and lights' fallbacks read 1 and mirror nothing.
TEST_F(MirrorSelectionTest, SectorModeMakesTwentyThreeCallsOfItsOwn) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.things.push_back(MakeThing({1, 0, 0}));
  scenario.level.lights.push_back(MakeLight({1, 0, 0}));
  Start(scenario);
  Connect();
  MirrorSelection();
  // Taking away what mirroring the one sector costs leaves the usual 22 calls plus the single
  // CurSC read.
  const int own = static_cast<int>(trace().size()) - SectorCalls(scenario.level.sectors[0]);
  EXPECT_EQ(own, 23);
  std::vector<std::string> modes;
  for (const standin::TraceEntry& entry : trace()) {
    if (entry.member == "MapMode" && entry.form == CallForm::Read) {
      modes.push_back(host::Describe(entry.result));
    }
  }
  // The first reading sees the user's mode 0 and starts the sector fallback. The two later ones
  // see the 1 left by that copy.
  EXPECT_THAT(modes, ElementsAre(host::Describe(std::int32_t{0}), host::Describe(std::int32_t{1}),
                                 host::Describe(std::int32_t{1})));
}

TEST_F(MirrorSelectionTest, ClearsAllSevenKinds) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.things.push_back(MakeThing({1, 0, 0}));
  scenario.level.lights.push_back(MakeLight({1, 0, 0}));
  // Every kind gets an entry, including 1, 2, 4 and 6, which the walk does not mirror but which
  // must be cleared as well.
  for (auto& kind : scenario.state.multi_selected) kind = {0};
  Start(scenario);
  Connect();
  MirrorSelection();
  for (const auto& kind : state().multi_selected) EXPECT_TRUE(kind.empty());
  std::vector<std::string> clearing;
  for (std::size_t i = 0; i < trace().size(); ++i) {
    if (trace()[i].member == "ClearMultiselection") clearing.push_back(TraceLines(trace(), i)[0]);
  }
  std::vector<Expected> expected;
  for (std::int32_t k = 0; k <= 6; ++k) {
    expected.push_back({"App", CallForm::CallNoResult, "ClearMultiselection", {k}});
  }
  EXPECT_EQ(clearing, ExpectedLines(expected));
  // The clearing comes last.
  EXPECT_EQ(TraceLines(trace(), trace().size() - 7), ExpectedLines(expected));
}

TEST_F(MirrorSelectionTest, FailureWhileClearingKeepsTheKindsAfterIt) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  for (auto& kind : scenario.state.multi_selected) kind = {0};
  scenario.state.map_mode = std::int32_t{9};
  scenario.level.things.push_back(MakeThing({1, 0, 0}));
  scenario.level.lights.push_back(MakeLight({1, 0, 0}));
  scenario.faults.push_back(
      {"App", "ClearMultiselection", 4, standin::Fault::Kind::Exception, "Refused."});
  Start(scenario);
  Connect();
  EXPECT_THROW(MirrorSelection(), platform::EOleException);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(state().multi_selected[k].empty(), k < 3) << "kind " << k;
  }
}

TEST_F(MirrorSelectionTest, FailureInTheWalkKeepsTheCopiesAndTheSelection) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.sectors.push_back(MakeSector({{1, 0, 0}, {2, 0, 0}}, {{0, 1}}));
  // The same sector is selected twice. Duplicates are not dropped, so each position makes a copy
  // of its own.
  scenario.state.multi_selected[0] = {1, 1};
  scenario.faults.push_back(
      {"Sector", "AddVertex", 3, standin::Fault::Kind::Exception, "Refused."});
  Start(scenario);
  Connect();
  EXPECT_THROW(MirrorSelection(), platform::EOleException);
  ASSERT_EQ(level().sectors.size(), 4u);
  EXPECT_EQ(level().sectors[2].vertices.size(), 2u);
  EXPECT_EQ(level().sectors[3].vertices.size(), 0u);
  ASSERT_EQ(state().undo.size(), 1u);
  EXPECT_EQ(state().undo[0].name, "Twinfold");
  // Both new sectors are recorded, the unfinished one too, so the single group covers everything
  // the broken run created. Nothing is rolled back, and the selection stays because the clearing
  // comes after the walk.
  EXPECT_EQ(state().undo[0].records.size(), 2u);
  EXPECT_EQ(state().multi_selected[0], Ints({1, 1}));
  EXPECT_EQ(CountCalls(trace(), "ClearMultiselection"), 0);
}

}  // namespace
}  // namespace plugin_test
