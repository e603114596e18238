// Scenario files read and written again: nothing lost, every type kept.
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "host/utf16_text.h"
#include "standin/files/json_text.h"
#include "standin/files/typed_value_json.h"
#include "tests/standin/session_fixture.h"

namespace standin::testing {
namespace {

using host::Variant;

// Checks that scenario data survives the trip through JSON. The example file and scenarios built
// in code are parsed into a Scenario, and one of them is written with ScenarioToJson, parsed again
// and compared. Single values make the same trip through TypedValueToJson and ParseTypedValue,
// against tables of values and of expected JSON. The last test feeds altered copies of the example
// to ParseScenario. The tests share no state: those that need the example read it afresh through
// this path.
std::string ExamplePath() { return std::string(TWINFOLD_SOURCE_DIR) + "/examples/minimal.json"; }

TEST(ScenarioFile, TheExampleIsAccepted) {
  const Scenario scenario = LoadScenario(ExamplePath());
  // The size is asserted, not just expected, because the lines after it index into the vector and
  // a shorter one would be read out of range.
  ASSERT_EQ(scenario.level.sectors.size(), 2u);
  EXPECT_EQ(scenario.level.sectors[0].surfaces.size(), 6u);
  // Currency counts ten-thousandths, so 8500 units are version 0.85.
  EXPECT_EQ(scenario.state.version, Variant::Currency(8500));
  ASSERT_EQ(scenario.level.things.size(), 1u);
  EXPECT_EQ(scenario.level.things[0].values[0].first, "frame");
  EXPECT_EQ(scenario.level.lights.size(), 1u);
  EXPECT_FALSE(scenario.state.multi_selected[0].empty());
  // The current surface is a wall: its normal is horizontal.
  Session session(scenario);
  host::AutoObject app(session.App());
  std::int32_t sector = 0, surface = 0;
  app.call("GetCurSF", host::ByRef(sector), host::ByRef(surface));
  // The starting values fail both checks below (nz is 1, and nx and ny give a sum of 0), so the
  // test passes only if GetNormal really writes its outputs.
  double nx = 0, ny = 0, nz = 1;
  host::AutoObject(app.read("Level").call("GetSurface", host::ByRef(sector), host::ByRef(surface)))
      .call("GetNormal", host::ByRef(nx), host::ByRef(ny), host::ByRef(nz));
  EXPECT_EQ(nz, 0.0);
  // Exact equality suits a normal along an axis, such as (0, -1, 0), whose squares add up to 1
  // without rounding.
  EXPECT_EQ(nx * nx + ny * ny, 1.0);
}

TEST(ScenarioFile, TheFormatsDocumentShowsTheExampleFile) {
  std::ifstream doc(std::string(TWINFOLD_SOURCE_DIR) + "/docs/scenario.md");
  std::stringstream text;
  text << doc.rdbuf();
  const std::string markdown = text.str();
  // The search for the code block starts at this heading, so JSON blocks earlier in the document
  // are passed over. A document that can't be opened leaves the text empty and stops at the
  // assertion that follows.
  const std::size_t heading = markdown.find("## Full example");
  ASSERT_NE(heading, std::string::npos);
  const std::size_t start = markdown.find("```json\n", heading);
  ASSERT_NE(start, std::string::npos);
  // The opening fence with its newline is 8 characters long, so the JSON begins at start + 8. With
  // start at 100 and end at 150, the block is the 42 characters from 108.
  const std::size_t end = markdown.find("```", start + 8);
  ASSERT_NE(end, std::string::npos);
  nlohmann::json example;
  std::ifstream(ExamplePath()) >> example;
  // Parsed values are compared, so indentation and key order may differ between the document and
  // the file, but a missing key or another value fails.
  EXPECT_EQ(nlohmann::json::parse(markdown.substr(start + 8, end - start - 8)), example);
}

// The empty objects make a surface, a thing and a light exist with their fields left out. The
// expected values come from default-constructed structs instead of literals, so when a struct's
// default changes, the parser has to follow and this test needs no edit.
TEST(ScenarioFile, OmittedFieldsTakeTheEditorsDefaults) {
  const Scenario scenario = ScenarioFrom(R"({"level": {"sectors": [{"surfaces": [{}]}],
                                             "things": [{}], "lights": [{}]}})");
  const EditorState defaults;
  EXPECT_EQ(scenario.state.version, defaults.version);
  EXPECT_EQ(scenario.state.map_mode, defaults.map_mode);
  EXPECT_EQ(scenario.level.sectors[0].flags, Sector{}.flags);
  EXPECT_EQ(scenario.level.sectors[0].surfaces[0].tx_scale, Surface{}.tx_scale);
  EXPECT_FALSE(scenario.level.sectors[0].surfaces[0].stored_normal);
  EXPECT_EQ(scenario.level.things[0].template_name, Thing{}.template_name);
  EXPECT_EQ(scenario.level.lights[0].range, Light{}.range);
  EXPECT_TRUE(scenario.answers.empty());
  EXPECT_TRUE(scenario.faults.empty());
}

