// MirrorThing: one mirrored copy of one thing, its host calls and what the
// host holds afterwards, also when a step fails.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/dispatch.h"
#include "host/utf16_text.h"
#include "host/variant.h"
#include "platform/error.h"
#include "tests/support/levels.h"
#include "tests/support/plugin_fixture.h"

namespace plugin_test {
namespace {

using host::CallForm;
using host::Passing;
using host::Variant;

using MirrorThingTest = StandinTest;

TEST_F(MirrorThingTest, CopiesTheWorkedExample) {
  standin::Scenario scenario = ThingScenario();
  scenario.level.things.push_back(MakeThing({9, 9, 9}, {1, 2, 3}));
  scenario.level.things.push_back(
      MakeThing({4, 1, 0}, {0, 90, 0}, {{"Frame", "(2.5/-1/0.125:0/90/0)"}, {"other", "7"}}));
  scenario.level.things[1].template_name = std::string("guard");
  scenario.level.things[1].layer = Variant::UI1(4);  // copied type and all
  Start(scenario);
  Connect(kThingPlane);

  MirrorThing(1);

  ASSERT_EQ(level().things.size(), 3u);
  const standin::Thing& copy = level().things[2];
  EXPECT_EQ(copy.position, (standin::Vec3{-4, 1, 0}));
  EXPECT_EQ(copy.orient, (standin::Vec3{0, 90, 0}));
  EXPECT_EQ(copy.template_name, Variant("guard"));
  EXPECT_EQ(copy.layer, Variant::UI1(4));
  EXPECT_EQ(copy.values, (Values{{"Frame", "(-2.5/-1/0.125:0/90/0)"}, {"other", "7"}}));
  // The source is only read.
  EXPECT_EQ(level().things[1].position, (standin::Vec3{4, 1, 0}));
  EXPECT_EQ(level().things[1].values[0].second, "(2.5/-1/0.125:0/90/0)");
  // Thing mode, the copy current, the key sent, the copy recorded for undo.
  EXPECT_EQ(state().map_mode, Variant(std::int32_t{MapModeCode::Thing}));
  EXPECT_EQ(state().cur_thing, 2);
  EXPECT_EQ(state().keys_sent, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 65}}));
  std::vector<standin::UndoRecord> records;
  for (const standin::UndoGroup& g : state().undo)
    records.insert(records.end(), g.records.begin(), g.records.end());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "thing");
  EXPECT_EQ(records[0].index, 2);
  EXPECT_EQ(records[0].args, (std::vector<std::int32_t>{1}));
}

// One expected host call: who, what, how, and how each argument is passed
// ('v' by value, 'r' by reference).
struct Call {
  std::string object;
  std::string member;
  CallForm form;
  std::string passing;
  std::vector<Variant> args_in = {};  // checked when given
};

// A value's name and text pass through the plug-in's own variables as the
// host gave them: a null text stays null and an empty one empty, a text of
// an odd byte length keeps its last byte, a lone surrogate stays.
TEST_F(MirrorThingTest, CarriesEveryNameAndTextExactly) {
  standin::Scenario scenario = ThingScenario();
  const std::string null = host::NullText();
  const std::string odd = host::TextOfBstr({false, u"ab", 0x43});
  const std::string lone = host::UnitsToText(std::u16string{u'x', char16_t{0xDC00}});
  const Values values = {{null, "null name"}, {"null text", null}, {"", ""},
                         {odd, "odd name"},   {"odd text", odd},   {lone, lone}};
  scenario.level.things.push_back(MakeThing({4, 1, 0}, {0, 0, 0}, values));
  Start(scenario);
  Connect(kThingPlane);

  MirrorThing(0);

  ASSERT_EQ(level().things.size(), 2u);
  EXPECT_EQ(level().things[1].values, values);
}

