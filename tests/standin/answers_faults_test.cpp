// Answers replace a member's result; faults make chosen invocations fail.
#include "tests/standin/session_fixture.h"

namespace standin::testing {
namespace {

using host::AutoObject;
using host::ByRef;
using host::Variant;

// Builds a session from the room plus scripted answers and faults, then checks what a caller gets
// back and, in several tests, what the session's own state holds. With() parses the room afresh,
// puts the two arrays in place of any it had, and the parsed scenario starts a Session whose App()
// leads to the level and its objects. Each test has its own session, and where a fault is counted
// the order of calls decides which one fails. FailureOf gives an empty string for a call that went
// through.
class AnswersFaultsTest : public ::testing::Test {
 protected:
  // The room with the answers and faults given as JSON arrays.
  static Scenario With(std::string_view answers, std::string_view faults = "[]") {
    nlohmann::json scenario = nlohmann::json::parse(kRoom);
    scenario["answers"] = nlohmann::json::parse(answers);
    scenario["faults"] = nlohmann::json::parse(faults);
    return ParseScenario(scenario);
  }
};

// A currency value is an integer count of ten-thousandths, so 0.85 must come back as exactly 8500.
// The answer for MapMode is written as 1 but typed R8, so the read gives the double 1.0, while the
// 3 written before it is found only in the session's state.
TEST_F(AnswersFaultsTest, AnAnswerGivesItsValueWithItsType) {
  Session session(
      With(R"([{"object": "App", "member": "Version", "value": {"vt": "CY", "value": 0.85}},
                           {"object": "App", "member": "MapMode", "value": {"vt": "R8", "value": 1}}])"));
  AutoObject app(session.App());
  EXPECT_EQ(app.read("Version"), Variant::Currency(8500));
  app.write("MapMode", 3);  // writes still reach the model
  EXPECT_EQ(app.read("MapMode"), Variant(1.0));
  EXPECT_EQ(session.state().map_mode, Variant(3));
}

// The call with 0 does not match the list [3], so it falls through to the entry without args and
// gives 4.
TEST_F(AnswersFaultsTest, AnAnswerCanBeLimitedToAnArgumentList) {
  Session session(With(R"([{"object": "App", "member": "NMultiSelected", "args": [3], "value": -1},
                           {"object": "App", "member": "NMultiSelected", "value": 4}])"));
  AutoObject app(session.App());
  EXPECT_EQ(app.call("NMultiSelected", 3), Variant(-1));
  EXPECT_EQ(app.call("NMultiSelected", 3.0), Variant(-1)) << "numbers match by value";
  EXPECT_EQ(app.call("NMultiSelected", 0), Variant(4)) << "the next answer, for every list";
}

// The label carries the sector and surface index. With s and f both 0 the floor is Surface[0,0]
// and gets 2.5, but only for argument 0; argument 1 and the wall, fetched with f = 1, still get
// the model's 0.
TEST_F(AnswersFaultsTest, AnAnswerCanNameOneObjectByItsLabel) {
  Session session(With(R"([{"object": "Surface[0,0]", "member": "GetVertexLight", "args": [0],
                            "value": 2.5}])"));
  AutoObject level = AutoObject(session.App()).read("Level");
  std::int32_t s = 0, f = 0;
  AutoObject floor = level.call("GetSurface", ByRef(s), ByRef(f));
  f = 1;
  AutoObject wall = level.call("GetSurface", ByRef(s), ByRef(f));
  EXPECT_EQ(floor.call("GetVertexLight", 0), Variant(2.5));
  EXPECT_EQ(floor.call("GetVertexLight", 1), Variant(0));
  EXPECT_EQ(wall.call("GetVertexLight", 0), Variant(0));
}

// An answered method is not carried out: AddSector returns 7 but the level keeps its two sectors,
// and GetCurSF leaves both caller's variables at -1. An answer therefore cannot fill ByRef
// arguments.
TEST_F(AnswersFaultsTest, AnAnsweredMemberLeavesTheModelAlone) {
  Session session(With(R"([{"object": "Level", "member": "AddSector", "value": 7},
                           {"object": "App", "member": "GetCurSF", "value": {"vt": "EMPTY"}}])"));
  AutoObject app(session.App());
  EXPECT_EQ(app.read("Level").read("AddSector"), Variant(7));
  EXPECT_EQ(session.level().sectors.size(), 2u);
  std::int32_t sector = -1, surface = -1;
  app.call("GetCurSF", ByRef(sector), ByRef(surface));
  EXPECT_EQ(sector, -1);
  EXPECT_EQ(surface, -1);
  // The count still has to be right.
  EXPECT_EQ(StatusOf([&] { app.call("GetCurSF", ByRef(sector)); }), host::kStatusBadParamCount);
}

// The count is kept across objects: each pass makes one call on a fresh Level, so a count per
// object would never reach 2 and nothing would fail. The description's closing full stop and line
// break are trimmed from the message.
TEST_F(AnswersFaultsTest, TheNthInvocationOverAllObjectsOfTheKindFails) {
  Session session(With("[]", R"([{"object": "Level", "member": "GetSector", "call": 2,
                                  "description": "Sector is locked.\r\n"}])"));
  AutoObject app(session.App());
  std::vector<std::string> failures;
  for (int i = 0; i < 3; ++i) {
    AutoObject level = app.read("Level");  // a new object each time
    std::int32_t index = 0;
    failures.push_back(FailureOf([&] { level.call("GetSector", ByRef(index)); }));
  }
  EXPECT_EQ(failures, (std::vector<std::string>{"", "EOleException: Sector is locked", ""}));
}

