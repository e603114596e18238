// The call trace: every invocation with its object, member, form,
// arguments before and after, result or failure; lookups counted apart.
#include "standin/model/trace.h"

#include <limits>
#include <memory>
#include <sstream>

#include "host/utf16_text.h"
#include "standin/files/json_reader.h"
#include "standin/files/result_json.h"
#include "standin/files/typed_value_json.h"
#include "tests/standin/session_fixture.h"

namespace standin::testing {
namespace {

using host::ByRef;
using host::CallForm;
using host::Passing;
using host::Variant;
using ::testing::ElementsAre;

using TraceTest = SessionTest;

// Checks what the call trace keeps and how it shows in the result file. The TraceTest cases drive
// a session through AutoObject and read the entries that its calls left; the CompactTrace cases
// fill a Trace through Add, without a session. Each TraceTest case gets its own session on the
// fixture's room, so entry numbers count from the first call in the test body. They depend on the
// exact order of calls, and a read of Level on the way to another object takes an entry too.
TEST_F(TraceTest, RecordsEachInvocationWithItsArgumentsBeforeAndAfter) {
  host::AutoObject app = App();
  // Both start at -1, which differs from the room's current sector 0 and surface 1, so the values
  // before and after the call can be told apart.
  std::int32_t sector = -1, surface = -1;
  app.call("GetCurSF", ByRef(sector), ByRef(surface));
  host::AutoObject level = app.read("Level");
  // GetCurSF has set sector to 0 by now, which is why this call is recorded with 0 and not with
  // -1.
  level.call("GetSector", ByRef(sector));
  app.write("MapMode", 5);

  const Trace& trace = session_.trace();
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0].object, "App");
  EXPECT_EQ(trace[0].member, "GetCurSF");
  EXPECT_EQ(trace[0].form, CallForm::Call);
  EXPECT_THAT(trace[0].args_in, ElementsAre(Variant(-1), Variant(-1)));
  EXPECT_THAT(trace[0].args_out, ElementsAre(Variant(0), Variant(1)));
  EXPECT_THAT(trace[0].passing, ElementsAre(Passing::ByRef, Passing::ByRef));
  EXPECT_TRUE(trace[0].result.IsEmpty());
  EXPECT_EQ(trace[0].error, "");

  EXPECT_EQ(trace[1].member, "Level");
  EXPECT_EQ(trace[1].form, CallForm::Read);
  EXPECT_EQ(trace[1].result.type(), host::VarType::Object);

  EXPECT_EQ(trace[2].object, "Level");
  EXPECT_EQ(trace[2].member, "GetSector");
  EXPECT_THAT(trace[2].args_in, ElementsAre(Variant(0)));
  EXPECT_THAT(trace[2].args_out, ElementsAre(Variant(0)));

  EXPECT_EQ(trace[3].member, "MapMode");
  EXPECT_EQ(trace[3].form, CallForm::Write);
  // A property write has its new value recorded as an argument, passed by value.
  EXPECT_THAT(trace[3].args_in, ElementsAre(Variant(5)));
  EXPECT_THAT(trace[3].passing, ElementsAre(Passing::ByValue));
}

// The fixture's helpers start from App each time, so each of the four lines leaves three entries:
// the read of Level, the getter and the read itself. A surface's label holds both the sector and
// the surface number, as in Surface[0,1].
TEST_F(TraceTest, LabelsNameTheObjectCalled) {
  GetSurface(0, 1).read("NVertices");
  GetThing(0).read("NValues");
  GetLight(0).read("Range");
  GetSector(1).read("NSurfaces");
  std::vector<std::string> called;
  for (const TraceEntry& e : session_.trace()) called.push_back(e.object + "." + e.member);
  EXPECT_THAT(called,
              ElementsAre("App.Level", "Level.GetSurface", "Surface[0,1].NVertices", "App.Level",
                          "Level.GetThing", "Thing[0].NValues", "App.Level", "Level.GetLight",
                          "Light[0].Range", "App.Level", "Level.GetSector", "Sector[1].NSurfaces"));
}