// The host calls of MirrorThing(source) for a thing with `values` values
// whose copy gets the index `copy`.
std::vector<Call> ExpectedCalls(std::int32_t source, std::int32_t copy, int values) {
  const std::string src = "Thing[" + std::to_string(source) + "]";
  const std::string dst = "Thing[" + std::to_string(copy) + "]";
  std::vector<Call> calls = {
      {"App", "MapMode", CallForm::Write, "v", {std::int32_t{3}}},
      {"App", "Level", CallForm::Read, ""},
      {"Level", "GetThing", CallForm::Call, "r", {source}},
      {"App", "Level", CallForm::Read, ""},
      {"Level", "AddThing", CallForm::Read, ""},
      {"App", "SaveUndoForThing", CallForm::CallNoResult, "rv", {copy, std::int32_t{1}}},
      {"App", "Level", CallForm::Read, ""},
      {"Level", "GetThing", CallForm::Call, "r", {copy}},
      {src, "Template", CallForm::Read, ""},
      {dst, "Template", CallForm::Write, "v"},
      {src, "GetXYZ", CallForm::CallNoResult, "rrr"},
      {dst, "SetXYZ", CallForm::CallNoResult, "rrr"},
      {src, "GetOrient", CallForm::CallNoResult, "rrr"},
      {dst, "SetOrient", CallForm::CallNoResult, "rrr"},
      {src, "Layer", CallForm::Read, ""},
      {dst, "Layer", CallForm::Write, "v"},
      {src, "NValues", CallForm::Read, ""},
  };
  if (values > 0) calls.push_back({src, "NValues", CallForm::Read, ""});
  for (std::int32_t i = 0; i < values; ++i) {
    calls.push_back({src, "GetValue", CallForm::CallNoResult, "vrr"});
    calls.back().args_in = {i};  // only the index is compared; see below
    calls.push_back({dst, "AddValue", CallForm::CallNoResult, "rr"});
  }
  calls.push_back({dst, "Update", CallForm::CallNoResult, ""});
  calls.push_back({"App", "CurTH", CallForm::Write, "r", {copy}});
  calls.push_back(
      {"App", "SendKey", CallForm::CallNoResult, "vv", {std::int32_t{2}, std::int32_t{65}}});
  return calls;
}

std::string PassingText(const std::vector<Passing>& passing) {
  std::string text;
  for (Passing p : passing) text += p == Passing::ByValue ? 'v' : 'r';
  return text;
}

TEST_F(MirrorThingTest, MakesTheHostCallsInOrder) {
  standin::Scenario scenario = ThingScenario();
  for (int v : {0, 1, 3}) {
    SCOPED_TRACE("values: " + std::to_string(v));
    scenario.level.things.clear();
    scenario.level.things.push_back(MakeThing({1, 2, 3}, {4, 5, 6}));
    Values values;
    for (int i = 0; i < v; ++i)
      values.push_back({std::string("n").append(std::to_string(i)), "(1/2/3:0)"});
    scenario.level.things.push_back(MakeThing({1, 2, 3}, {4, 5, 6}, values));
    Start(scenario);
    Connect(kThingPlane);

    MirrorThing(1);

    EXPECT_EQ(trace().size(), v == 0 ? 20u : 21u + 2u * v);
    const std::vector<Call> expected = ExpectedCalls(1, 2, v);
    ASSERT_EQ(trace().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const standin::TraceEntry& got = trace()[i];
      const Call& want = expected[i];
      SCOPED_TRACE("call " + std::to_string(i) + ": " + want.object + "." + want.member);
      EXPECT_EQ(got.object, want.object);
      EXPECT_EQ(got.member, want.member);
      EXPECT_EQ(got.form, host::MemberForm(want.form));
      EXPECT_EQ(got.result_asked, host::ResultAsked(want.form));
      EXPECT_EQ(PassingText(got.passing), want.passing);
      EXPECT_EQ(got.error, "");
      for (std::size_t a = 0; a < want.args_in.size(); ++a) {
        ASSERT_LT(a, got.args_in.size());
        EXPECT_EQ(got.args_in[a], want.args_in[a]) << "argument " << a;
      }
    }
  }
}