// The form keeps the fault off reads, which go on giving 0 between the failing writes. A failed
// write does not reach the model, so map_mode is still 0 at the end.
TEST_F(AnswersFaultsTest, CallZeroFailsEveryInvocationAndAFormLimitsTheFault) {
  Session session(With("[]", R"([{"object": "App", "member": "MapMode", "call": 0, "form": "write",
                                  "description": "Read only"}])"));
  AutoObject app(session.App());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(app.read("MapMode"), Variant(0));
    EXPECT_EQ(FailureOf([&] { app.write("MapMode", 1); }), "EOleException: Read only");
  }
  EXPECT_EQ(session.state().map_mode, Variant(0));
}

// The first fault gives neither status nor call: it fails with 0x80004005 and strikes the first
// invocation only, so the second GetXYZ succeeds. The second fault has status 0x80020009 and a
// description, yet surfaces as EOleSysError, not as the EOleException of a fault without a kind.
TEST_F(AnswersFaultsTest, AStatusFaultFailsWithItsStatus) {
  Session session(With("[]", R"([{"object": "Thing", "member": "GetXYZ", "kind": "status"},
                                  {"object": "Thing[0]", "member": "NValues", "kind": "status",
                                   "status": "0x80020009", "description": "Exception occurred"}])"));
  AutoObject level = AutoObject(session.App()).read("Level");
  std::int32_t index = 0;
  AutoObject thing = level.call("GetThing", ByRef(index));
  double x = 0, y = 0, z = 0;
  EXPECT_EQ(StatusOf([&] { thing.call("GetXYZ", ByRef(x), ByRef(y), ByRef(z)); }),
            static_cast<std::int32_t>(0x80004005));
  EXPECT_EQ(FailureOf([&] { thing.call("GetXYZ", ByRef(x), ByRef(y), ByRef(z)); }), "");
  EXPECT_EQ(FailureOf([&] { thing.read("NValues"); }), "EOleSysError: Exception occurred");
}

// A missing member fails at the name lookup, before any invocation. The direct Lookup and the read
// each look Version up, and call 0 makes both fail; MapMode on the same object is still found.
TEST_F(AnswersFaultsTest, AMissingMemberIsNotFoundByItsName) {
  Session session(With("[]", R"([{"object": "App", "member": "Version", "kind": "missing",
                                   "call": 0},
                                  {"object": "Sector", "member": "Layer", "kind": "missing",
                                   "call": 2}])"));
  AutoObject app(session.App());
  host::MemberId id = 0;
  EXPECT_FALSE(session.App()->Lookup("Version", id));
  EXPECT_EQ(FailureOf([&] { app.read("Version"); }),
            "EOleError: Method 'Version' not supported by automation object");
  EXPECT_TRUE(session.App()->Lookup("MapMode", id));

  // Counted over the lookups on every sector object: the second fails.
  auto sector = [&] {
    std::int32_t index = 0;
    return AutoObject(app.read("Level").call("GetSector", ByRef(index)));
  };
  EXPECT_EQ(FailureOf([&] { sector().read("Layer"); }), "");
  EXPECT_EQ(FailureOf([&] { sector().read("Layer"); }),
            "EOleError: Method 'Layer' not supported by automation object");
  EXPECT_EQ(FailureOf([&] { sector().read("Layer"); }), "");
}

// The fault takes the first read although an answer is there for it. Once that invocation is past,
// the same read gives the answer's 2.
TEST_F(AnswersFaultsTest, AFaultComesBeforeAnAnswer) {
  Session session(
      With(R"([{"object": "App", "member": "Version", "value": 2}])",
           R"([{"object": "App", "member": "Version", "call": 1, "description": "Busy"}])"));
  AutoObject app(session.App());
  EXPECT_EQ(FailureOf([&] { app.read("Version"); }), "EOleException: Busy");
  EXPECT_EQ(app.read("Version"), Variant(2));
}

}  // namespace
}  // namespace standin::testing