TEST(ScenarioFile, WritingAndReadingAgainKeepsEverything) {
  Scenario scenario = LoadScenario(ExamplePath());
  // These numbers are easily lost in text: 1e-300 turns to 0 under a fixed number of decimals, and
  // -0.0 loses its sign when written as a plain 0.
  scenario.level.sectors[1].surfaces[2].stored_normal = Vec3{0, 1e-300, -0.0};
  scenario.state.undo = {{"Twinfold", {{"sector", 1, {1, 3}}, {"thing", 0, {1}}}}};
  scenario.state.keys_sent = {{0, 65}, {2, 65}};
  scenario.state.multi_selected[6] = {4, 5};
  // One answer carries an argument list and the next has none (nullopt), so the trip must keep the
  // absence of a list as well as its contents.
  scenario.answers.push_back({"Surface[0,5]", "GetVertexLight", Variant::R4(2.5f),
                              std::vector<Variant>{Variant(0), Variant("x")}});
  scenario.answers.push_back({"App", "Version", Variant::Null(), std::nullopt});
  Fault status;
  status.object = "Level";
  status.member = "AddSector";
  status.call = 0;
  status.kind = Fault::Kind::Status;
  // The constant is above the largest int32, so the cast keeps its 32 bits and gives a negative
  // number, which the file must bring back unchanged.
  status.status = static_cast<std::int32_t>(0x8001010A);
  status.form = host::CallForm::Read;
  scenario.faults.push_back(status);
  scenario.faults.push_back({"Thing", "Layer", 3, Fault::Kind::Missing, "", 0, std::nullopt});

  const std::string text = JsonText(ScenarioToJson(scenario));
  const Scenario again = ParseScenario(nlohmann::json::parse(text));
  // Equal texts show that the parser kept what the writer wrote. A field that the writer left out
  // would be missing from both texts, which is why the checks below compare fields with the
  // original scenario.
  EXPECT_EQ(JsonText(ScenarioToJson(again)), text);
  EXPECT_EQ(again.level.sectors[1].surfaces[2].stored_normal,
            scenario.level.sectors[1].surfaces[2].stored_normal);
  // In ordinary floating-point comparison -0.0 equals 0.0, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(again.level.sectors[1].surfaces[2].stored_normal->z));
  ASSERT_EQ(again.answers.size(), 2u);
  EXPECT_EQ(again.answers[0].args, scenario.answers[0].args);
  EXPECT_EQ(again.answers[0].value, Variant::R4(2.5f));
  EXPECT_FALSE(again.answers[1].args);
  ASSERT_EQ(again.faults.size(), 2u);
  EXPECT_EQ(again.faults[0].status, status.status);
  EXPECT_EQ(again.faults[0].form, host::CallForm::Read);
  EXPECT_EQ(again.faults[1].kind, Fault::Kind::Missing);
  EXPECT_EQ(again.state.undo.size(), 1u);
  EXPECT_EQ(again.state.undo[0].records[0].args, (std::vector<std::int32_t>{1, 3}));
}