// The count is read once and compared with 0; only when it is greater is it
// read again, and its last index, count - 1 in the count's own kind of
// number, bounds the loop.
TEST_F(MirrorThingTest, TakesTheNumberOfValuesFromTheCount) {
  struct Case {
    Variant count;
    int reads;
    std::size_t copied;
  };
  const std::vector<Case> cases = {
      {std::int32_t{2}, 2, 2},
      {2.0, 2, 2},
      {Variant("3"), 2, 3},
      {std::int32_t{0}, 1, 0},
      {std::int32_t{-1}, 1, 0},
      {Variant::Null(), 1, 0},
      // 0.5 - 1 = -0.5 rounds to 0, halves to even: one value.
      {0.5, 2, 1},
      {2.5, 2, 3},
  };
  standin::Scenario scenario = ThingScenario();
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + host::Describe(c.count));
    scenario.level.things = {MakeThing({1, 0, 0}, {0, 0, 0}, {{"a", "1"}, {"b", "2"}, {"c", "3"}})};
    scenario.answers = {{.object = "Thing[0]", .member = "NValues", .value = c.count}};
    Start(scenario);
    Connect(kThingPlane);

    MirrorThing(0);

    EXPECT_EQ(CountCalls(trace(), "NValues"), c.reads);
    EXPECT_EQ(CountCalls(trace(), "GetValue"), static_cast<int>(c.copied));
    const Values& source = scenario.level.things[0].values;
    EXPECT_EQ(level().things.at(1).values, Values(source.begin(), source.begin() + c.copied));
    EXPECT_EQ(CountCalls(trace(), "Update"), 1);
  }

  // A count that is no value at all ends the operation before any value.
  scenario.answers = {{.object = "Thing[0]", .member = "NValues", .value = Variant()}};
  Start(scenario);
  Connect(kThingPlane);
  try {
    MirrorThing(0);
    ADD_FAILURE() << "no error raised";
  } catch (const platform::EVariantError& e) {
    EXPECT_EQ(e.message(), "Invalid variant operation");
  }
  EXPECT_EQ(CountCalls(trace(), "GetValue"), 0);
  EXPECT_EQ(CountCalls(trace(), "Update"), 0);
}

// The orientation passes unchanged for every plane; the position and the
// position of a frame value are the mirror images across the plane.
TEST_F(MirrorThingTest, ReflectsPositionsButNotTheOrientation) {
  const double h = std::sqrt(0.5);
  const std::vector<Plane> planes = {
      {{0, 0, 0}, {1, 0, 0}},
      {{0, 0, 0}, {h, h, 0}},       // the plane x = -y
      {{1, 2, 3}, {0.6, 0, 0.8}},   // tilted, through a point off the origin
      {{5, 0, 0}, {-h, 0.5, 0.5}},  // oblique to every axis
  };
  const standin::Vec3 position{4, 1, -2};
  const standin::Vec3 frame{2, 3, 5};
  const standin::Vec3 orient{10.5, -20, 30};
  standin::Scenario scenario = ThingScenario();
  for (const Plane& plane : planes) {
    SCOPED_TRACE("normal " + std::to_string(plane.PlaneNormal.x) + " " +
                 std::to_string(plane.PlaneNormal.y) + " " + std::to_string(plane.PlaneNormal.z));
    scenario.level.things = {MakeThing(position, orient, {{"frame", "(2/3/5:tail)"}})};
    Start(scenario);
    Connect(plane);

    MirrorThing(0);

    // The textbook mirror image, for a normal of length 1.
    auto mirrored = [&](const standin::Vec3& p) {
      const Point3& q = plane.PlanePoint;
      const Point3& n = plane.PlaneNormal;
      const double d = (p.x - q.x) * n.x + (p.y - q.y) * n.y + (p.z - q.z) * n.z;
      return standin::Vec3{p.x - 2 * d * n.x, p.y - 2 * d * n.y, p.z - 2 * d * n.z};
    };
    ASSERT_EQ(level().things.size(), 2u);
    const standin::Thing& copy = level().things[1];
    EXPECT_EQ(copy.orient, orient);
    const standin::Vec3 want = mirrored(position);
    EXPECT_NEAR(copy.position.x, want.x, 1e-12);
    EXPECT_NEAR(copy.position.y, want.y, 1e-12);
    EXPECT_NEAR(copy.position.z, want.z, 1e-12);

    double x = 0, y = 0, z = 0;
    std::string tail;
    ASSERT_TRUE(ParseFrameValue(copy.values.at(0).second, x, y, z, tail));
    const standin::Vec3 want_frame = mirrored(frame);
    EXPECT_NEAR(x, want_frame.x, 1e-12);
    EXPECT_NEAR(y, want_frame.y, 1e-12);
    EXPECT_NEAR(z, want_frame.z, 1e-12);
    EXPECT_EQ(tail, ":tail)");
  }
}

