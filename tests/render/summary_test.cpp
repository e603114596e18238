/*
 * Checks the text that RunSummary makes of a run record: exit code, messages, added objects, undo
 * records, selection, mode and host. The records come from running the plug-in in process on
 * example levels, one of them with a fault put in. Where no example gives the wanted state, the
 * test edits its own copy of the record, as the summary is made from the record alone.
 */
#include "standin/runs/summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/render/in_process_run.h"

namespace {

using testing::HasSubstr;

// Counts the lines that begin with the given text. The search includes the line break before them,
// so the very first line of the text is not counted; stepping on by one keeps the same break from
// being found again.
std::size_t CountLines(const std::string& text, const std::string& start) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find("\n" + start, at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(RunSummaryTest, TellsWhatTheHostHoldsAfterTheRun) {
  const standin::render::RunRecord run = render_test::ExampleRun("sample_level.json");
  const std::string summary = standin::render::RunSummary(run);
  EXPECT_THAT(summary, HasSubstr("exit code 0"));
  EXPECT_THAT(summary, HasSubstr("  [Twinfold] TWINFOLD HAS FINISHED.\n"));
  // The labels of the objects added, after the ones that were there.
  const std::size_t sectors = run.before.level.sectors.size();
  // Copies are appended, so the first one's label is the number of sectors there were before: with
  // four, S0 to S3, the copies are S4, S5 and S6.
  EXPECT_THAT(summary,
              HasSubstr("(S" + std::to_string(sectors) + " S" + std::to_string(sectors + 1) + " S" +
                        std::to_string(sectors + 2) + ")"));
  // One line per undo record.
  const standin::UndoGroup& group = run.after->state.undo.back();
  EXPECT_THAT(summary, HasSubstr("\"Twinfold\": " + std::to_string(group.records.size())));
  // The three kinds together must make up the whole group, so a record that is left out or listed
  // twice breaks the sum.
  EXPECT_EQ(CountLines(summary, "    sector ") + CountLines(summary, "    thing ") +
                CountLines(summary, "    light "),
            group.records.size());
  EXPECT_THAT(summary, HasSubstr("Multi-selection: cleared (before the run: 3 sectors, 3 things, "
                                 "3 lights)"));
  EXPECT_THAT(summary, HasSubstr("Mode: surface mode before, light mode after"));
}

TEST(RunSummaryTest, ShowsTheErrorReportAndWhatStaysSelected) {
  standin::Scenario scenario = standin::LoadScenario(render_test::ExamplePath("sample_level.json"));
  standin::Fault fault;
  fault.object = "Light";
  fault.member = "Update";
  fault.description = "The light is locked.";
  scenario.faults.push_back(fault);
  // The failing update ends the run before the selection is cleared, which is why the counts below
  // are still those of the start.
  const std::string summary = standin::render::RunSummary(
      standin::render::RunRecordFromJson(render_test::RunInProcess(scenario), "locked_light.json"));
  EXPECT_THAT(summary, HasSubstr("exit code 1"));
  // The report's second line is indented under its first.
  EXPECT_THAT(summary, HasSubstr("[Application Error] Exception EOleException in module "));
  EXPECT_THAT(summary, HasSubstr("\n    The light is locked."));
  EXPECT_THAT(summary, HasSubstr("3 sectors, 3 things, 3 lights still selected"));
}

// Which host was served and what the plug-in asked of it, and counts in
// their singular where there is one.
TEST(RunSummaryTest, SaysWhichHostWasServed) {
  standin::render::RunRecord run = render_test::ExampleRun("thing_mode.json");
  // Makes sure that the count in the expected text is that of a run which did look names up.
  ASSERT_GT(run.lookups, 0);
  const std::string calls = std::to_string(run.trace_size) + " host calls, " +
                            std::to_string(run.lookups) + " look-ups of member names\n";
  EXPECT_THAT(standin::render::RunSummary(run),
              HasSubstr("\nHost: declared the types of its objects; " + calls));
  // The flag has three states: true, false and not recorded. In the last, the counts must follow
  // "Host: " directly, with no statement about types before them.
  run.declared_types = false;
  EXPECT_THAT(standin::render::RunSummary(run),
              HasSubstr("\nHost: declared no types for its objects (--no-types); " + calls));
  run.declared_types.reset();  // a result file of before the host was recorded
  EXPECT_THAT(standin::render::RunSummary(run), HasSubstr("\nHost: " + calls));
}

TEST(RunSummaryTest, OneOfAKindIsCountedInTheSingular) {
  standin::render::RunRecord run = render_test::ExampleRun("sample_level.json");
  // All lists are emptied first, since kinds without a selection are left out of the text. List 0
  // is shown as sectors and list 2 as vertices, whose singular is not just the plural without its
  // s. The closing parenthesis in the expected text rules out a further kind.
  for (auto& selected : run.before.state.multi_selected) selected.clear();
  run.before.state.multi_selected[0] = {0};
  run.before.state.multi_selected[2] = {0};
  EXPECT_THAT(standin::render::RunSummary(run), HasSubstr("(before the run: 1 sector, 1 vertex)"));
}

}  // namespace