TEST(ScenarioFile, TypedValuesKeepTheirTypeAndValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The table favours the ends of each range and values that a neighbouring type could swallow: I8
  // 5 must not come back as a plain integer, and 2147483648 is one more than a 32-bit integer
  // holds. The lowest int is written as -2147483647 - 1 because the literal 2147483648 doesn't fit
  // an int.
  const Variant values[] = {
      Variant(7),
      Variant(-2147483647 - 1),
      Variant::I8(2147483648LL),
      Variant::I8(5),
      Variant::I8(std::numeric_limits<std::int64_t>::min()),
      Variant(0.1),
      Variant(2.0),
      Variant(-0.0),
      Variant(std::numeric_limits<double>::infinity()),
      Variant("text with \"quotes\" and ünïcode"),
      Variant(""),
      Variant(true),
      Variant(false),
      Variant::R4(0.1f),
      Variant::R4(-3.5f),
      Variant::Currency(8500),
      Variant::Currency(-1),
      Variant::Currency(std::numeric_limits<std::int64_t>::max()),
      Variant::Currency(std::numeric_limits<std::int64_t>::min()),
      Variant::Date(45000.75),
      Variant::Null(),
      Variant(),
      Variant::I1(-128),
      Variant::I2(-32768),
      Variant::Int(-5),
      Variant::UI1(255),
      Variant::UI2(65535),
      Variant::UI4(4294967295u),
      Variant::UI8(18446744073709551615ull),
      Variant::UInt(17),
      Variant::ErrorCode(static_cast<std::int32_t>(0x80004005)),
      Variant::Decimal({28, true, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu}),
      Variant::Decimal({0, false, 0, 0}),
      Variant::Decimal({3, false, 0, 1000}),
      Variant::Unknown("a handle"),
      Variant::Array(host::VarType::UI1, {}),
      Variant::Array(host::VarType::I8, {Variant::I8(1), Variant::I8(-1)}),
      Variant::Array(host::VarType::Variant, {Variant(7), Variant::R4(0.5f), Variant::Null()}),
      Variant("\xED\xA0\x80"),                   // U+D800 alone
      Variant("a\xED\xBF\xBF\xF0\x9F\x98\x80"),  // U+DFFF alone, then a pair
      Variant(host::NullText()),
      Variant(host::TextOfBstr({false, u"ab", 0x43})),
      Variant(host::TextOfBstr({false, u"", 0xFE})),
      Variant(host::TextOfBstr({false, {0xD800}, 0x00})),
  };
  for (const Variant& value : values) {
    const nlohmann::json written = TypedValueToJson(value);
    const Variant read = ParseTypedValue(JsonAt(written, ""));
    EXPECT_EQ(read, value) << host::Describe(value) << " written " << written.dump();
    if (value.type() == host::VarType::R8) {
      EXPECT_EQ(std::signbit(read.real()), std::signbit(value.real())) << host::Describe(value);
    }
  }
  // NaN is kept out of the table because it compares unequal even to itself; its type and its
  // being NaN are checked instead.
  const Variant not_a_number = ParseTypedValue(JsonAt(TypedValueToJson(Variant(nan)), ""));
  EXPECT_EQ(not_a_number.type(), host::VarType::R8);
  EXPECT_TRUE(std::isnan(not_a_number.real()));
}

TEST(ScenarioFile, NaturalTypesAreWrittenPlainAndOthersTyped) {
  // Currency 8500 becomes 0.85, but the largest one becomes text, since its 19 digits are more
  // than a double holds. A decimal keeps its scale: 123400 with scale 4 is 12.3400, trailing zeros
  // included. Text with a lone surrogate is listed as UTF-16 units, where 0xD800 is 55296, and the
  // odd byte 0x43 shows as 67.
  const struct {
    Variant value;
    const char* json;
  } cases[] = {
      {Variant(3), "3"},
      {Variant(2.0), "2.0"},
      {Variant("x"), "\"x\""},
      {Variant(true), "true"},
      {Variant::I8(3), R"({"vt":"I8","value":3})"},
      {Variant::R4(1.5f), R"({"vt":"R4","value":1.5})"},
      {Variant::Currency(8500), R"({"vt":"CY","value":0.85})"},
      {Variant::Currency(std::numeric_limits<std::int64_t>::max()),
       R"({"vt":"CY","value":"922337203685477.5807"})"},
      {Variant::Null(), R"({"vt":"NULL"})"},
      {Variant(), R"({"vt":"EMPTY"})"},
      {Variant::ErrorCode(static_cast<std::int32_t>(0x80020005)),
       R"({"vt":"ERROR","value":"0x80020005"})"},
      {Variant::Decimal({4, true, 0, 123400}), R"({"vt":"DECIMAL","value":"-12.3400"})"},
      {Variant::Decimal({2, false, 0, 5}), R"({"vt":"DECIMAL","value":"0.05"})"},
      {Variant::Unknown("u"), R"({"vt":"UNKNOWN","value":"u"})"},
      {Variant::Array(host::VarType::I2, {Variant::I2(1)}),
       R"({"vt":"ARRAY","of":"I2","value":[{"vt":"I2","value":1}]})"},
      {Variant("a\xED\xA0\x80"), R"({"vt":"BSTR","utf16":[97,55296]})"},
      {Variant(host::NullText()), R"({"vt":"BSTR","null":true})"},
      {Variant(""), R"("")"},
      {Variant(host::TextOfBstr({false, u"ab", 0x43})),
       R"({"vt":"BSTR","value":"ab","odd_byte":67})"},
      {Variant(host::TextOfBstr({false, {0xDC00}, 0x43})),
       R"({"vt":"BSTR","utf16":[56320],"odd_byte":67})"},
  };
  // The dumped text is compared, so key order and number spelling count too: 2.0 must not shrink
  // to 2, which would read back as an integer.
  for (const auto& c : cases) EXPECT_EQ(TypedValueToJson(c.value).dump(), c.json);
}