// A failure inside the value steps ends the operation there: the copy keeps
// the values added before it and is neither updated nor made current.
TEST_F(MirrorThingTest, StopsAtAFailingValueStep) {
  struct Case {
    std::string name;
    std::string frame;  // the text of the second of three values
    std::vector<standin::Fault> faults;
    std::string kind;
    std::string message;
    Values kept;
    Plane plane = {{0, 0, 0}, {1, 0, 0}};
    standin::Vec3 copy_position = {-4, 1, 0};
  };
  const std::vector<Case> cases = {
      {.name = "bad frame field",
       .frame = "(1/x/3:)",
       .kind = "EConvertError",
       .message = "'x' is not a valid floating point value",
       .kept = {{"a", "1"}}},
      // With a normal of length 2, d = 2x overflows for this x.
      {.name = "frame number reflected beyond the range of a double",
       .frame = "(1e308/0/0:)",
       .kind = "EOverflow",
       .message = "Floating point overflow",
       .kept = {{"a", "1"}},
       .plane = {{0, 0, 0}, {2, 0, 0}},
       .copy_position = {-28, 1, 0}},
      {.name = "host fault on the second AddValue",
       .frame = "(1/2/3:)",
       .faults = {{.object = "Thing",
                   .member = "AddValue",
                   .call = 2,
                   .description = "Value list full.\r\n"}},
       .kind = "EOleException",
       .message = "Value list full",
       .kept = {{"a", "1"}}},
      {.name = "host fault on the third GetValue",
       .frame = "(1/2/3:)",
       .faults = {{.object = "Thing", .member = "GetValue", .call = 3, .description = "No value"}},
       .kind = "EOleException",
       .message = "No value",
       .kept = {{"a", "1"}, {"Frame", "(-1/2/3:)"}}},
  };
  standin::Scenario scenario = ThingScenario();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario.level.things = {
        MakeThing({4, 1, 0}, {0, 0, 0}, {{"a", "1"}, {"Frame", c.frame}, {"b", "2"}})};
    scenario.faults = c.faults;
    scenario.state.cur_thing = 0;
    Start(scenario);
    Connect(c.plane);

    try {
      MirrorThing(0);
      ADD_FAILURE() << "no error raised";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.message(), c.message);
    }

    // What was done stays: the copy with its position and earlier values,
    // its undo record, thing mode.
    ASSERT_EQ(level().things.size(), 2u);
    const standin::Thing& copy = level().things[1];
    EXPECT_EQ(copy.position, c.copy_position);
    EXPECT_EQ(copy.values, c.kept);
    EXPECT_EQ(CountCalls(trace(), "SaveUndoForThing"), 1);
    EXPECT_EQ(state().map_mode, Variant(std::int32_t{MapModeCode::Thing}));
    // Nothing after the failing step.
    EXPECT_EQ(CountCalls(trace(), "Update"), 0);
    EXPECT_EQ(CountCalls(trace(), "CurTH"), 0);
    EXPECT_EQ(CountCalls(trace(), "SendKey"), 0);
    EXPECT_EQ(state().cur_thing, 0);
    EXPECT_TRUE(state().keys_sent.empty());
  }
}

}  // namespace
}  // namespace plugin_test