TEST_F(TraceTest, AFailedInvocationIsRecordedWithItsFailure) {
  host::AutoObject app = App();
  std::int32_t index = 5;
  // FailureOf catches the error and returns its text, so the test can go on to the next failing
  // call. The room has two sectors, which puts index 5 out of range.
  EXPECT_NE(FailureOf([&] { app.read("Level").call("GetSector", ByRef(index)); }), "");
  EXPECT_NE(FailureOf([&] { app.call("NMultiSelected", "many"); }), "");
  EXPECT_NE(FailureOf([&] { app.call("SendKey", 1); }), "");

  const Trace& trace = session_.trace();
  // Three calls fail but four entries are expected, since the read of Level before GetSector
  // succeeds and takes entry 0.
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[1].member, "GetSector");
  EXPECT_EQ(trace[1].error, "EOleException: Sector index 5 out of range");
  // The outputs are recorded even for a failed call, here with the index still at 5.
  EXPECT_THAT(trace[1].args_out, ElementsAre(Variant(5)));
  EXPECT_TRUE(trace[1].result.IsEmpty());
  EXPECT_EQ(trace[2].error, "EOleSysError: Type mismatch.");
  EXPECT_THAT(trace[2].args_in, ElementsAre(Variant("many")));
  EXPECT_EQ(trace[3].member, "SendKey");
  EXPECT_EQ(trace[3].error, "EOleSysError: Invalid number of parameters.");
}

// The trace holds each value in a compact form of its own: every type
// comes back as it went in, payload and all.
TEST(CompactTrace, GivesBackEveryValueWithItsType) {
  // The table takes values at the ends of their ranges and values with unusual contents: 1.5e-39f
  // is below the smallest normal float, and a null text stands beside an empty one. The text with
  // an embedded zero byte is given its length of 5, because a plain C string would end at that
  // byte.
  const Variant values[] = {
      Variant(),
      Variant::Null(),
      Variant::I1(-128),
      Variant::I2(-32768),
      Variant(std::numeric_limits<std::int32_t>::min()),
      Variant::I8(std::numeric_limits<std::int64_t>::min()),
      Variant::Int(7),
      Variant::UI1(255),
      Variant::UI2(65535),
      Variant::UI4(0xFFFFFFFFu),
      Variant::UI8(std::numeric_limits<std::uint64_t>::max()),
      Variant::UInt(4000000000u),
      Variant::R4(1.5e-39f),
      Variant(-1.7976931348623157e308),
      Variant::Currency(std::numeric_limits<std::int64_t>::max()),
      Variant::Date(45000.75),
      Variant::ErrorCode(static_cast<std::int32_t>(0x80020005)),
      Variant(true),
      Variant(false),
      Variant(std::string("tx\xff\0t", 5)),
      Variant(std::string()),
      Variant(host::UnitsToText(std::u16string{u'a', char16_t{0xD800}, u'b'})),  // a lone surrogate
      Variant(host::NullText()),
      Variant(host::TextOfBstr({false, u"ab", 0x43})),  // an odd byte length
      Variant::Decimal({.scale = 28, .negative = true, .hi = 0xFFFFFFFFu, .lo = ~0ull}),
      Variant::Array(host::VarType::Variant, {Variant(1), Variant("two"), Variant::Null()}),
      Variant::Array(host::VarType::R8, {}),
      Variant::Unknown("Gadget"),
  };
  // Each value as a result and as the output of a reference to a typed
  // variable and to one of any type.
  Trace trace;
  for (const Variant& v : values) {
    for (const Passing passing : {Passing::ByRef, Passing::ByRefAny}) {
      // The arguments passed to Add hold the state after the call, while the separate list holds
      // the state before it. The second argument therefore goes from -1 to the value under test,
      // and the first stays 1.
      std::vector<host::Arg> args = {{Variant(1), Passing::ByValue}, {v, passing}};
      const std::vector<Variant> in = {Variant(1), Variant(-1)};
      trace.Add("Sector[3]", "Member", CallForm::Call, true, in, args, v, "");
    }
  }
  ASSERT_EQ(trace.size(), 2 * std::size(values));
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const TraceEntry e = trace[i];
    // Each value was added twice in a row, so entry i belongs to value i / 2, and odd entries are
    // the ByRefAny ones. Entry 5, for example, is the I1 value -128 passed as ByRefAny.
    const Variant& value = values[i / 2];
    const Passing passing = i % 2 ? Passing::ByRefAny : Passing::ByRef;
    SCOPED_TRACE(host::Describe(value) + (i % 2 ? ", any" : ", ref"));
    EXPECT_EQ(e.object, "Sector[3]");
    EXPECT_EQ(e.result.type(), value.type());
    EXPECT_EQ(e.result, value);
    EXPECT_THAT(e.args_in, ElementsAre(Variant(1), Variant(-1)));
    EXPECT_THAT(e.args_out, ElementsAre(Variant(1), value));
    EXPECT_THAT(e.passing, ElementsAre(Passing::ByValue, passing));
    EXPECT_EQ(e.error, "");
  }
}