TEST(ScenarioFile, CurrencyIsReadExactlyFromNumbersAndDecimalText) {
  // 0.8499 has no exact double, so multiplying by 10000 and cutting off the fraction could end at
  // 8498. The lowest amount has a magnitude one unit above the highest, so it can't be built as a
  // positive int64 and then negated.
  const struct {
    const char* json;
    std::int64_t units;
  } cases[] = {
      {"0.85", 8500},
      {"\"0.85\"", 8500},
      {"8.5", 85000},
      {"0.8499", 8499},
      {"-0.0001", -1},
      {"\"-922337203685477.5808\"", std::numeric_limits<std::int64_t>::min()},
      {"\"+12.50000\"", 125000},
      {"\".5\"", 5000},
      {"7", 70000},
      {"123456789.1234", 1234567891234},
  };
  for (const auto& c : cases) {
    // Parsing the table's text gives each case its own JSON type: 7 is an integer, 0.85 a
    // floating-point number and the quoted forms are strings.
    const nlohmann::json value = {{"vt", "CY"}, {"value", nlohmann::json::parse(c.json)}};
    EXPECT_EQ(ParseTypedValue(JsonAt(value, "")), Variant::Currency(c.units)) << c.json;
  }
}

// Every node of the example, replaced in turn by values of other JSON
// types: the parse either accepts the file or refuses it with a
// BadInput Error, and never fails in any other way.
TEST(ScenarioFile, AnyMutationOfTheExampleIsAcceptedOrRefusedCleanly) {
  nlohmann::json example;
  std::ifstream(ExamplePath()) >> example;
  // Besides wrong types, the list has numbers of awkward size: -1 is below any index, and
  // 4294967296 is 2^32, one more than 32 bits can hold.
  const nlohmann::json replacements[] = {
      nullptr, -1, 4294967296LL, 0.5, "x", nlohmann::json::array(), nlohmann::json::object(), true};
  // The paths of every leaf and of every container above one.
  std::set<std::string> paths;
  const nlohmann::json leaves = example.flatten();
  for (const auto& leaf : leaves.items())
    for (nlohmann::json::json_pointer at(leaf.key()); !at.empty(); at = at.parent_pointer())
      paths.insert(at.to_string());
  int refused = 0, accepted = 0;
  for (const std::string& path : paths) {
    for (const nlohmann::json& replacement : replacements) {
      // A fresh copy for each case means that exactly one node differs from the example.
      nlohmann::json mutated = example;
      mutated[nlohmann::json::json_pointer(path)] = replacement;
      // Only Error is caught. Another exception, such as one from the JSON library, escapes the
      // loop and fails the test.
      try {
        ParseScenario(mutated);
        ++accepted;
      } catch (const Error& e) {
        ++refused;
        EXPECT_FALSE(std::string(e.what()).empty()) << path;
      }
    }
  }
  // Both counts must be above zero, so a loop that ran over no paths, or a parser that gave one
  // answer to everything, can't pass.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace standin::testing
