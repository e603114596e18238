// A host call that should give an object but answers with something else:
// the value is kept, and the error is raised by the first call made on it.
// The calls before that one, those that do not use the value, still reach
// the host, and what they did stays.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "plugin/vok_plugins.h"
#include "tests/support/levels.h"
#include "tests/support/plugin_fixture.h"

namespace plugin_test {
namespace {

using test_support::PrintTo;

enum class Routine { Selection, Sector, Thing, Light };

struct NonObjectCase {
  const char* name;
  standin::Answer answer;  // the object-giving call and what it gives instead
  Routine routine;
  Expected last;       // the last call that reaches the host
  int objects;         // sectors, things or lights in the level afterwards
  bool undo_recorded;  // the copy was recorded for undo
  int updates = 0;     // Update calls made (the copy's vertices are committed before its surfaces)
};

class NonObjectResultTest : public StandinTest,
                            public testing::WithParamInterface<NonObjectCase> {};

TEST_P(NonObjectResultTest, FailsAtTheFirstCallOnTheValue) {
  const NonObjectCase& c = GetParam();
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.sectors.push_back(MakeSector({{1, 2, 3}, {4, 5, 6}}, {{0, 1}}));
  scenario.level.things = {MakeThing({7, 7, 7}), MakeThing({4, 1, 0})};
  scenario.level.lights = {MakeLight({7, 7, 7}), MakeLight({4, 1, 0})};
  scenario.answers.push_back(c.answer);
  Start(scenario);
  Connect({{0, 0, 0}, {1, 0, 0}});

  try {
    switch (c.routine) {
      case Routine::Selection:
        MirrorSelection();
        break;
      case Routine::Sector:
        MirrorSector(1);
        break;
      case Routine::Thing:
        MirrorThing(1);
        break;
      case Routine::Light:
        MirrorLight(1);
        break;
    }
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.kind(), "EOleError");
    EXPECT_EQ(error.message(), "Variant does not reference an automation object");
  }

  ASSERT_FALSE(trace().empty());
  EXPECT_EQ(TraceLines(trace(), trace().size() - 1, {c.last}), ExpectedLines({c.last}));
  for (const standin::TraceEntry& entry : trace()) EXPECT_EQ(entry.error, "") << entry.member;
  switch (c.routine) {
    case Routine::Selection:
      EXPECT_EQ(static_cast<int>(level().sectors.size()), c.objects);
      EXPECT_TRUE(state().undo.empty()) << "no undo group is opened";
      break;
    case Routine::Sector:
      EXPECT_EQ(static_cast<int>(level().sectors.size()), c.objects);
      break;
    case Routine::Thing:
      EXPECT_EQ(static_cast<int>(level().things.size()), c.objects);
      break;
    case Routine::Light:
      EXPECT_EQ(static_cast<int>(level().lights.size()), c.objects);
      break;
  }
  const char* undo = c.routine == Routine::Sector  ? "SaveUndoForSector"
                     : c.routine == Routine::Thing ? "SaveUndoForThing"
                                                   : "SaveUndoForLight";
  EXPECT_EQ(CountCalls(trace(), undo), c.undo_recorded ? 1 : 0);
  EXPECT_EQ(CountCalls(trace(), "Update"), c.updates);
}

standin::Answer Gives(const char* object, const char* member, Variant value,
                      std::vector<Variant> args = {}) {
  standin::Answer answer{object, member, std::move(value), std::nullopt};
  if (!args.empty()) answer.args = std::move(args);
  return answer;
}

const Variant kEmpty;

INSTANTIATE_TEST_SUITE_P(
    ObjectGivingCalls, NonObjectResultTest,
    testing::Values(
        // The plane capture: the first call on the value ends it; nothing has
        // changed in the host.
        NonObjectCase{"PlaneLevel",
                      Gives("App", "Level", Variant::Null()),
                      Routine::Selection,
                      {"App", CallForm::Read, "Level"},
                      2,
                      false},
        NonObjectCase{"PlaneSector",
                      Gives("Level", "GetSector", Variant(0)),
                      Routine::Selection,
                      {"Surface[0,0]", CallForm::Call, "GetVertex", {0}},
                      2,
                      false},
        NonObjectCase{"PlaneSurface",
                      Gives("Level", "GetSurface", kEmpty),
                      Routine::Selection,
                      {"Level", CallForm::Call, "GetSurface", {Ref(0), Ref(0)}},
                      2,
                      false},
        // Sectors: the copy exists from AddSector on.
        NonObjectCase{"SectorLevel",
                      Gives("App", "Level", Variant(1)),
                      Routine::Sector,
                      {"App", CallForm::Read, "Level"},
                      2,
                      false},
        NonObjectCase{"SourceSector",
                      Gives("Level", "GetSector", Variant(5), {1}),
                      Routine::Sector,
                      {"Level", CallForm::Call, "GetSector", {Ref(2)}},
                      3,
                      true},
        NonObjectCase{"SectorCopy",
                      Gives("Level", "GetSector", kEmpty, {2}),
                      Routine::Sector,
                      {"Sector[1]", CallForm::Read, "Flags"},
                      3,
                      true},
        NonObjectCase{"SourceSurface",
                      Gives("Sector[1]", "GetSurface", kEmpty),
                      Routine::Sector,
                      {"Sector[2]", CallForm::Call, "GetSurface", {Ref(0)}},
                      3,
                      true,
                      1},
        NonObjectCase{"NewSurface",
                      Gives("Sector[2]", "GetSurface", Variant("surface")),
                      Routine::Sector,
                      {"Surface[1,0]", CallForm::CallNoResult, "GetFlags", {Out(), Out(), Out()}},
                      3,
                      true,
                      1},
        // Things.
        NonObjectCase{"SourceThing",
                      Gives("Level", "GetThing", Variant("thing"), {1}),
                      Routine::Thing,
                      {"Level", CallForm::Call, "GetThing", {Ref(2)}},
                      3,
                      true},
        NonObjectCase{"ThingCopy",
                      Gives("Level", "GetThing", kEmpty, {2}),
                      Routine::Thing,
                      {"Thing[1]", CallForm::Read, "Template"},
                      3,
                      true},
        // Lights: AddLight, SaveUndoForLight and GetLight of the copy still
        // happen after an empty source.
        NonObjectCase{"SourceLight",
                      Gives("Level", "GetLight", kEmpty, {1}),
                      Routine::Light,
                      {"Level", CallForm::Call, "GetLight", {Ref(2)}},
                      3,
                      true},
        NonObjectCase{"LightCopy",
                      Gives("Level", "GetLight", Variant::Null(), {2}),
                      Routine::Light,
                      {"Light[1]", CallForm::CallNoResult, "GetXYZ", {Out(), Out(), Out()}},
                      3,
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plugin_test