TEST(CompactTrace, KeepsEachFailureAndWhetherAResultWasAskedWithItsEntry) {
  Trace trace;
  const std::vector<host::Arg> none;
  // Entries 1 and 3 carry an error, and entry 2 alone was added without a result being asked. An
  // error or a flag that slipped to a neighbouring entry would show in the checks below.
  for (int i = 0; i < 5; ++i) {
    const std::string error = i % 2 ? "EOleException: call " + std::to_string(i) : "";
    trace.Add("App", "Version", CallForm::Read, i != 2, {}, none, Variant(i), error);
  }
  EXPECT_EQ(trace[0].error, "");
  EXPECT_EQ(trace[1].error, "EOleException: call 1");
  EXPECT_EQ(trace[2].error, "");
  EXPECT_FALSE(trace[2].result_asked);
  EXPECT_TRUE(trace[3].result_asked);
  EXPECT_EQ(trace[3].error, "EOleException: call 3");
  EXPECT_EQ(trace.back().result, Variant(4));
}

// An object in the trace is its label: the trace keeps no object alive.
TEST_F(TraceTest, HoldsObjectsByTheirLabelOnly) {
  // A weak pointer watches the sector without owning it, so the test itself doesn't keep the
  // object alive.
  std::weak_ptr<host::Dispatch> sector;
  {
    host::AutoObject level = GetLevel();
    std::int32_t index = 1;
    const Variant result = level.call("GetSector", host::ByRef(index));
    sector = result.object();
  }
  // The block has released the level and the result by now. If the trace still owned the sector,
  // the pointer would not have expired.
  EXPECT_TRUE(sector.expired());
  // The label can still be written after the object is gone, so it must have been stored when the
  // call was recorded.
  EXPECT_THAT(ResultText(session_),
              ::testing::HasSubstr(R"("result": {"vt": "DISPATCH", "value": "Sector[1]"})"));
}

TEST_F(TraceTest, LookupsAreCountedApartFromInvocations) {
  host::AutoObject app = App();
  app.read("MapMode");
  app.read("MapMode");  // the id is kept: no second lookup
  app.read("Version");
  host::MemberId id;
  // This lookup goes straight to the object and invokes nothing, so it leaves no trace entry, yet
  // it counts although the name is not found.
  EXPECT_FALSE(session_.App()->Lookup("NoSuchMember", id));
  // The two threes have different sources: the lookups are MapMode, Version and the unknown name,
  // while the trace holds MapMode twice and Version once.
  EXPECT_EQ(session_.lookups(), 3);
  EXPECT_EQ(session_.trace().size(), 3u);
}

