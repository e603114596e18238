// The application object: editor state, multi-selection, current surface,
// undo groups and keys.
#include "standin/objects/app_object.h"

#include "tests/standin/session_fixture.h"

namespace standin::testing {
namespace {

using host::ByRef;
using host::Variant;
using ::testing::ElementsAre;

using AppTest = SessionTest;

// Exercises the application object through its automation interface and compares the outcome with
// the session's state, in both directions: a test either sets the state directly and reads it
// through app, or calls app and inspects the state. The fixture's session starts from a small room
// with two sectors, one thing and a multi-selection already made, and the expected indices and
// counts rest on that. Refused calls are checked twice over, for their message and for having left
// state or the caller's variables as they were.
TEST_F(AppTest, ReadsTheEditorState) {
  host::AutoObject app = App();
  EXPECT_EQ(app.read("Version"), Variant(1.5));
  EXPECT_EQ(app.read("MapMode"), Variant(0));
  // Set directly, past the checks that a write through app makes: the room has no thing 4, and the
  // read still reports it.
  session_.state().cur_sector = 1;
  session_.state().cur_thing = 4;
  session_.state().cur_light = -1;
  EXPECT_EQ(app.read("CurSC"), Variant(1));
  EXPECT_EQ(app.read("CurTH"), Variant(4));
  EXPECT_EQ(app.read("CurLT"), Variant(-1));
}

// Halves round to the even neighbour, so 2.5 is stored as 2 and 3.5 as 4, and numeric text is
// converted. Text that is no number fails with a type mismatch and leaves the 6 from the last case
// in place.
TEST_F(AppTest, MapModeTakesAnyIntegerLikeValueAsAnInteger) {
  host::AutoObject app = App();
  const struct {
    Variant written;
    std::int32_t stored;
  } cases[] = {{Variant(5), 5}, {Variant(2.5), 2}, {Variant(3.5), 4}, {Variant("6"), 6}};
  for (const auto& c : cases) {
    app.write("MapMode", c.written);
    EXPECT_EQ(session_.state().map_mode, Variant(c.stored)) << host::Describe(c.written);
  }
  EXPECT_EQ(StatusOf([&] { app.write("MapMode", Variant("Sector")); }), host::kStatusTypeMismatch);
  EXPECT_EQ(session_.state().map_mode, Variant(6));
}

TEST_F(AppTest, CurrentThingIsWrittenByValueOrByReferenceAndMustExist) {
  host::AutoObject app = App();
  // With three things the valid indices are 0 to 2, which makes 3 the first one refused below.
  session_.level().things.resize(3);
  app.write("CurTH", 2);
  EXPECT_EQ(session_.state().cur_thing, 2);
  std::int32_t thing = 1;
  app.write("CurTH", ByRef(thing));
  EXPECT_EQ(session_.state().cur_thing, 1);
  EXPECT_EQ(FailureOf([&] { app.write("CurTH", 3); }), "EOleException: Thing index 3 out of range");
  EXPECT_EQ(session_.state().cur_thing, 1);
}

// Positions follow the stored order, not the index order: the sectors are held as 1, 0 and come
// back so. An empty kind such as 5 counts 0, and only asking for a position in it fails, whereas a
// kind out of range is refused even for the count. Clearing kind 2 must leave kind 0 untouched.
TEST_F(AppTest, MultiSelectionCountsEntriesAndClearsByKind) {
  host::AutoObject app = App();
  EXPECT_EQ(app.call("NMultiSelected", 0), Variant(2));
  EXPECT_EQ(app.call("NMultiSelected", 2), Variant(3));
  EXPECT_EQ(app.call("NMultiSelected", 5), Variant(0));
  EXPECT_EQ(app.call("GetSelectedSC", 0), Variant(1));
  EXPECT_EQ(app.call("GetSelectedSC", 1), Variant(0));
  EXPECT_EQ(app.call("GetSelectedTH", 0), Variant(0));
  EXPECT_EQ(FailureOf([&] { app.call("GetSelectedLT", 0); }),
            "EOleException: Selection position 0 out of range for kind 5");
  app.call("ClearMultiselection", 2);
  EXPECT_TRUE(session_.state().multi_selected[2].empty());
  EXPECT_THAT(session_.state().multi_selected[0], ElementsAre(1, 0));
  for (int kind : {-1, 7})
    EXPECT_EQ(FailureOf([&] { app.call("NMultiSelected", kind); }),
              "EOleException: Selection kind " + std::to_string(kind) + " out of range");
}

TEST_F(AppTest, CurrentSurfaceComesBackThroughTheCallersVariables) {
  host::AutoObject app = App();
  // Neither index can be -5, so finding 0 and 1 afterwards proves that both variables were
  // written.
  std::int32_t sector = -5, surface = -5;
  app.call("GetCurSF", ByRef(sector), ByRef(surface));
  EXPECT_EQ(sector, 0);
  EXPECT_EQ(surface, 1);

  sector = 1, surface = 0;
  app.call("SetCurSF", ByRef(sector), ByRef(surface));
  EXPECT_EQ(session_.state().cur_sector, 1);
  EXPECT_EQ(session_.state().cur_surface, 0);

  // Surface 1 does exist in sector 0, so the refusal shows that the surface is checked against the
  // sector passed with it.
  surface = 1;  // sector 1 has one surface only
  EXPECT_EQ(FailureOf([&] { app.call("SetCurSF", ByRef(sector), ByRef(surface)); }),
            "EOleException: Surface index 1 out of range for sector 1");
  EXPECT_EQ(session_.state().cur_surface, 0);
}

// The pairs sit just outside the range on either side: sectors are 0 and 1, and sector 0 has
// surfaces 0 and 1. In the last two cases the sector is valid, yet it must not be written either,
// so both indices have to be checked before the first variable is set.
TEST_F(AppTest, NoCurrentSectorOrSurfaceIsAHostException) {
  host::AutoObject app = App();
  std::int32_t sector = 9, surface = 9;
  const struct {
    std::int32_t cur_sector, cur_surface;
    const char* failure;
  } cases[] = {{-1, 0, "EOleException: No sector is current"},
               {2, 0, "EOleException: No sector is current"},
               {0, -1, "EOleException: No surface is current"},
               {0, 2, "EOleException: No surface is current"}};
  for (const auto& c : cases) {
    session_.state().cur_sector = c.cur_sector;
    session_.state().cur_surface = c.cur_surface;
    EXPECT_EQ(FailureOf([&] { app.call("GetCurSF", ByRef(sector), ByRef(surface)); }), c.failure);
    EXPECT_EQ(sector, 9);  // left as they were
    EXPECT_EQ(surface, 9);
  }
}

// A record saved before any StartUndo opens a group with an empty name, which is why two StartUndo
// calls end in three groups. The object's index is kept apart from the remaining arguments: index
// 1 with 1, 3 gives index 1 and args {1, 3}. The index may come by reference or, as in the last
// call, by value.
TEST_F(AppTest, UndoRecordsGoToTheGroupOpenedLast) {
  host::AutoObject app = App();
  std::int32_t index = 1;
  app.call("SaveUndoForSector", ByRef(index), 1, 3);  // before any group
  app.call("StartUndo", "Twinfold");
  index = 0;
  app.call("SaveUndoForThing", ByRef(index), 1);
  app.call("StartUndo", "Second");
  app.call("SaveUndoForLight", ByRef(index), 2);
  app.call("SaveUndoForSector", 0, 4, 5);

  const std::vector<UndoGroup>& undo = session_.state().undo;
  ASSERT_EQ(undo.size(), 3u);
  EXPECT_EQ(undo[0].name, "");
  ASSERT_EQ(undo[0].records.size(), 1u);
  EXPECT_EQ(undo[0].records[0].kind, "sector");
  EXPECT_EQ(undo[0].records[0].index, 1);
  EXPECT_THAT(undo[0].records[0].args, ElementsAre(1, 3));
  EXPECT_EQ(undo[1].name, "Twinfold");
  ASSERT_EQ(undo[1].records.size(), 1u);
  EXPECT_EQ(undo[1].records[0].kind, "thing");
  EXPECT_THAT(undo[1].records[0].args, ElementsAre(1));
  EXPECT_EQ(undo[2].name, "Second");
  ASSERT_EQ(undo[2].records.size(), 2u);
  EXPECT_EQ(undo[2].records[0].kind, "light");
  EXPECT_THAT(undo[2].records[1].args, ElementsAre(4, 5));
}

// Index 2 is one past the two sectors and index 1 one past the single thing. The index must be
// checked before the unnamed group is opened, or a refused call would leave an empty group behind.
TEST_F(AppTest, UndoRecordsNameObjectsThatExist) {
  host::AutoObject app = App();
  EXPECT_EQ(FailureOf([&] { app.call("SaveUndoForSector", 2, 1, 3); }),
            "EOleException: Sector index 2 out of range");
  EXPECT_EQ(FailureOf([&] { app.call("SaveUndoForThing", 1, 1); }),
            "EOleException: Thing index 1 out of range");
  EXPECT_EQ(FailureOf([&] { app.call("SaveUndoForLight", -1, 1); }),
            "EOleException: Light index -1 out of range");
  EXPECT_TRUE(session_.state().undo.empty());
}

TEST_F(AppTest, KeysAreKeptInOrder) {
  host::AutoObject app = App();
  app.call("SendKey", 0, 65);
  // The text "65" is converted, so both entries hold the integer 65.
  app.call("SendKey", 2, Variant("65"));
  EXPECT_THAT(session_.state().keys_sent,
              ElementsAre(std::pair<std::int32_t, std::int32_t>{0, 65},
                          std::pair<std::int32_t, std::int32_t>{2, 65}));
}

TEST_F(AppTest, TheLevelIsOneObjectWhileItIsHeld) {
  host::AutoObject app = App();
  Variant first = app.read("Level");
  Variant second = app.read("Level");
  ASSERT_EQ(first.type(), host::VarType::Object);
  EXPECT_EQ(first.object(), second.object());
  // AddThing returns the new thing's index. The room has one thing, at 0, so the calls give 1, 2
  // and 3; the last follows on after the object was released because the things belong to the
  // session's level, not to the automation object.
  EXPECT_EQ(host::AutoObject(first).read("AddThing"), Variant(1));
  EXPECT_EQ(host::AutoObject(second).read("AddThing"), Variant(2));
  // Let go of, it is made anew on the next read, for the same level.
  first = Variant(), second = Variant();
  EXPECT_EQ(host::AutoObject(app.read("Level")).read("AddThing"), Variant(3));
}

}  // namespace
}  // namespace standin::testing
