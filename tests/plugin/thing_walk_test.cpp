// Things in the selection walk and in a whole run of the plug-in: the
// multi-selected things in selection order, or the current thing in thing
// mode, each copy made current in turn.
#include <cstdint>
#include <string>
#include <vector>

#include "host/convert.h"
#include "platform/error.h"
#include "tests/support/levels.h"
#include "tests/support/plugin_fixture.h"

namespace plugin_test {
namespace {

using host::CallForm;
using host::Variant;

using ThingWalkTest = StandinTest;

using Keys = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The things' part of the trace, in order: "select i -> n" for each read of
// the multi-selection, "current -> n" for a read of the current thing, and
// "mirror n" for each MirrorThing, n being the index it looked its source
// up with.
std::vector<std::string> ThingSteps(const standin::Trace& trace) {
  std::vector<std::string> steps;
  bool in_mirror = false;
  for (const standin::TraceEntry& e : trace) {
    if (e.member == "GetSelectedTH") {
      steps.push_back("select " + std::to_string(host::ToInt(e.args_in.at(0))) + " -> " +
                      std::to_string(host::ToInt(e.result)));
    } else if (e.member == "CurTH" && e.form == CallForm::Read) {
      steps.push_back("current -> " + std::to_string(host::ToInt(e.result)));
    } else if (e.member == "MapMode" && e.form == CallForm::Write &&
               e.args_in.at(0) == Variant(std::int32_t{MapModeCode::Thing})) {
      in_mirror = true;
    } else if (in_mirror && e.member == "GetThing") {
      steps.push_back("mirror " + std::to_string(host::ToInt(e.args_in.at(0))));
      in_mirror = false;
    }
  }
  return steps;
}

TEST_F(ThingWalkTest, MirrorsTheMultiSelectedThingsInSelectionOrder) {
  standin::Scenario scenario = ThingScenario({
      MakeThing({1, 0, 0}, {0, 0, 0}, {{"Frame", "(10/0/0:a)"}}),
      MakeThing({2, 0, 0}, {0, 0, 0}, {{"Frame", "(20/0/0:b)"}}),
      MakeThing({3, 0, 0}, {0, 0, 0}, {{"Frame", "(30/0/0:c)"}}),
  });
  scenario.state.multi_selected[MapModeCode::Thing] = {2, 0, 1};
  Start(scenario);
  Connect(kThingPlane);

  MirrorSelection();

  EXPECT_EQ(ThingSteps(trace()),
            (std::vector<std::string>{"select 0 -> 2", "mirror 2", "select 1 -> 0", "mirror 0",
                                      "select 2 -> 1", "mirror 1"}));
  // Both readings of the count, then none: the bound is fixed before the loop.
  int counts = 0;
  for (const standin::TraceEntry& e : trace())
    counts += e.member == "NMultiSelected" && e.args_in.at(0) == Variant(std::int32_t{3});
  EXPECT_EQ(counts, 2);

  ASSERT_EQ(level().things.size(), 6u);
  const std::vector<std::pair<double, std::string>> copies = {
      {-3, "(-30/0/0:c)"}, {-1, "(-10/0/0:a)"}, {-2, "(-20/0/0:b)"}};
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(level().things[3 + i].position.x, copies[i].first);
    EXPECT_EQ(level().things[3 + i].values, (Values{{"Frame", copies[i].second}})) << "copy " << i;
  }
  // Each copy was current in turn; the last one stays so.
  std::vector<std::int32_t> made_current;
  for (const standin::TraceEntry& e : trace())
    if (e.member == "CurTH" && e.form == CallForm::Write)
      made_current.push_back(host::ToInt(e.args_in.at(0)));
  EXPECT_EQ(made_current, (std::vector<std::int32_t>{3, 4, 5}));
  EXPECT_EQ(state().cur_thing, 5);
  EXPECT_EQ(state().keys_sent, (Keys{{2, 65}, {2, 65}, {2, 65}}));
}

TEST_F(ThingWalkTest, MirrorsTheCurrentThingInThingMode) {
  standin::Scenario scenario = ThingScenario({
      MakeThing({1, 0, 0}, {0, 0, 0}),
      MakeThing({4, 1, 0}, {0, 90, 0}, {{"Frame", "(2.5/-1/0.125:0/90/0)"}, {"other", "7"}}),
  });
  scenario.state.map_mode = std::int32_t{MapModeCode::Thing};
  scenario.state.cur_thing = 1;
  Start(scenario);

  RunPlugin();

  EXPECT_EQ(messages,
            (std::vector<platform::ShownMessage>{{"Twinfold", 0x30, "TWINFOLD HAS FINISHED."}}));
  EXPECT_EQ(ThingSteps(trace()), (std::vector<std::string>{"current -> 1", "mirror 1"}));
  ASSERT_EQ(level().things.size(), 3u);
  EXPECT_EQ(level().things[2].position, (standin::Vec3{-4, 1, 0}));
  EXPECT_EQ(level().things[2].orient, (standin::Vec3{0, 90, 0}));
  EXPECT_EQ(level().things[2].values,
            (Values{{"Frame", "(-2.5/-1/0.125:0/90/0)"}, {"other", "7"}}));
  EXPECT_EQ(state().cur_thing, 2);
  EXPECT_EQ(state().keys_sent, (Keys{{2, 65}}));
  // The copy is recorded in the group "Twinfold"; the other things stay.
  ASSERT_EQ(state().undo.size(), 1u);
  EXPECT_EQ(state().undo[0].name, "Twinfold");
  ASSERT_EQ(state().undo[0].records.size(), 1u);
  EXPECT_EQ(state().undo[0].records[0].kind, "thing");
  EXPECT_EQ(state().undo[0].records[0].index, 2);
  EXPECT_EQ(level().things[0].position, (standin::Vec3{1, 0, 0}));
}

// An error in the value steps leaves the run at once: no finish message and
// no clearing of the multi-selection; the copy stays as far as it got.
TEST_F(ThingWalkTest, ABadFrameFieldEndsTheRun) {
  standin::Scenario scenario =
      ThingScenario({MakeThing({4, 1, 0}, {0, 0, 0}, {{"a", "1"}, {"Frame", "(1/2/3x:)"}})});
  scenario.state.multi_selected[MapModeCode::Thing] = {0};
  Start(scenario);

  try {
    RunPlugin();
    ADD_FAILURE() << "no error raised";
  } catch (const platform::EConvertError& e) {
    EXPECT_EQ(e.message(), "'3x' is not a valid floating point value");
  }

  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(CountCalls(trace(), "ClearMultiselection"), 0);
  EXPECT_EQ(state().multi_selected[MapModeCode::Thing], (std::vector<std::int32_t>{0}));
  ASSERT_EQ(level().things.size(), 2u);
  EXPECT_EQ(level().things[1].values, (Values{{"a", "1"}}));
}

}  // namespace
}  // namespace plugin_test