TEST_F(TraceTest, TheResultFileShowsTheTraceWithTypesAndPassing) {
  host::AutoObject app = App();
  std::int32_t index = 1;
  app.read("Level").call("GetSector", ByRef(index));
  double r = 0;
  // perform is recorded with result_asked false, where call gives true. This call fails as well,
  // so its entry has an error to show.
  EXPECT_NE(FailureOf([&] { app.perform("GetCurSF", ByRef(r), 7); }), "");
  // Variables of any type, which GetCurSF's long* outputs refuse and
  // GetSurface's VARIANT position takes.
  Variant sector, surface;
  EXPECT_NE(FailureOf([&] { app.perform("GetCurSF", ByRef(sector), ByRef(surface)); }), "");
  // The variable is a Variant that holds an integer, so the argument is marked "any" in the file,
  // while its value is written as a plain 0.
  Variant position = std::int32_t{0};
  host::AutoObject source = app.read("Level").call("GetSector", ByRef(index));
  source.call("GetSurface", ByRef(position));
  const nlohmann::json result = nlohmann::json::parse(ResultText(session_));
  const nlohmann::json trace = result["trace"];
  ASSERT_EQ(trace.size(), 7u);
  // Whole entries are compared, so an extra key fails as well: an entry that succeeded must have
  // no "error" key, while the two failed ones must have it.
  EXPECT_EQ(trace[1], nlohmann::json::parse(R"({"object": "Level", "member": "GetSector",
      "form": "call", "result_asked": true, "passing": ["ref"], "in": [1], "out": [1],
      "result": {"vt": "DISPATCH", "value": "Sector[1]"}})"));
  EXPECT_EQ(trace[2], nlohmann::json::parse(R"({"object": "App", "member": "GetCurSF",
      "form": "call", "result_asked": false, "passing": ["ref", "val"], "in": [0.0, 7],
      "out": [0.0, 7], "result": {"vt": "EMPTY"}, "error": "EOleSysError: Type mismatch."})"));
  EXPECT_EQ(trace[3], nlohmann::json::parse(R"({"object": "App", "member": "GetCurSF",
      "form": "call", "result_asked": false, "passing": ["any", "any"],
      "in": [{"vt": "EMPTY"}, {"vt": "EMPTY"}], "out": [{"vt": "EMPTY"}, {"vt": "EMPTY"}],
      "result": {"vt": "EMPTY"}, "error": "EOleSysError: Type mismatch."})"));
  EXPECT_EQ(trace[6], nlohmann::json::parse(R"({"object": "Sector[1]", "member": "GetSurface",
      "form": "call", "result_asked": true, "passing": ["any"], "in": [0], "out": [0],
      "result": {"vt": "DISPATCH", "value": "Surface[1,0]"}})"));
  // Seven invocations use four member names: Level, GetSector, GetCurSF and GetSurface. The
  // repeated names add no lookups.
  EXPECT_EQ(result["lookups"], 4);
}

// The values that the compact form has no payload for, and a text that is
// no UTF-8, reach the result file as the typed values that read back.
TEST(CompactTrace, TheResultFileShowsEveryTracedValueAsItsTypedValue) {
  // The decimal is -123.45, which is 12345 with scale 2. The third text has both a lone surrogate
  // and an odd byte, so the file must carry the two together.
  const Variant values[] = {
      Variant(host::UnitsToText(std::u16string{u'a', char16_t{0xD800}, u'b'})),
      Variant(host::NullText()),
      Variant(host::TextOfBstr({false, {0xD800}, 0x43})),
      Variant::Decimal({.scale = 2, .negative = true, .hi = 0, .lo = 12345}),
      Variant::Array(host::VarType::I4, {Variant(1), Variant(2)}),
      Variant::Unknown("Gadget"),
  };
  for (const Variant& v : values) {
    SCOPED_TRACE(host::TypeName(v.type()));
    // A new trace for each value keeps the value under test at entry 0.
    Trace trace;
    const std::vector<host::Arg> none;
    trace.Add("App", "Member", CallForm::Read, true, {}, none, v, "");
    std::ostringstream text;
    // The two scenarios are left at their defaults, and there are no lookups or messages, because
    // only the trace part of the file matters here.
    WriteResultJson(text, Scenario(), Scenario(), trace, 0, {}, 0);
    const nlohmann::json written = nlohmann::json::parse(text.str());  // throws on bad UTF-8
    ASSERT_EQ(written["trace"].size(), 1u);
    // Reading the written result back and comparing it with the original shows that the file lost
    // neither type nor contents, without fixing the exact JSON spelling here.
    EXPECT_EQ(ParseTypedValue(JsonAt(written["trace"][0]["result"], "")), v);
  }
}

}  // namespace
}  // namespace standin::testing
