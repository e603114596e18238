// MirrorLight: the exact host calls of a light copy and what reaches it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "plugin/vok_plugins.h"
#include "tests/host/variant_printer.h"
#include "tests/support/levels.h"
#include "tests/support/plugin_fixture.h"

namespace plugin_test {
namespace {

// The cases of this file's tables print as their names in test output
// (the fixture's printer, made visible to argument-dependent lookup here).
using plugin_test::PrintTo;

using testing::ElementsAre;

// The source sits at index 1 behind a filler light, so code that took the first light by mistake
// would copy the wrong position. The copy is then light 2.
class MirrorLightTest : public StandinTest {
 protected:
  // Mirrors `source`, light 1 of the level, across the given plane.
  void Mirror(const standin::Light& source, Vec3 point, Vec3 normal) {
    standin::Scenario scenario = PlaneScenario(point, normal);
    scenario.level.lights.push_back(MakeLight({7, 7, 7}));
    scenario.level.lights.push_back(source);
    Start(scenario);
    // The plane is given to Connect directly because MirrorLight is called by itself here; the
    // tests that go through MirrorSelection can call Connect without one.
    Connect({{point.x, point.y, point.z}, {normal.x, normal.y, normal.z}});
    MirrorLight(1);
  }
};

// Pins the order as well as the set of calls. The new light must exist before its undo record can
// name index 2, the record is saved before any property is written, and Update comes after the
// last write.
TEST_F(MirrorLightTest, MakesTwentyOneHostCallsInOrder) {
  const standin::Light source = MakeLight({4, 1, 0});
  Mirror(source, {0, 0, 0}, {1, 0, 0});

  // Each getter on the source is followed at once by the matching setter on the copy. The level is
  // read from the application again before each use of it. Only the position changes on the way:
  // across x = 0, the point (4, 1, 0) becomes (-4, 1, 0).
  const std::vector<Expected> calls = {
      {"App", CallForm::Write, "MapMode", {5}},
      {"App", CallForm::Read, "Level"},
      {"Level", CallForm::Call, "GetLight", {Ref(1)}},
      {"App", CallForm::Read, "Level"},
      {"Level", CallForm::Read, "AddLight"},
      {"App", CallForm::CallNoResult, "SaveUndoForLight", {Ref(2), 1}},
      {"App", CallForm::Read, "Level"},
      {"Level", CallForm::Call, "GetLight", {Ref(2)}},
      {"Light[1]", CallForm::CallNoResult, "GetXYZ", {Out(), Out(), Out()}},
      {"Light[2]", CallForm::CallNoResult, "SetXYZ", {Ref(-4.0), Ref(1.0), Ref(0.0)}},
      {"Light[1]", CallForm::CallNoResult, "GetIntensity", {Out(), Out()}},
      {"Light[2]",
       CallForm::CallNoResult,
       "SetIntensity",
       {Ref(source.intensity[0]), Ref(source.intensity[1])}},
      {"Light[1]", CallForm::CallNoResult, "GetRGB", {Out(), Out(), Out()}},
      {"Light[2]",
       CallForm::CallNoResult,
       "SetRGB",
       {Ref(source.rgb[0]), Ref(source.rgb[1]), Ref(source.rgb[2])}},
      {"Light[1]", CallForm::Read, "Range"},
      {"Light[2]", CallForm::Write, "Range", {source.range}},
      {"Light[1]", CallForm::Read, "Flags"},
      {"Light[2]", CallForm::Write, "Flags", {source.flags}},
      {"Light[1]", CallForm::Read, "Layer"},
      {"Light[2]", CallForm::Write, "Layer", {source.layer}},
      {"Light[2]", CallForm::CallNoResult, "Update"},
  };
  EXPECT_EQ(TraceLines(trace(), 0, calls), ExpectedLines(calls));

  ASSERT_EQ(level().lights.size(), 3u);
  const standin::Light& copy = level().lights[2];
  EXPECT_EQ(copy.position, (Vec3{-4, 1, 0}));
  EXPECT_EQ(copy.intensity, source.intensity);
  EXPECT_EQ(copy.rgb, source.rgb);
  EXPECT_TRUE(copy.range == source.range);
  EXPECT_TRUE(copy.flags == source.flags);
  EXPECT_TRUE(copy.layer == source.layer);
  // The copy is not made current and no key is sent.
  EXPECT_EQ(state().cur_light, 0);
  EXPECT_TRUE(state().keys_sent.empty());
}

TEST_F(MirrorLightTest, LightOnThePlaneStays) {
  // The offset from the plane's point is (2, -2, 6), and its product with the normal (1, 1, 0) is
  // 2 - 2 + 0 = 0. The reflection therefore moves nothing and the position can be compared
  // exactly, though the normal is not of unit length.
  Mirror(MakeLight({3, 0, 9}), {1, 2, 3}, {1, 1, 0});
  EXPECT_EQ(level().lights.at(2).position, (Vec3{3, 0, 9}));
}

// Runs the copy once for each value from ValuesOfEveryType, since a light property may hold any of
// these variant types and must not be converted on the way.
class LightPropertyTypeTest : public MirrorLightTest,
                              public testing::WithParamInterface<Variant> {};

TEST_P(LightPropertyTypeTest, PassesOnUnchangedTypeAndAll) {
  standin::Light source = MakeLight({4, 1, 0});
  // One run covers three properties by giving them the same value.
  source.range = source.flags = source.layer = GetParam();
  Mirror(source, {0, 0, 0}, {1, 0, 0});
  const standin::Light& copy = level().lights.at(2);
  for (const Variant* p : {&copy.range, &copy.flags, &copy.layer}) {
    // Comparing descriptions makes a mismatch print both values in readable form; the next check
    // uses the variant's own equality.
    EXPECT_EQ(host::Describe(*p), host::Describe(GetParam()));
    EXPECT_TRUE(*p == GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Types, LightPropertyTypeTest, testing::ValuesIn(ValuesOfEveryType()),
                         [](const auto& info) {
                           // Test names must be unique, so the index tells apart two values that
                           // share a type.
                           return std::string(host::TypeName(info.param.type())) +
                                  std::to_string(info.index);
                         });

// Copies two lights in one operation and looks for anything carried from the first to the second.
TEST_F(MirrorLightTest, TwoLightsEachStartAfresh) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.lights.push_back(MakeLight({4, 1, 0}));
  scenario.level.lights.push_back(MakeLight({-2, 5, 6}));
  // The two ranges differ in value and type, so a range left over from the first light would show
  // in the second copy.
  scenario.level.lights[1].range = "far";
  scenario.state.multi_selected[5] = {0, 1};
  // The host starts in another mode, so the mode 5 seen below must have been written by the copy.
  scenario.state.map_mode = std::int32_t{1};
  Start(scenario);
  Connect();

  MirrorSelection();

  std::vector<std::string> modes;
  for (const standin::TraceEntry& e : trace()) {
    if (e.member == "MapMode" && e.form == CallForm::Write) {
      modes.push_back(host::Describe(e.args_in.at(0)));
    }
  }
  // The mode is written once for each light, not once for the whole selection.
  EXPECT_THAT(modes, ElementsAre(host::Describe(5), host::Describe(5)));
  // Both copies share one undo step, so a single undo covers the whole selection.
  ASSERT_EQ(state().undo.size(), 1u);
  ASSERT_EQ(state().undo[0].records.size(), 2u);
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(state().undo[0].records[r].kind, "light");
    // Two lights exist beforehand, so the copies and their records take indices 2 and 3 in
    // selection order.
    EXPECT_EQ(state().undo[0].records[r].index, static_cast<std::int32_t>(2 + r));
    EXPECT_THAT(state().undo[0].records[r].args, ElementsAre(1));
  }
  ASSERT_EQ(level().lights.size(), 4u);
  EXPECT_EQ(level().lights[2].position, (Vec3{-4, 1, 0}));
  EXPECT_EQ(level().lights[3].position, (Vec3{2, 5, 6}));
  EXPECT_TRUE(level().lights[2].range == Variant(12.5));
  EXPECT_TRUE(level().lights[3].range == Variant("far"));
  EXPECT_EQ(CountCalls(trace(), "CurLT"), 0);
  EXPECT_EQ(CountCalls(trace(), "SendKey"), 0);
}

TEST_F(MirrorLightTest, FailureKeepsTheLightCreated) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.lights.push_back(MakeLight({4, 1, 0}));
  // The first SetRGB fails. Position and intensity are already written by then, while range,
  // flags, layer and the closing Update are still to come.
  scenario.faults.push_back({"Light", "SetRGB", 1, standin::Fault::Kind::Exception, "No."});
  Start(scenario);
  Connect({{0, 0, 0}, {1, 0, 0}});
  EXPECT_THROW(MirrorLight(0), platform::EOleException);
  ASSERT_EQ(level().lights.size(), 2u);
  EXPECT_EQ(level().lights[1].position, (Vec3{-4, 1, 0}));
  EXPECT_EQ(level().lights[1].intensity, level().lights[0].intensity);
  // The exception ends the copy at once: the half-filled light stays in the level and is not
  // updated.
  EXPECT_EQ(CountCalls(trace(), "Update"), 0);
  ASSERT_EQ(state().undo.size(), 1u);
  // The record was saved before the first write, so the unfinished light still has its undo entry.
  EXPECT_EQ(state().undo[0].records.size(), 1u);
}

}  // namespace
}  // namespace plugin_test
