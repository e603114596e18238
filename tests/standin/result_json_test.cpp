// The result file: the state before and after, the trace, the messages
// and the exit code; it loads again as the scenario of the state after.
#include "standin/files/result_json.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/utf16_text.h"
#include "standin/files/json_layout.h"
#include "standin/files/json_text.h"
#include "standin/files/scenario_json.h"
#include "standin/files/typed_value_json.h"
#include "standin/model/labelled_object.h"
#include "standin/model/trace.h"
#include "tests/standin/session_fixture.h"

namespace standin::testing {
namespace {

using host::ByRef;
using host::CallForm;
using host::Passing;
using host::Variant;

class ResultTest : public SessionTest {
 protected:
  // A few changes of every kind of state.
  void Run() {
    host::AutoObject app = App();
    app.call("StartUndo", "Twinfold");
    host::AutoObject level = app.read("Level");
    std::int32_t copy = ToInt(level.read("AddSector"));
    app.call("SaveUndoForSector", ByRef(copy), 1, 3);
    host::AutoObject sector = level.call("GetSector", ByRef(copy));
    double x = -1, y = -2, z = -3;
    sector.call("AddVertex", ByRef(x), ByRef(y), ByRef(z));
    sector.write("Layer", Variant::Currency(20000));
    app.call("ClearMultiselection", 0);
    app.call("SendKey", 0, 65);
    app.write("MapMode", 1);
    EXPECT_NE(FailureOf([&] { app.call("GetSelectedLT", 0); }), "");
  }
  static std::int32_t ToInt(const Variant& v) {
    return static_cast<std::int32_t>(v.signed_value());
  }
};

TEST_F(ResultTest, HoldsTheStateBeforeAndAfterTheRun) {
  Run();
  const std::vector<platform::ShownMessage> messages = {
      {"Twinfold", 0x30, "TWINFOLD HAS FINISHED."}};
  const nlohmann::json result = nlohmann::json::parse(ResultText(session_, messages, 0));

  const Scenario before = ParseScenario(nlohmann::ordered_json{
      {"host", result["before"]["host"]}, {"level", result["before"]["level"]}});
  EXPECT_EQ(JsonText(ScenarioToJson(before)), JsonText(ScenarioToJson(ScenarioFrom(kRoom))));

  EXPECT_EQ(result["host"]["undo"], nlohmann::json::parse(R"([{"name": "Twinfold",
      "records": [{"kind": "sector", "index": 2, "args": [1, 3]}]}])"));
  EXPECT_EQ(result["host"]["keys_sent"], nlohmann::json::parse("[[0, 65]]"));
  EXPECT_EQ(result["host"]["map_mode"], 1);
  EXPECT_EQ(result["host"]["multi_selected"]["sectors"], nlohmann::json::array());
  EXPECT_EQ(result["level"]["sectors"][2]["layer"],
            nlohmann::json::parse(R"({"vt": "CY", "value": 2.0})"));
  EXPECT_EQ(result["trace"].size(), session_.trace().size());
  EXPECT_EQ(result["lookups"], session_.lookups());
  EXPECT_EQ(result["messages"],
            nlohmann::json::parse(
                R"([{"caption": "Twinfold", "type": 48, "text": "TWINFOLD HAS FINISHED."}])"));
  EXPECT_EQ(result["exit_code"], 0);
  const nlohmann::json unfinished =
      nlohmann::json::parse(ResultText(session_, {}, std::nullopt, "ended by signal 9"));
  EXPECT_TRUE(unfinished["exit_code"].is_null());
  EXPECT_EQ(unfinished["reason"], "ended by signal 9");
  EXPECT_FALSE(result.contains("reason"));
}

TEST_F(ResultTest, LoadsAgainAsTheScenarioOfTheStateAfter) {
  Run();
  const std::string text = ResultText(session_, {{"Twinfold", 0x30, "X."}}, 1);
  const Scenario after = ParseScenario(nlohmann::json::parse(text));
  EXPECT_EQ(JsonText(ScenarioToJson(after)), JsonText(ScenarioToJson(session_.Snapshot())));
  ASSERT_EQ(after.level.sectors.size(), 3u);
  EXPECT_EQ(after.level.sectors[2].layer, Variant::Currency(20000));
  EXPECT_EQ(after.state.undo.size(), 1u);
  EXPECT_EQ(after.state.keys_sent.size(), 1u);
}

// The result is written part by part as it is made; the text is the one
// that JsonText gives for the same document, for a level that fits on one
// line and for one that does not, trace entries short and long.
TEST_F(ResultTest, IsWrittenAsJsonTextWritesTheWholeDocument) {
  Run();
  Session empty(ScenarioFrom("{}"));
  host::AutoObject(empty.App()).read("Version");
  for (const std::string& text :
       {ResultText(session_, {{"Twinfold", 0x30, "TWINFOLD HAS FINISHED."}}, 0),
        ResultText(empty, {}, std::nullopt, "the plug-in was ended by signal 9")}) {
    EXPECT_EQ(text, JsonText(nlohmann::ordered_json::parse(text)));
  }
}

// An object of the host's under a label of any length.
class Labelled : public host::Dispatch, public LabelledObject {
 public:
  explicit Labelled(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  bool Lookup(std::string_view, host::MemberId&) override { return false; }
  Variant Invoke(host::MemberId, CallForm, std::span<host::Arg>) override { return {}; }

 private:
  std::string label_;
};

// Trace entries of every shape come out laid out as JsonText lays them out
// and holding what was traced: members at the edge of their line and past
// it, values of every kind, texts that take escapes or mending.
TEST(ResultJson, WritesTraceEntriesOfEveryShapeAsTraced) {
  auto by_value = [](std::vector<Variant> values) {
    std::vector<host::Arg> args;
    for (Variant& v : values) args.push_back({std::move(v), Passing::ByValue});
    return args;
  };
  // "in": [1234567, ..., N] is 88 wide with N of five digits: it just fits
  // after its key, and the same "out" does not.
  auto numbers = [](std::int32_t last) {
    std::vector<Variant> values(9, Variant(1234567));
    values.push_back(Variant(last));
    return values;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Variant> odd = {
      Variant::I2(-3),
      Variant::R4(1.5f),
      Variant(nan),
      Variant(-inf),
      Variant::Null(),
      Variant::UI4(7),
      Variant::Currency(12345),
      Variant::Decimal({.scale = 2, .negative = true, .hi = 0, .lo = 12345}),
      Variant::Array(host::VarType::I4, {Variant(1), Variant(2)}),
      Variant(host::UnitsToText(std::u16string{u'a', char16_t{0xD800}})),
      Variant::Unknown("Gadget")};
  struct Case {
    const char* what;
    std::string object, member;
    CallForm form;
    bool asked;
    std::vector<Variant> in;
    std::vector<host::Arg> out;
    Variant result;
    std::string error;
  };
  const Case cases[] = {
      {"no arguments", "App", "Version", CallForm::Read, true, {}, {}, Variant(1.0), ""},
      {"a write",
       "Sector[2]",
       "Layer",
       CallForm::Write,
       false,
       {Variant(3)},
       by_value({3}),
       {},
       ""},
      {"inputs that just fit", "App", "M", CallForm::Call, true, numbers(12345),
       by_value(numbers(12345)), Variant(0), ""},
      {"inputs one too wide", "App", "M", CallForm::Call, true, numbers(123456),
       by_value(numbers(123456)), Variant(0), ""},
      {"passing too wide", "App", "M", CallForm::Call, true, std::vector<Variant>(14, Variant(0)),
       by_value(std::vector<Variant>(14, Variant(0))), Variant(true), ""},
      {"outputs by reference",
       "Sector[1]",
       "AddVertex",
       CallForm::CallNoResult,
       false,
       {Variant(0.0), Variant(7), Variant()},
       {{Variant(2.5), Passing::ByRef},
        {Variant(7), Passing::ByValue},
        {Variant(-1), Passing::ByRefAny}},
       {},
       ""},
      {"an object that just fits",
       "Level",
       "GetSector",
       CallForm::Call,
       true,
       {},
       {},
       Variant(std::make_shared<Labelled>(std::string(53, 's'))),
       ""},
      {"an object one too wide",
       "Level",
       "GetSector",
       CallForm::Call,
       true,
       {},
       {},
       Variant(std::make_shared<Labelled>(std::string(54, 's'))),
       ""},
      {"labels and texts longer than a line",
       std::string(120, 'o'),
       std::string(110, 'm'),
       CallForm::Call,
       true,
       {Variant(std::string(130, 't'))},
       by_value({Variant(std::string(130, 't'))}),
       Variant(std::string(200, 'r')),
       ""},
      {"escapes and mending",
       "Thing[\"1\"]\xfe",
       "Name\\",
       CallForm::Call,
       true,
       {Variant("quote\" tab\t \x01"), Variant(std::string("bad\xff"))},
       by_value({Variant("quote\" tab\t \x01"), Variant(std::string("bad\xff"))}),
       Variant(std::make_shared<Labelled>("Light[\xff]")),
       "EOleException: \"no\"\n\xff"},
      {"values of no plain form", "App", "M", CallForm::Call, true, odd, by_value(odd), odd[7],
       "EOleSysError: Type mismatch."},
  };
  Trace trace;
  for (const Case& c : cases) {
    trace.Add(c.object, c.member, c.form, c.asked, c.in, c.out, c.result, c.error);
  }
  std::ostringstream stream;
  WriteResultJson(stream, Scenario(), Scenario(), trace, 0, {}, 0);
  const std::string text = stream.str();
  EXPECT_EQ(text, JsonText(nlohmann::ordered_json::parse(text)));

  auto dump = [](const nlohmann::ordered_json& json) {
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  };
  const nlohmann::ordered_json written = nlohmann::ordered_json::parse(text)["trace"];
  ASSERT_EQ(written.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    nlohmann::ordered_json expected = {{"object", c.object},
                                       {"member", c.member},
                                       {"form", c.form == CallForm::Read    ? "read"
                                                : c.form == CallForm::Write ? "write"
                                                                            : "call"},
                                       {"result_asked", c.asked}};
    for (const char* key : {"passing", "in", "out"})
      expected[key] = nlohmann::ordered_json::array();
    for (std::size_t a = 0; a < c.in.size(); ++a) {
      const Passing p = c.out[a].passing;
      expected["passing"].push_back(p == Passing::ByValue ? "val"
                                    : p == Passing::ByRef ? "ref"
                                                          : "any");
      expected["in"].push_back(TypedValueToJson(c.in[a]));
      expected["out"].push_back(TypedValueToJson(c.out[a].value));
    }
    expected["result"] = TypedValueToJson(c.result);
    if (!c.error.empty()) expected["error"] = c.error;
    EXPECT_EQ(dump(written[i]), dump(expected));
  }
}

// The sectors, things and lights of both levels, before and after, come
// out laid out as JsonText lays them out and holding the level's values:
// lists and members that sweep across the edge of their line (the level
// before is indented by 2 more than the one after, so each sweep crosses
// it in both), items short enough for one line, empty lists, values of
// every kind, texts that take escapes or mending, NaN and infinity.
TEST(ResultJson, WritesLevelsOfEveryShapeAsTheyAre) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string bad = "bad\xff";
  auto surface = [](Variant material, std::vector<SurfaceVertex> vertices) {
    Surface s;
    s.material = std::move(material);
    s.vertices = std::move(vertices);
    return s;
  };
  auto vertex = [](Variant light, std::array<double, 3> rgb = {1.0, 0.75, 0.5}) {
    SurfaceVertex v;
    v.vertex = 3;
    v.uv = {0.5, -2.0};
    v.light = std::move(light);
    v.rgb = rgb;
    return v;
  };
  const std::vector<Variant> odd = {
      Variant::R4(0.75f),
      Variant::Currency(20000),
      Variant::Decimal({.scale = 2, .negative = true, .hi = 0, .lo = 12345}),
      Variant::Array(host::VarType::I4, {Variant(1), Variant(2)}),
      Variant::Array(host::VarType::I4, std::vector<Variant>(40, Variant(123))),
      Variant(nan),
      Variant(-inf),
      Variant(true),
      Variant::Null(),
      Variant(),
      Variant(bad),
      Variant(host::UnitsToText(std::u16string{u'a', char16_t{0xD800}})),
      Variant("quote\" tab\t \x01 \xC3\xA9"),
      Variant(std::string(130, 't')),
      Variant::Unknown("Gadget")};

  Level level;
  // Sectors: a list of points of every length at every width around the
  // edge, then sectors of odd values and surfaces.
  for (std::size_t points = 0; points <= 6; ++points) {
    for (int digits = 0; digits < 8; ++digits) {
      Sector& s = level.sectors.emplace_back();
      for (std::size_t p = 0; p < points; ++p)
        s.vertices.push_back({1.0 + static_cast<double>(p), std::pow(10.0, digits) + 0.5, -0.25});
    }
  }
  for (const Variant& value : odd) {
    Sector& s = level.sectors.emplace_back();
    s.flags = s.ambient = s.color_map = s.volume = s.layer = value;
    s.vertices = {{0.0, 2.0, 0.0}, {0.0, 2.0, 3.0}, {0.0, 3.5, 0.0}, {0.0, 3.5, 3.0}};
    s.surfaces = {surface(value, {vertex(value), vertex(1.5)})};
  }
  // Typed values that sweep across the edge of their line after a key.
  for (std::size_t width = 0; width < 80; ++width)
    level.sectors.emplace_back().flags = Variant::Unknown(std::string(width, 'g'));
  // Surface vertices that sweep across the edge of their line (a sector
  // each: one that does not fit takes its sector through the general
  // layout), surfaces without vertices, and numbers of no plain form.
  for (std::size_t width = 0; width < 24; ++width) {
    level.sectors.emplace_back().surfaces = {surface("wall.mat", {vertex(std::string(width, 'l'))}),
                                             surface(std::string(width, 'm'), {})};
  }
  level.sectors.emplace_back().surfaces = {
      surface("wall.mat", std::vector<SurfaceVertex>(9, vertex(-1)))};
  level.sectors.back().surfaces.back().stored_normal = Vec3{1.0, 0.0, 0.0};
  level.sectors.emplace_back().surfaces = {surface("wall.mat", {vertex(1.5, {nan, 0.0, 1.0})})};
  level.sectors.emplace_back().surfaces = {surface("wall.mat", {vertex(-1)})};
  level.sectors.back().surfaces.back().tx_scale = Variant(inf);
  level.sectors.emplace_back().surfaces = {
      surface(bad, {vertex(1.5, {1e308, -1.7976931348623157e308, 5e-324})})};
  level.sectors.back().surfaces.back().stored_normal = Vec3{0.0, -inf, 0.0};
  // Things: values lists of every length, a pair at the edge of its line,
  // odd names and values.
  for (std::size_t pairs = 0; pairs <= 4; ++pairs) {
    for (std::size_t width = 0; width < 70; width += 7) {
      Thing& t = level.things.emplace_back();
      t.template_name = "walkplayer";
      t.position = {2.0, 2.0, static_cast<double>(width)};
      for (std::size_t p = 0; p < pairs; ++p)
        t.values.push_back({"frame", std::string(width, 'v')});
    }
  }
  for (const Variant& value : odd) {
    Thing& t = level.things.emplace_back();
    t.template_name = t.layer = value;
    t.values = {{bad, "x"}, {"quote\"", std::string("\x01\xFE")}};
  }
  level.things.emplace_back().position = {nan, 0.0, 0.0};
  // Lights: plain, then odd values.
  level.lights.emplace_back();
  for (const Variant& value : odd) {
    Light& l = level.lights.emplace_back();
    l.range = l.flags = l.layer = value;
    l.intensity = {1.5, 12345678.901234567};
  }
  level.lights.emplace_back().rgb = {inf, 0.0, nan};

  Scenario scenario;
  scenario.level = level;
  std::ostringstream stream;
  WriteResultJson(stream, scenario, scenario, Trace(), 0, {}, 0);
  const std::string text = stream.str();
  EXPECT_EQ(text, JsonText(nlohmann::ordered_json::parse(text)));

  auto dump = [](const nlohmann::ordered_json& json) {
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  };
  const nlohmann::ordered_json written = nlohmann::ordered_json::parse(text);
  const nlohmann::ordered_json expected = LevelToJson(level);
  for (const nlohmann::ordered_json& written_level :
       {written["before"]["level"], written["level"]}) {
    for (const char* list : {"sectors", "things", "lights"}) {
      SCOPED_TRACE(list);
      ASSERT_EQ(written_level[list].size(), expected[list].size());
      for (std::size_t i = 0; i < expected[list].size(); ++i)
        EXPECT_EQ(dump(written_level[list][i]), dump(expected[list][i])) << "item " << i;
    }
  }
}

TEST_F(ResultTest, ReadsBackFromItsFileAsItReadsWhole) {
  Run();
  const std::string text = ResultText(session_, {{"Twinfold", 0x30, "X."}}, 1);
  const std::string path = ::testing::TempDir() + "/read_back.result.json";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  const RunFile streamed = LoadRunFile(path);
  const RunFile whole = ParseRunFile(nlohmann::json::parse(text));
  ASSERT_TRUE(streamed.is_result());
  EXPECT_EQ(JsonText(ScenarioToJson(*streamed.before)), JsonText(ScenarioToJson(*whole.before)));
  EXPECT_EQ(JsonText(ScenarioToJson(streamed.scenario)), JsonText(ScenarioToJson(whole.scenario)));
  EXPECT_EQ(JsonText(ScenarioToJson(streamed.scenario)),
            JsonText(ScenarioToJson(session_.Snapshot())));
  EXPECT_EQ(streamed.trace_size, session_.trace().size());
  EXPECT_EQ(whole.trace_size, session_.trace().size());
  EXPECT_EQ(streamed.lookups, session_.lookups());
  EXPECT_EQ(streamed.exit_code, 1);
  ASSERT_EQ(streamed.messages.size(), 1u);
  EXPECT_EQ(streamed.messages[0].text, "X.");
}

TEST(JsonText, IsIndentedKeepsShortPartsOnOneLineAndSurvivesBadText) {
  nlohmann::ordered_json document;
  document["short"] = {1, 2, 3};
  document["long"] = nlohmann::ordered_json::array();
  for (int i = 0; i < 30; ++i) document["long"].push_back(i * 1000);
  document["bad"] = std::string(
      "a\xff"
      "b");
  const std::string text = JsonText(document);
  EXPECT_THAT(text, ::testing::StartsWith("{\n  \"short\": [1, 2, 3],\n  \"long\": [\n    0,\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("\"bad\": \"a\xEF\xBF\xBD"
                                         "b\""));
  EXPECT_THAT(text, ::testing::EndsWith("}\n"));
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::string line;
         for (char c : text) {
           if (c == '\n')
             lines.push_back(line), line.clear();
           else
             line += c;
         }
         return lines;
       }())
    EXPECT_LE(line.size(), 100u) << line;
  EXPECT_EQ(nlohmann::json::parse(text)["long"].size(), 30u);
}

