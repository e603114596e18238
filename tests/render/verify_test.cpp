/*
 * Checks VerifyRun, which compares a run's level before and after and gives rows of faults, a
 * count of copies and warnings. Untouched runs of the examples must pass. Then the sample level's
 * result is damaged as JSON, one case at a time, and read back into a record, and the fault must
 * turn up on the row it belongs to. The last tests alter the scenario instead, so that the plug-in
 * itself refuses, is stopped by a host error, or meets frame values it cannot mirror.
 */
#include "standin/verify/verify.h"

#include <gtest/gtest.h>

#include <functional>

#include "standin/runs/summary.h"
#include "tests/render/in_process_run.h"
#include "tests/support/case_name.h"

namespace {

using nlohmann::json;
using standin::render::CheckRow;
using standin::render::RunRecordFromJson;
using standin::render::VerifyReport;
using standin::render::VerifyRun;

// The sample level's result, made once: the plug-in's run on it.
const json& SampleResult() {
  // Shared by all the fault cases and therefore const: a case has to copy it before doing damage.
  static const json result = render_test::ExampleResult("sample_level.json");
  return result;
}

// Gives one line per fault, as "thing T3: ...". Rows of the run as a whole have an empty source,
// so their lines read "run : ...", with a space before the colon; the host error test searches for
// just that.
std::string AllFaults(const VerifyReport& report) {
  std::string out;
  for (const CheckRow& r : report.rows)
    for (const std::string& f : r.faults) out += r.kind + " " + r.source + ": " + f + "\n";
  return out;
}

class ExampleVerifyTest : public testing::TestWithParam<const char*> {};

TEST_P(ExampleVerifyTest, ThePlugInsRunPasses) {
  const standin::render::RunRecord run = render_test::ExampleRun(GetParam());
  const VerifyReport report = VerifyRun(run);
  EXPECT_TRUE(report.passed()) << standin::render::FormatReport(report);
  // Every object the run added is the copy of a source.
  const auto added = run.after->level.sectors.size() + run.after->level.things.size() +
                     run.after->level.lights.size() - run.before.level.sectors.size() -
                     run.before.level.things.size() - run.before.level.lights.size();
  // Without this, a run that copied nothing would agree with a report of 0 copies.
  EXPECT_GT(added, 0u);
  EXPECT_EQ(report.copies, static_cast<int>(added));
  EXPECT_NE(standin::render::FormatReport(report).find("Passed: "), std::string::npos);
  EXPECT_TRUE(report.warnings.empty()) << standin::render::FormatReport(report);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleVerifyTest,
                         testing::Values("sample_level.json", "sector_mode.json",
                                         "thing_mode.json"),
                         render_test::ExampleTestName);

// A fault put into the sample level's result, and the row that must report it.
struct FaultCase {
  const char* name;
  // Edits the result before it is parsed, so the damage takes the same way into a record as a
  // result file would.
  std::function<void(json&)> damage;
  const char* kind;
  const char* source;  // the row's source label, "" for the rows of the run
  const char* fault;   // part of the fault's text
};
using test_support::PrintTo;

class VerifyFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(VerifyFaultTest, IsReportedOnItsRow) {
  const FaultCase& c = GetParam();
  // A copy of its own, so that the damage does not reach the next case.
  json result = SampleResult();
  c.damage(result);
  const VerifyReport report = VerifyRun(RunRecordFromJson(result, "damaged.json"));
  EXPECT_FALSE(report.passed());
  bool found = false;
  for (const CheckRow& r : report.rows) {
    // Both kind and source must match, so the right text on another object's row does not count.
    // Further faults on other rows are allowed, as one damage can break several rules.
    if (r.kind != c.kind || r.source != c.source) continue;
    for (const std::string& f : r.faults) found = found || f.find(c.fault) != std::string::npos;
  }
  EXPECT_TRUE(found) << "expected \"" << c.fault << "\" on " << c.kind << " " << c.source
                     << "; found:\n"
                     << AllFaults(report);
  EXPECT_NE(standin::render::FormatReport(report).find("FAILED"), std::string::npos);
}

// In the sample level S0, S2, S3 are copied to S4, S5, S6, T3, T1, T2 to T4,
// T5, T6 and L0, L2, L3 to L4, L5, L6; S1, T0 and L1 are not mirrored.
json& Sector(json& r, int i) { return r["level"]["sectors"][i]; }
// The reference points into the result itself, so assigning through it is what does the damage.
// Indices 4 to 6 are copies, lower ones the level's own objects.
json& Thing(json& r, int i) { return r["level"]["things"][i]; }

// Damage to a copy is expected on the row of its source: with a surface erased from S6, S3's row
// must say that 5 surfaces are left. Damage to an object that was not mirrored goes to the
// "others" row, and an added object that is nobody's copy to a row without a source.
INSTANTIATE_TEST_SUITE_P(
    Damage, VerifyFaultTest,
    testing::Values(
        FaultCase{"CopyVertexMoved", [](json& r) { Sector(r, 4)["vertices"][3][0] = 24.5; },
                  "sector", "S0", "vertex 3 is"},
        FaultCase{"CopyVertexOffByMoreThanRounding",
                  [](json& r) {
                    json& x = Sector(r, 4)["vertices"][3][0];
                    // Sets an upper limit to the tolerance: if verify allowed differences of 1e-5,
                    // this case would fail.
                    x = x.get<double>() + 1e-5;
                  },
                  "sector", "S0", "vertex 3 is"},
        // A surface without area (references 0, 1, 0: no normal to face
        // by) still has its references reversed, not rotated.
        FaultCase{"SurfaceWithoutAreaRotated",
                  [](json& r) {
                    // The source surface is changed in both levels alike; changed in one only, it
                    // would be reported as a source that has changed.
                    for (json* level : {&r["before"]["level"], &r["level"]}) {
                      json& refs = (*level)["sectors"][0]["surfaces"][0]["vertices"];
                      refs = json::array({refs[0], refs[1], refs[0]});
                    }
                    json& copy = Sector(r, 4)["surfaces"][0]["vertices"];
                    // The list A, B, A reads the same backwards, so the plain copy made here would
                    // be right. Exchanging the first two names then gives B, A, A, which is the
                    // list rotated, and position 0 names B instead of A. With no normal to
                    // compare, only the order of the names can show this.
                    copy = Sector(r, 0)["surfaces"][0]["vertices"];
                    const json first = copy[0]["vertex"];
                    copy[0]["vertex"] = copy[1]["vertex"], copy[1]["vertex"] = first;
                  },
                  "sector", "S0", "surface 0 position 0 names vertex"},
        FaultCase{"SurfaceNotReversed",
                  [](json& r) {
                    json& refs = Sector(r, 4)["surfaces"][0]["vertices"];
                    const json first = refs[0]["vertex"], last = refs[3]["vertex"];
                    const json second = refs[1]["vertex"], third = refs[2]["vertex"];
                    // Exchanging the outer and the inner pair turns the four names round once
                    // more, back to the source's sense, so the mirrored surface faces the wrong
                    // way. Only the names move; the other attributes stay at their positions. The
                    // names were saved first because these assignments overwrite them.
                    refs[0]["vertex"] = last, refs[3]["vertex"] = first;
                    refs[1]["vertex"] = third, refs[2]["vertex"] = second;
                  },
                  "sector", "S0", "surface 0 faces"},
        FaultCase{"AttributesFollowedTheReversal",
                  [](json& r) {
                    json& refs = Sector(r, 5)["surfaces"][2]["vertices"];
                    // Only the order of the vertex names is reversed in a copy, while UVs keep
                    // their positions. This gives the UVs a reversal would produce if it moved
                    // whole references.
                    std::swap(refs[0]["uv"], refs[3]["uv"]);
                  },
                  "sector", "S2", "surface 2 position 0 UV"},
        FaultCase{"SurfaceValueChangedItsType",
                  [](json& r) { Sector(r, 4)["surfaces"][0]["extra_light"] = 0.25; }, "sector",
                  "S0", "surface 0 extra light"},
        FaultCase{"SectorPropertyNotCopied", [](json& r) { Sector(r, 6)["ambient"] = 0.0; },
                  "sector", "S3", "ambient"},
        FaultCase{"SurfaceMissing", [](json& r) { Sector(r, 6)["surfaces"].erase(5); }, "sector",
                  "S3", "5 surfaces"},
        FaultCase{"FrameNotReflected",
                  [](json& r) { Thing(r, 4)["values"][1][1] = "(13/4/-3:0/0/0)"; }, "thing", "T3",
                  "value 1 frame position"},
        FaultCase{"FrameTailChanged",
                  [](json& r) { Thing(r, 4)["values"][3][1] = "(17/4/0:0/-90/0)"; }, "thing", "T3",
                  "value 3 frame tail"},
        FaultCase{"OrientationReflected",
                  [](json& r) {
                    Thing(r, 5)["orient"] = {0.0, -15.0, 0.0};
                  },
                  "thing", "T1", "orientation"},
        FaultCase{"ThingPositionNotReflected",
                  [](json& r) {
                    Thing(r, 6)["position"] = {9.4, 3.6, 0.0};
                  },
                  "thing", "T2", "position is"},
        FaultCase{"LightIntensityChanged",
                  [](json& r) { r["level"]["lights"][5]["intensity"][1] = 0.0; }, "light", "L2",
                  "intensity"},
        FaultCase{"LightCopyMissing",
                  [](json& r) {
                    // L6 is the last light, so erasing it shifts no other label.
                    r["level"]["lights"].erase(6);
                    r["host"]["undo"][0]["records"].erase(8);  // its record names it
                  },
                  "light", "L3", "no copy"},
        FaultCase{"ObjectNoSourceExplains",
                  [](json& r) { r["level"]["things"].push_back(Thing(r, 0)); }, "thing", "",
                  "explains"},
        FaultCase{"SourceChanged", [](json& r) { Sector(r, 0)["ambient"] = 0.9; }, "sector", "S0",
                  "has changed"},
        FaultCase{"OtherObjectChanged", [](json& r) { Sector(r, 1)["flags"] = 1; }, "others", "",
                  "S1 was not mirrored"},
        FaultCase{"SelectionLeft", [](json& r) { r["host"]["multi_selected"]["edges"] = {0}; },
                  "selection", "", "1 edges still selected"},
        FaultCase{"UndoGroupNamed", [](json& r) { r["host"]["undo"][0]["name"] = "Mirror"; },
                  "undo", "", "named \"Mirror\""},
        FaultCase{"UndoRecordMissing", [](json& r) { r["host"]["undo"][0]["records"].erase(0); },
                  "undo", "", "it records sector 5"},
        FaultCase{"RunEndedWithAnError", [](json& r) { r["exit_code"] = 1; }, "run", "",
                  "exit code 1"},
        FaultCase{"RunNeverEnded",
                  [](json& r) {
                    // A null exit code stands for a run that did not end by itself, and the report
                    // writes it as "none".
                    r["exit_code"] = nullptr;
                    r["reason"] = "the plug-in did not end within 300 s and was stopped";
                  },
                  "run", "", "exit code none"},
        FaultCase{"NoFinishedMessage", [](json& r) { r["messages"] = json::array(); }, "run", "",
                  "did not say \"TWINFOLD HAS FINISHED.\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerifyRunTest, RefusedRunPassesWhenNothingChanged) {
  struct Case {
    double version;
    int mode;
    bool select;
    const char* message;
  };
  // The first case is refused for its version although mode and selection are in order: 0.84 falls
  // below the 8.5 of the message, which the host would give as 0.85. The second has a version that
  // is accepted, so the refusal comes from the mode, here with nothing selected.
  for (const Case& c : {Case{0.84, 1, true, "REQUIRES VOK VERSION 8.5 OR HIGHER."},
                        Case{0.9, 6, false, "CANNOT MIRROR IN FRAME MODE, TRY THING MODE."}}) {
    standin::Scenario scenario =
        standin::LoadScenario(render_test::ExamplePath("sample_level.json"));
    scenario.state.version = c.version;
    scenario.state.map_mode = std::int32_t{c.mode};
    if (!c.select) scenario.state.multi_selected = {};
    const auto run = RunRecordFromJson(render_test::RunInProcess(scenario), "refused.json");
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].text, c.message);
    const VerifyReport report = VerifyRun(run);
    EXPECT_TRUE(report.passed()) << standin::render::FormatReport(report);
    // A refusal is a correct outcome, so the report passes with no copies.
    EXPECT_EQ(report.copies, 0);
    EXPECT_NE(standin::render::FormatReport(report).find("nothing was to be mirrored"),
              std::string::npos);

    // The same run with a copy left behind, or the selection cleared, fails.
    json damaged = render_test::RunInProcess(scenario);
    // The added light has no source that was to be mirrored, so the run no longer counts as one
    // that changed nothing.
    damaged["level"]["lights"].push_back(damaged["level"]["lights"][0]);
    EXPECT_FALSE(VerifyRun(RunRecordFromJson(damaged, "refused.json")).passed());
  }
}

// A host that fails while the second thing is being copied: the run ends
// with the error report, and verify names the incomplete copy.
TEST(VerifyRunTest, RunEndedByAHostErrorFails) {
  standin::Scenario scenario = standin::LoadScenario(render_test::ExamplePath("sample_level.json"));
  standin::Fault fault;
  fault.object = "Thing";
  fault.member = "AddValue";
  // T3 is copied first. Three of its values are added and the fourth call fails, so its copy holds
  // 3 of 5; T1, which comes after it, gets no copy at all.
  fault.call = 4;  // the lift platform's fourth value
  fault.description = "out of memory";
  scenario.faults.push_back(fault);
  const auto run = RunRecordFromJson(render_test::RunInProcess(scenario), "failing_host.json");
  EXPECT_EQ(run.exit_code, 1);
  const VerifyReport report = VerifyRun(run);
  EXPECT_FALSE(report.passed());
  const std::string faults = AllFaults(report);
  EXPECT_NE(faults.find("thing T3: the copy has 3 values, the source 5"), std::string::npos)
      << faults;
  EXPECT_NE(faults.find("thing T1: the run made no copy"), std::string::npos) << faults;
  EXPECT_NE(faults.find("run : the run ended with exit code 1"), std::string::npos) << faults;
}

// A value named as a frame whose text is not in the frame form is copied
// unchanged, as it should be; verify passes and warns of each, and summary
// lists them, so that an unmirrored path does not go unseen.
TEST(VerifyRunTest, FrameValuesNotInTheFrameFormAreWarnedOf) {
  standin::Scenario scenario = standin::LoadScenario(render_test::ExamplePath("thing_mode.json"));
  auto& values = scenario.level.things[0].values;
  // The first value lacks the colon and the second the opening parenthesis, so neither is in the
  // frame form. Upper and lower case do not matter in the name, but the whole name must match,
  // which leaves "frames" out. Text before the parenthesis and a missing closing one do no harm,
  // as the fourth value shows.
  values.push_back({"frame", "(1/2/0)"});
  values.push_back({"FRAME", "1/2/0:0/0/0"});
  values.push_back({"frames", "(1/2/0)"});         // no frame name: nothing to warn of
  values.push_back({"Frame", "path (1/2/0:end"});  // in the frame form: mirrored
  const auto run = RunRecordFromJson(render_test::RunInProcess(scenario), "frames.json");
  const VerifyReport report = VerifyRun(run);
  const std::string text = standin::render::FormatReport(report);
  EXPECT_TRUE(report.passed()) << text;
  const std::vector<std::string> expected = {
      "T0's value \"frame\" = \"(1/2/0)\" is not in the frame form (x/y/z:...): T1 has it "
      "unchanged, not mirrored",
      "T0's value \"FRAME\" = \"1/2/0:0/0/0\" is not in the frame form (x/y/z:...): T1 has it "
      "unchanged, not mirrored"};
  // The whole list is compared, so a warning for either of the last two values would fail here, as
  // would another order.
  EXPECT_EQ(report.warnings, expected);
  EXPECT_NE(text.find("\nWarning: 2 frame values were copied unchanged, not mirrored (a warning, "
                      "not a failure):\n  " +
                      expected[0] + "\n  " + expected[1] + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nPassed: 1 copy is the mirror image of its source"), std::string::npos)
      << text;
  // The summary must list the same two warnings without verify having to be run on the record
  // first.
  const std::string summary = standin::render::RunSummary(run);
  EXPECT_NE(summary.find("\nWarning: 2 frame values were copied unchanged, not mirrored:\n  " +
                         expected[0] + "\n  " + expected[1] + "\n"),
            std::string::npos)
      << summary;
}

}  // namespace
