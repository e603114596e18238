// Odd answers: every member whose result the plug-in converts or compares,
// answered with a value of each automation type that a host might send
// instead of the one it should. Each run must come out as the conversion
// rules say: the converted number where it is used next, or the run ended
// at that very call with the report of the named error.
//
// Two tables: how each odd value converts (to int, as a count's last index,
// compared with an integer, compared with the version threshold), and for
// each member where its converted result shows in the calls that follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "harness/fake_object.h"
#include "host/decimal.h"
#include "host/dispatch.h"
#include "platform/error.h"
#include "standin/model/scenario.h"
#include "tests/render/in_process_run.h"
#include "tests/support/levels.h"

namespace faults_test {
namespace {

using host::Variant;
using nlohmann::json;

// What one conversion makes of a value: a number, "below every number"
// (a null in a comparison), or a named error ("EVariantError: ...").
struct Expect {
  enum class Kind { Number, Below, Failure };
  Kind kind = Kind::Number;
  long double number = 0;
  std::string error;
};

Expect N(long double number) { return {Expect::Kind::Number, number, ""}; }
const Expect kBelow{Expect::Kind::Below, 0, ""};
const Expect kTypeConversion{Expect::Kind::Failure, 0,
                             "EVariantError: Invalid variant type conversion"};
const Expect kInvalidOperation{Expect::Kind::Failure, 0,
                               "EVariantError: Invalid variant operation"};
const Expect kInvalidFloatingPoint{Expect::Kind::Failure, 0,
                                   "EInvalidOp: Invalid floating point operation"};
// The version check: passes (at least 0.85) or refuses.
const Expect kPasses = N(1);
const Expect kRefused = N(0);

struct OddValue {
  const char* name;
  Variant value;
  Expect to_int;      // converted to a 32-bit integer
  Expect last_index;  // as a count: count - 1, then to int
  Expect compared;    // the number it compares as with an integer constant
  Expect version;     // compared with the version threshold 0.85
};

// A DECIMAL written as its digits, the places given being its scale.
Variant Dec(std::string_view text) {
  host::DecimalParts parts;
  EXPECT_TRUE(host::DecimalFromText(text, parts)) << text;
  return Variant::Decimal(parts);
}

constexpr long double k2Pow40 = 1099511627776.0L;
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// The decimal separator of these runs is ".".
const std::vector<OddValue>& OddValues() {
  static const std::vector<OddValue> values = {
      {"Empty", Variant(), N(0), N(-1), kInvalidOperation, kInvalidOperation},
      {"Null", Variant::Null(), kTypeConversion, kTypeConversion, kBelow, kRefused},
      {"True", Variant(true), N(-1), N(-2), N(-1), kRefused},
      {"False", Variant(false), N(0), N(-1), N(0), kRefused},
      {"NumberText", Variant("2"), N(2), N(1), N(2), kPasses},
      {"FractionText", Variant("2.5"), N(2), N(2), N(2.5L), kPasses},
#ifndef _WIN32
      // Under a full stop, the POSIX conversion refuses a comma; Windows's
      // own conversion reads it as a thousands separator.
      {"CommaText", Variant("2,5"), kTypeConversion, kTypeConversion, kTypeConversion,
       kTypeConversion},
#endif
      {"OtherText", Variant("two"), kTypeConversion, kTypeConversion, kTypeConversion,
       kTypeConversion},
      {"HugeDouble", Variant(1e300), kInvalidFloatingPoint, kInvalidFloatingPoint, N(1e300L),
       kInvalidFloatingPoint},
      {"NaN", Variant(std::numeric_limits<double>::quiet_NaN()), kInvalidFloatingPoint,
       kInvalidFloatingPoint, kInvalidFloatingPoint, kInvalidFloatingPoint},
      {"Infinity", Variant(std::numeric_limits<double>::infinity()), kInvalidFloatingPoint,
       kInvalidFloatingPoint, N(kInf), kInvalidFloatingPoint},
      {"MinusInfinity", Variant(-std::numeric_limits<double>::infinity()), kInvalidFloatingPoint,
       kInvalidFloatingPoint, N(-kInf), kInvalidFloatingPoint},
      {"NegativeZero", Variant(-0.0), N(0), N(-1), N(0), kRefused},
      {"Currency", Variant::Currency(15000), N(2), N(0), N(1.5L), kPasses},
      {"Int64", Variant::I8(1099511627776), kInvalidFloatingPoint, kInvalidFloatingPoint,
       N(k2Pow40), kPasses},
      {"NegativeInt64", Variant::I8(-1099511627776), kInvalidFloatingPoint, kInvalidFloatingPoint,
       N(-k2Pow40), kRefused},
      {"UnsignedInt64", Variant::UI8(4294967296u), kInvalidFloatingPoint, kInvalidFloatingPoint,
       N(4294967296.0L), kPasses},
      // Decimals: exact, every place read (a double would take
      // 2.50000000000000000001 for a half).
      {"Decimal", Dec("2.00"), N(2), N(1), N(2), kPasses},
      {"DecimalHalf", Dec("2.5"), N(2), N(2), N(2.5L), kPasses},
      {"DecimalOddHalf", Dec("3.5"), N(4), N(2), N(3.5L), kPasses},
      {"DecimalAboveHalf", Dec("2.50000000000000000001"), N(3), N(2), N(2.5L), kPasses},
      {"DecimalNegative", Dec("-1.5"), N(-2), N(-2), N(-1.5L), kRefused},
      {"Decimal28Places", Dec("1.5000000000000000000000000001"), N(2), N(1), N(1.5L), kPasses},
      {"DecimalVersionHalf", Dec("0.84995"), N(1), N(0), N(0.84995L), kPasses},
      {"DecimalBelowVersion", Dec("0.8499499999999999999999999999"), N(1), N(0), N(0.8499L),
       kRefused},
      {"DecimalBeyond32Bits", Dec("2147483648.5"), kInvalidFloatingPoint, kInvalidFloatingPoint,
       N(2147483648.5L), kPasses},
      {"Decimal96Bits", Dec("-79228162514264337593543950335"), kInvalidFloatingPoint,
       kInvalidFloatingPoint, N(-7.9e28L), kRefused},
      {"Object", Variant(host::ObjectRef(std::make_shared<harness::FakeObject>())), kTypeConversion,
       kTypeConversion, kTypeConversion, kTypeConversion},
  };
  return values;
}

// The levels the members are answered on. Sector 0 holds the plane
// (x = 0); sector 1 is a box with six surfaces of four vertices; three
// things, each with three values; three lights.
enum class Setup {
  Selected,  // sector 1, thing 0 and lights 0, 1, 2 multi-selected; Surface mode
  SectorMode,
  ThingMode,
  LightMode,
};

standin::Scenario Level(Setup setup) {
  using plugin_test::Vec3;
  standin::Scenario s = plugin_test::PlaneScenario({0, 0, 0}, {1, 0, 0});
  s.state.version = Variant::Currency(8500);
  s.level.sectors.push_back(plugin_test::Box({1, 0, 0}, {3, 2, 2}));
  for (int i = 0; i < 3; ++i) {
    standin::Thing thing = plugin_test::MakeThing({1.0 + i, 1, 0});
    thing.values = {{"Frame", "(1/2/3:0/90/0)"}, {"name", "guard"}, {"frame", "(4/5/6:0)"}};
    s.level.things.push_back(thing);
    s.level.lights.push_back(plugin_test::MakeLight({1.0 + i, 0, 2}));
  }
  switch (setup) {
    case Setup::Selected:
      s.state.map_mode = std::int32_t{1};
      s.state.multi_selected[0] = {1};
      s.state.multi_selected[3] = {0};
      s.state.multi_selected[5] = {0, 1, 2};
      break;
    case Setup::SectorMode:
      s.state.map_mode = std::int32_t{0};
      break;
    case Setup::ThingMode:
      s.state.map_mode = std::int32_t{3};
      break;
    case Setup::LightMode:
      s.state.map_mode = std::int32_t{5};
      break;
  }
  return s;
}

// The member answered: every object of a kind, or one object by its
// label; with `args`, only calls with these arguments.
struct Target {
  std::string object;
  std::string member;
  std::optional<std::vector<Variant>> args;
};

bool Answered(const json& entry, const Target& target) {
  const std::string object = entry.at("object");
  if (object != target.object && !object.starts_with(target.object + "[")) return false;
  if (entry.at("member") != target.member) return false;
  if (!target.args) return true;
  std::vector<json> in;
  for (const Variant& v : *target.args) in.push_back(v.signed_value());
  return entry.at("in") == json(in);
}

// A member row: where the member is answered, and what its converted
// result shows: `expect` says it for an odd value, `observe` reads it off
// a run that went past the answered call (`first` is that call's index).
struct Member {
  const char* name;
  Target target;
  Setup setup;
  std::function<std::string(const OddValue&)> expect;
  std::function<std::string(const json& run, std::size_t first)> observe;
};

std::string Failure(const std::string& error, int reading) {
  return "exit 1, " + error + ", at reading " + std::to_string(reading);
}

std::string Int(long double n) { return std::to_string(static_cast<long long>(n)); }

bool Equals(const Expect& compared, int constant) {
  return compared.kind == Expect::Kind::Number && compared.number == constant;
}

bool AtMostZero(const Expect& compared) {
  return compared.kind == Expect::Kind::Below || compared.number <= 0;
}

// The first call of `member` from `from` on, or the trace's size.
std::size_t Next(const json& trace, std::size_t from, const std::string& member) {
  for (std::size_t i = from; i < trace.size(); ++i) {
    if (trace[i].at("member") == member) return i;
  }
  return trace.size();
}

// To int: the number shows as argument `position` of the next call of `next`.
Member ToIntInto(const char* name, Target target, Setup setup, std::string next, int position) {
  return {name, target, setup,
          [=](const OddValue& v) {
            if (v.to_int.kind == Expect::Kind::Failure) return Failure(v.to_int.error, 1);
            return next + " gets " + Int(v.to_int.number);
          },
          [=](const json& run, std::size_t first) {
            const json& trace = run.at("trace");
            const std::size_t i = Next(trace, first + 1, next);
            if (i == trace.size()) return "no " + next;
            return next + " gets " + trace[i].at("in").at(position).dump();
          }};
}

// The calls of `loop` after the answered call, up to the next call of
// `stop`, and how often the answered member was read before it.
std::string Loop(const json& run, std::size_t first, const Target& target, const std::string& loop,
                 const std::string& stop) {
  const json& trace = run.at("trace");
  int calls = 0, readings = 0;
  for (std::size_t i = first; i < trace.size() && trace[i].at("member") != stop; ++i) {
    if (trace[i].at("member") == loop) ++calls;
    if (Answered(trace[i], target)) ++readings;
  }
  return loop + " x" + std::to_string(calls) + " after " + std::to_string(readings) + " readings";
}

std::string Calls(const std::string& loop, long double last, int readings) {
  return loop + " x" + std::to_string(last < 0 ? 0 : static_cast<int>(last) + 1) + " after " +
         std::to_string(readings) + " readings";
}

// A count read once: its last index bounds the loop of `loop`.
Member CountOf(const char* name, Target target, Setup setup, std::string loop, std::string stop) {
  return {name, target, setup,
          [=](const OddValue& v) {
            if (v.last_index.kind == Expect::Kind::Failure) return Failure(v.last_index.error, 1);
            return Calls(loop, v.last_index.number, 1);
          },
          [=](const json& run, std::size_t first) { return Loop(run, first, target, loop, stop); }};
}

// A count compared with 0 first; only when greater is it read again for
// its last index.
Member CompareThenCount(const char* name, Target target, Setup setup, std::string loop,
                        std::string stop) {
  return {name, target, setup,
          [=](const OddValue& v) {
            if (v.compared.kind == Expect::Kind::Failure) return Failure(v.compared.error, 1);
            if (AtMostZero(v.compared)) return Calls(loop, -1, 1);
            if (v.last_index.kind == Expect::Kind::Failure) return Failure(v.last_index.error, 2);
            return Calls(loop, v.last_index.number, 2);
          },
          [=](const json& run, std::size_t first) { return Loop(run, first, target, loop, stop); }};
}

const char* const kRefusals[] = {
    nullptr,
    "CANNOT MIRROR IN SURFACE MODE, TRY SECTOR MODE.",
    "CANNOT MIRROR IN VERTEX MODE, TRY SECTOR MODE.",
    nullptr,
    "CANNOT MIRROR IN EDGE MODE, TRY SECTOR MODE.",
    nullptr,
    "CANNOT MIRROR IN FRAME MODE, TRY THING MODE.",
};

std::string LastMessage(const json& run) {
  const json& messages = run.at("messages");
  return messages.empty() ? "no message" : messages.back().at("text").get<std::string>();
}

std::vector<Member> Members() {
  using V = std::vector<Variant>;
  const Setup sel = Setup::Selected;
  return {
      {"Version",
       {"App", "Version", {}},
       sel,
       [](const OddValue& v) -> std::string {
         if (v.version.kind == Expect::Kind::Failure) return Failure(v.version.error, 1);
         return v.version.number != 0 ? "goes on with NMultiSelected"
                                      : "REQUIRES VOK VERSION 8.5 OR HIGHER.";
       },
       [](const json& run, std::size_t first) -> std::string {
         const json& trace = run.at("trace");
         if (first + 1 < trace.size())
           return "goes on with " + trace[first + 1].at("member").get<std::string>();
         return LastMessage(run);
       }},
      // The mode check's first count: not equal to 0 skips the rest of it.
      // The walk reads the same count again (readings 2 and 3).
      {"ModeCheckNMultiSelected",
       {"App", "NMultiSelected", V{0}},
       sel,
       [](const OddValue& v) -> std::string {
         if (v.compared.kind == Expect::Kind::Failure) return Failure(v.compared.error, 1);
         if (!AtMostZero(v.compared) && v.last_index.kind == Expect::Kind::Failure) {
           return Failure(v.last_index.error, 3);
         }
         return Equals(v.compared, 0) ? "NMultiSelected [3]" : "GetCurSF";
       },
       [](const json& run, std::size_t first) -> std::string {
         const json& next = run.at("trace").at(first + 1);
         const std::string called = next.at("member");
         return called == "NMultiSelected" ? called + " " + next.at("in").dump() : called;
       }},
      // Nothing multi-selected: the mode check reads the mode up to four
      // times, and the walk reads it again for each kind's fallback.
      {"MapMode",
       {"App", "MapMode", {}},
       Setup::LightMode,
       [](const OddValue& v) -> std::string {
         if (v.compared.kind == Expect::Kind::Failure) return Failure(v.compared.error, 1);
         for (int mode : {1, 2, 4, 6}) {
           if (Equals(v.compared, mode)) return kRefusals[mode];
         }
         std::string current = "current:";
         if (Equals(v.compared, 0)) current += " CurSC";
         if (Equals(v.compared, 3)) current += " CurTH";
         if (Equals(v.compared, 5)) current += " CurLT";
         return current;
       },
       [](const json& run, std::size_t) -> std::string {
         for (const char* refusal : kRefusals) {
           if (refusal && LastMessage(run) == refusal) return refusal;
         }
         std::string current = "current:";
         for (const json& e : run.at("trace")) {
           const std::string member = e.at("member");
           if (member == "CurSC" || member == "CurTH" || member == "CurLT") current += " " + member;
         }
         return current;
       }},
      CompareThenCount("WalkNMultiSelected", {"App", "NMultiSelected", V{5}}, sel, "GetSelectedLT",
                       "ClearMultiselection"),
      ToIntInto("GetSelectedSC", {"App", "GetSelectedSC", {}}, sel, "GetSector", 0),
      ToIntInto("GetSelectedTH", {"App", "GetSelectedTH", {}}, sel, "GetThing", 0),
      ToIntInto("GetSelectedLT", {"App", "GetSelectedLT", {}}, sel, "GetLight", 0),
      ToIntInto("CurSC", {"App", "CurSC", {}}, Setup::SectorMode, "GetSector", 0),
      ToIntInto("CurTH", {"App", "CurTH", {}}, Setup::ThingMode, "GetThing", 0),
      ToIntInto("CurLT", {"App", "CurLT", {}}, Setup::LightMode, "GetLight", 0),
      ToIntInto("PlaneVertex", {"Surface", "GetVertex", V{0}}, sel, "GetVertex", 0),
      ToIntInto("AddSector", {"Level", "AddSector", {}}, sel, "SaveUndoForSector", 0),
      ToIntInto("AddThing", {"Level", "AddThing", {}}, sel, "SaveUndoForThing", 0),
      ToIntInto("AddLight", {"Level", "AddLight", {}}, sel, "SaveUndoForLight", 0),
      ToIntInto("AddSurface", {"Sector", "AddSurface", {}}, sel, "GetSurface", 0),
      CountOf("SectorNVertices", {"Sector", "NVertices", {}}, sel, "AddVertex", "Update"),
      CountOf("NSurfaces", {"Sector", "NSurfaces", {}}, sel, "AddSurface", "NMultiSelected"),
      CountOf("SurfaceNVertices", {"Surface[1,0]", "NVertices", {}}, sel, "InsertVertex", "Update"),
      ToIntInto("SurfaceVertex", {"Surface", "GetVertex", V{1}}, sel, "InsertVertex", 1),
      ToIntInto("VertexLight", {"Surface", "GetVertexLight", {}}, sel, "SetVertexLight", 1),
      CompareThenCount("NValues", {"Thing", "NValues", {}}, sel, "AddValue", "Update"),
  };
}

// The error that ended a run with exit code 1, "KIND: message", as its
// report names it.
std::optional<std::string> ReportedError(const json& run) {
  const json& messages = run.at("messages");
  if (run.at("exit_code") != 1 || messages.empty()) return std::nullopt;
  static const std::regex report("Exception (\\w+) in module \\S+ at [0-9A-F]{8}\\.\n(.*)\\.");
  const std::string text = messages.back().at("text");
  std::smatch m;
  if (!std::regex_match(text, m, report)) return std::nullopt;
  return m[1].str() + ": " + m[2].str();
}

// What a run came to: the report of an error that ended it at the answered
// member (which reading of it), or what `observe` reads off it.
std::string Outcome(const json& run, const Member& member) {
  const json& trace = run.at("trace");
  std::size_t first = trace.size();
  int readings = 0;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (!Answered(trace[i], member.target)) continue;
    if (first == trace.size()) first = i;
    ++readings;
  }
  if (first == trace.size()) return "the member was never called";
  const std::optional<std::string> error = ReportedError(run);
  if (error && Answered(trace.back(), member.target) &&
      trace.back().value("error", std::string()).empty()) {
    return Failure(*error, readings);
  }
  return member.observe(run, first);
}

TEST(OddAnswersTest, EachConvertedResultComesOutAsTheConversionRulesSay) {
  std::vector<std::string> wrong;
  std::size_t runs = 0;
  for (const Member& member : Members()) {
    for (const OddValue& odd : OddValues()) {
      standin::Scenario scenario = Level(member.setup);
      scenario.answers.push_back(
          {member.target.object, member.target.member, odd.value, member.target.args});
      const json run = render_test::RunInProcess(scenario);
      ++runs;
      const std::string want = member.expect(odd);
      const std::string got = Outcome(run, member);
      if (got != want) {
        wrong.push_back(std::string(member.name) + " answered " + odd.name + ": " + got +
                        "; expected " + want);
      }
    }
  }
  std::cout << runs << " runs: " << Members().size() << " members, " << OddValues().size()
            << " odd values each\n";
  std::string text;
  for (const std::string& w : wrong) text += "\n  " + w;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << runs << " runs differ:" << text;
}

// Results that the plug-in calls members on. A value that holds no object
// fails at its first use, not where it is stored, so the calls before that
// use are made; an object of another kind fails there too, as it does not
// offer the member called.
struct ObjectMember {
  const char* name;
  Target target;
  const char* last_call;  // the member of the last call made before the first use
  int answered;           // the answered calls made by then (the copy's lookup too)
  const char* first_use;  // the member first called on the result
};

const ObjectMember kObjectMembers[] = {
    {"Level", {"App", "Level", {}}, "Level", 1, "GetSector"},
    {"PlaneSector", {"Level", "GetSector", {}}, "GetVertex", 1, "GetVertex"},
    {"PlaneSurface", {"Level", "GetSurface", {}}, "GetSurface", 1, "GetVertex"},
    {"SourceSurface", {"Sector", "GetSurface", {}}, "GetSurface", 2, "GetFlags"},
    {"SourceThing", {"Level", "GetThing", {}}, "GetThing", 2, "Template"},
    {"SourceLight", {"Level", "GetLight", {}}, "GetLight", 2, "GetXYZ"},
};

std::string ReportAfterLastCall(const json& run, const Target& target) {
  const std::optional<std::string> error = ReportedError(run);
  if (!error) return "exit " + run.at("exit_code").dump() + ", " + LastMessage(run);
  const json& trace = run.at("trace");
  const std::string last = trace.empty() ? "no call" : trace.back().at("member").get<std::string>();
  const auto answered =
      std::count_if(trace.begin(), trace.end(), [&](const json& e) { return Answered(e, target); });
  return *error + ", after " + last + ", " + std::to_string(answered) + " answered";
}

TEST(OddAnswersTest, AResultWithoutItsObjectFailsAtItsFirstUse) {
  const Variant not_objects[] = {Variant(), Variant::Null(), Variant(std::int32_t{3}),
                                 Variant("Level"), Variant(true)};
  std::vector<std::string> wrong;
  for (const ObjectMember& member : kObjectMembers) {
    std::vector<std::pair<Variant, std::string>> answers;
    for (const Variant& v : not_objects) {
      answers.push_back({v, "EOleError: Variant does not reference an automation object"});
    }
    answers.push_back({Variant(host::ObjectRef(std::make_shared<harness::FakeObject>())),
                       std::string("EOleError: Method '") + member.first_use +
                           "' not supported by automation object"});
    for (const auto& [value, error] : answers) {
      standin::Scenario scenario = Level(Setup::Selected);
      scenario.answers.push_back({member.target.object, member.target.member, value, {}});
      const std::string got =
          ReportAfterLastCall(render_test::RunInProcess(scenario), member.target);
      const std::string want = error + ", after " + member.last_call + ", " +
                               std::to_string(member.answered) + " answered";
      if (got != want) {
        wrong.push_back(std::string(member.name) + " answered " + host::Describe(value) + ": " +
                        got + "; expected " + want);
      }
    }
  }
  std::string text;
  for (const std::string& w : wrong) text += "\n  " + w;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " runs differ:" << text;
}

// The clean runs of the levels: every member row reads its member, and
// each observation holds what the level's own answers give.
TEST(OddAnswersTest, TheLevelsReachEveryAnsweredMember) {
  for (const Member& member : Members()) {
    SCOPED_TRACE(member.name);
    const json run = render_test::RunInProcess(Level(member.setup));
    EXPECT_EQ(run.at("exit_code"), 0) << LastMessage(run);
    EXPECT_NE(Outcome(run, member), "the member was never called");
  }
}

}  // namespace
}  // namespace faults_test