// Doubles are written as nlohmann writes them, also where the texts of
// earlier ones are kept for the next time: values that come again, values
// that take each other's place in what is kept, and every kind of double.
TEST(JsonLayout, WritesEachDoubleAsNlohmannDoesWhateverCameBefore) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                1.0,
                                100.0,
                                1e15,
                                1e16,
                                1e21,
                                1e-4,
                                1e-5,
                                1e-7,
                                0.1,
                                -123.456,
                                123456789012345680000.0,
                                5e-324,
                                2.2250738585072014e-308,
                                1.7976931348623157e308,
                                0.1 + 0.2};
  std::uint64_t bits = 0x123456789abcdefu;
  for (int i = 0; i < 5000; ++i) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
    values.push_back(values[static_cast<std::size_t>(i) % 7]);  // again and again
  }
  JsonLayout layout;
  layout.BeginArray();
  std::string expected = "[";
  for (double value : values) {
    layout.Double(value);
    if (expected.size() > 1) expected += ", ";
    expected += nlohmann::ordered_json(value).dump();
  }
  layout.End();
  EXPECT_EQ(layout.OneLineText(), expected + "]");
  // Numbers that JSON cannot hold, as texts.
  JsonLayout odd;
  odd.BeginArray();
  for (double value :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()})
    odd.Double(value);
  odd.End();
  EXPECT_EQ(odd.OneLineText(), R"(["NaN", "Infinity", "-Infinity"])");
}

}  // namespace
}  // namespace standin::testing
