#include "standin/runs/copy_pairs.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace {

using standin::EditorState;
using standin::render::WalkSelection;

constexpr int kSectors = 0, kThings = 3, kLights = 5;

struct WalkCase {
  const char* name;
  int mode;
  std::vector<std::int32_t> sectors, things, lights;
  std::string expected;  // the sources in order, e.g. "S2 S0 T1"
  double version = 0.9;
};
using test_support::PrintTo;

std::string Sources(const standin::render::Walk& walk) {
  std::string out;
  for (const auto& s : walk.sources) {
    if (!out.empty()) out += ' ';
    out += Label(s.kind, s.index);
  }
  return out;
}

class WalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(WalkTest, MirrorsWhatThePlugInMirrors) {
  const WalkCase& c = GetParam();
  EditorState state;
  state.version = c.version;
  state.map_mode = std::int32_t{c.mode};
  state.cur_sector = 7;
  state.cur_thing = 8;
  state.cur_light = 9;
  state.multi_selected[kSectors] = c.sectors;
  state.multi_selected[kThings] = c.things;
  state.multi_selected[kLights] = c.lights;
  const standin::render::Walk walk = WalkSelection(state);
  EXPECT_EQ(Sources(walk), c.expected);
  EXPECT_EQ(walk.why_none.empty(), !c.expected.empty()) << walk.why_none;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkTest,
    testing::Values(
        WalkCase{"SelectionInItsOrder", 1, {2, 0}, {1}, {3, 4}, "S2 S0 T1 L3 L4"},
        WalkCase{"SectorModeTheCurrentSector", 0, {}, {}, {}, "S7"},
        WalkCase{"ThingModeTheCurrentThing", 3, {}, {}, {}, "T8"},
        WalkCase{"LightModeTheCurrentLight", 5, {}, {}, {}, "L9"},
        // Sectors come first: sector mode mirrors the current sector whatever else is selected.
        WalkCase{"SectorModeBeforeSelectedThings", 0, {}, {2}, {}, "S7 T2"},
        // After a sector copy the mode reads Surface, so no current light follows.
        WalkCase{"LightModeWithSectorsSelected", 5, {1, 2}, {}, {}, "S1 S2"},
        WalkCase{"ThingModeThenTheSelectedLight", 3, {}, {}, {4}, "T8 L4"},
        WalkCase{"SurfaceModeRefused", 1, {}, {}, {}, ""},
        WalkCase{"FrameModeRefused", 6, {}, {}, {}, ""},
        WalkCase{"ModeOutsideTheCodes", 9, {}, {}, {}, ""},
        WalkCase{"VersionTooOld", 0, {1}, {}, {}, "", 0.8499},
        WalkCase{"VersionEightPointFive", 0, {1}, {}, {}, "S1", 8.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WalkTest, ModeThatCannotBeComparedStopsTheWalk) {
  EditorState state;
  state.map_mode = standin::Variant();  // Empty
  state.multi_selected[kThings] = {0};
  // Sectors read the mode first, and the comparison fails there.
  const standin::render::Walk walk = WalkSelection(state);
  EXPECT_TRUE(walk.sources.empty());
  EXPECT_FALSE(walk.why_none.empty());
}

// Sources paired with the objects added after the earlier counts.
TEST(PairCopiesTest, PairsNewObjectsInOrderAndNamesTheOddOnes) {
  standin::render::RunRecord run;
  run.before.state.version = 1.0;
  run.before.state.multi_selected[kSectors] = {1, 0};
  run.before.state.multi_selected[kLights] = {0};
  run.before.level.sectors.resize(2);
  run.before.level.things.resize(1);
  run.before.level.lights.resize(1);
  run.after = run.before;
  run.after->level.sectors.resize(4);  // both sector copies
  run.after->level.things.resize(2);   // a thing that nothing explains
  // no light copy

  std::vector<std::string> pairs;
  for (const auto& p : standin::render::PairCopies(run)) {
    pairs.push_back(std::string(KindName(p.kind)) + " " + std::to_string(p.source) + "->" +
                    std::to_string(p.copy));
  }
  EXPECT_EQ(pairs,
            (std::vector<std::string>{"sector 1->2", "sector 0->3", "thing -1->1", "light 0->-1"}));
}

}  // namespace
