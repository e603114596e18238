/*
 * Judges a finished run by comparing the level and host state before it with those after it, and
 * formats the verdict as a text table. VerifyRun finds the plane, replays the selection walk and
 * pairs sources with copies, then turns each pair and four checks of the whole run into rows. A
 * row passes when its fault list is empty, and the report passes when all rows do and a plane was
 * found. The row builders take the run as read-only and dereference its state after the run, so
 * that state must be present. FormatReport works from the finished report alone.
 */
#include "standin/verify/verify.h"

#include <algorithm>
#include <cmath>

#include "standin/files/model_layout.h"
#include "standin/runs/copy_pairs.h"
#include "standin/runs/show.h"
#include "standin/verify/copy_checks.h"

namespace standin::render {
namespace {

// Must equal the plug-in's message character for character, because the messages are compared as
// whole strings.
constexpr const char* kFinished = "TWINFOLD HAS FINISHED.";
constexpr const char* kUndoGroup = "Twinfold";

// An object as the files write it, type and all.
std::string ObjectText(const Level& level, ObjectKind kind, std::size_t index) {
  JsonLayout layout;
  switch (kind) {
    case ObjectKind::Sector:
      LayOutSector(layout, level.sectors[index]);
      break;
    case ObjectKind::Thing:
      LayOutThing(layout, level.things[index]);
      break;
    case ObjectKind::Light:
      LayOutLight(layout, level.lights[index]);
      break;
  }
  return layout.OneLineText();
}

// Takes the source from the level before the run and the copy from the level after it, so a source
// altered by the run can't distort the comparison. Both indices must be in range.
CopyCheck CheckPair(const Plane& plane, const CopyPair& pair, const Level& before,
                    const Level& after) {
  switch (pair.kind) {
    case ObjectKind::Sector:
      return CheckSectorCopy(plane, before.sectors[pair.source], after.sectors[pair.copy]);
    case ObjectKind::Thing:
      return CheckThingCopy(plane, before.things[pair.source], after.things[pair.copy]);
    case ObjectKind::Light:
      return CheckLightCopy(plane, before.lights[pair.source], after.lights[pair.copy]);
  }
  // Reached only by a kind outside the enumerators; it gives an empty result.
  return {};
}

bool SourceExists(const Level& level, const CopyPair& pair) {
  return pair.source >= 0 && static_cast<std::size_t>(pair.source) < CountOf(level, pair.kind);
}

// An object that was in the level before must be there after the run as
// it was, field for field.
bool Unchanged(const RunRecord& run, ObjectKind kind, std::int32_t index) {
  const auto i = static_cast<std::size_t>(index);
  // The bounds test comes first and covers objects that the run removed. Objects are matched by
  // index, so if one were removed from the middle, those after it would show as changed as well.
  // The index must already be valid in the level before.
  return i < CountOf(run.after->level, kind) &&
         ObjectText(run.before.level, kind, i) == ObjectText(run.after->level, kind, i);
}

// The tests run from the least complete pair to the full one, and each early return keeps a
// missing or invalid index from reaching the lookups below.
CheckRow PairRow(const RunRecord& run, const std::optional<Plane>& plane, const CopyPair& pair) {
  CheckRow row{KindName(pair.kind),
               pair.source >= 0 ? Label(pair.kind, pair.source) : "",
               pair.copy >= 0 ? Label(pair.kind, pair.copy) : "",
               "",
               {}};
  if (pair.source < 0) {
    row.checked = "a new " + row.kind;
    row.faults.push_back("no selected or current " + row.kind + " explains this new object");
    return row;
  }
  if (!SourceExists(run.before.level, pair)) {
    row.checked = "the source";
    row.faults.push_back(row.source + " is not in the level");
    return row;
  }
  if (pair.copy < 0) {
    row.checked = "the copy";
    row.faults.push_back("the run made no copy of " + row.source);
    return row;
  }
  if (plane) {
    CopyCheck check = CheckPair(*plane, pair, run.before.level, run.after->level);
    row.checked = std::move(check.checked);
    row.faults = std::move(check.faults);
  } else {
    // Not a fault of this row: the missing plane fails the report as a whole in passed(), while
    // the source is still checked below.
    row.checked = "no plane to check against";
  }
  // Checked apart from the copy, so a row can report both a wrong copy and a damaged source.
  if (!Unchanged(run, pair.kind, pair.source))
    row.faults.push_back("the source " + row.source + " has changed");
  return row;
}

// Covers the objects of the level before the run that are no pair's source; objects the run added
// are not looked at here.
CheckRow OthersRow(const RunRecord& run, const std::vector<CopyPair>& pairs) {
  CheckRow row{"others", "", "", "", {}};
  std::size_t others = 0;
  for (ObjectKind kind : {ObjectKind::Sector, ObjectKind::Thing, ObjectKind::Light}) {
    const std::size_t count = CountOf(run.before.level, kind);
    // Marking by index counts an object once even if several pairs name it. A source outside the
    // level is skipped, as its own row already reports it. With three things and sources 0 and 1,
    // only thing 2 is left to check.
    std::vector<bool> is_source(count, false);
    for (const CopyPair& p : pairs)
      if (p.kind == kind && p.source >= 0 && static_cast<std::size_t>(p.source) < count)
        is_source[static_cast<std::size_t>(p.source)] = true;
    for (std::size_t i = 0; i < count; ++i) {
      const auto index = static_cast<std::int32_t>(i);
      if (is_source[i]) continue;
      ++others;
      if (!Unchanged(run, kind, index))
        row.faults.push_back(Label(kind, index) + " was not mirrored but has changed");
    }
  }
  row.checked = Count(others, "object", "objects") + " not mirrored, unchanged";
  return row;
}

CheckRow RunEndRow(const RunRecord& run, const Walk& walk) {
  // A refused run is expected to end in order too, but with the refusal as its message in place of
  // the finishing one.
  const std::string expected = walk.refusal.empty() ? kFinished : walk.refusal;
  CheckRow row{"run", "", "", "exit code 0, \"" + expected + "\"", {}};
  // The exit code is optional, and an empty optional differs from 0, so a run without an exit code
  // fails here and is shown as "none".
  if (run.exit_code != 0) {
    row.faults.push_back("the run ended with exit code " +
                         (run.exit_code ? std::to_string(*run.exit_code) : std::string("none")));
  }
  // Any one of the messages may be the expected one; further messages are no fault.
  const bool said = std::any_of(run.messages.begin(), run.messages.end(),
                                [&](const auto& m) { return m.text == expected; });
  if (!said) {
    std::string shown;
    // Only the first line of each message is quoted, which keeps the fault on one line of the
    // report.
    for (const platform::ShownMessage& m : run.messages)
      shown += (shown.empty() ? "" : "; ") + m.text.substr(0, m.text.find('\n'));
    row.faults.push_back("the plug-in did not say \"" + expected + "\"" +
                         (shown.empty() ? std::string() : " (it showed: " + shown + ")"));
  }
  return row;
}

CheckRow UndoRow(const RunRecord& run, const Walk& walk, const std::vector<CopyPair>& pairs) {
  CheckRow row{"undo", "", "", "", {}};
  const std::vector<UndoGroup>& before = run.before.state.undo;
  const std::vector<UndoGroup>& after = run.after->state.undo;
  if (!walk.refusal.empty()) {  // a refusal leaves the history alone
    row.checked = "no undo group opened";
    // Compares the number of groups only, not their contents.
    if (after.size() != before.size()) row.faults.push_back("the refused run opened an undo group");
    return row;
  }
  // Built from every pair that has a copy, even one without a known source, since the undo group
  // should record whatever was added. Copies 3 and 4 of things give "thing 3" and "thing 4".
  std::vector<std::string> expected;
  for (const CopyPair& p : pairs)
    if (p.copy >= 0)
      expected.push_back(std::string(KindName(p.kind)) + " " + std::to_string(p.copy));
  row.checked = "group \"" + std::string(kUndoGroup) + "\" with " +
                Count(expected.size(), "record", "records") + ", one per copy";
  // Returns early because the last group is the run's own only if exactly one was added. Past this
  // test the list can't be empty, so back() is valid.
  if (after.size() != before.size() + 1) {
    row.faults.push_back(
        "the run opened " +
        std::to_string(static_cast<long>(after.size()) - static_cast<long>(before.size())) +
        " undo groups, not 1");
    return row;
  }
  const UndoGroup& group = after.back();
  if (group.name != kUndoGroup) row.faults.push_back("the group is named \"" + group.name + "\"");
  // The plug-in records its copies in the walk's order, sectors first, then
  // things, then lights: the order of the pairs.
  std::vector<std::string> recorded;
  for (const UndoRecord& r : group.records)
    recorded.push_back(r.kind + " " + std::to_string(r.index));
  // The order counts as well as the contents: the same records in another sequence are a fault.
  if (recorded != expected) {
    auto join = [](const std::vector<std::string>& v) {
      std::string out;
      for (const std::string& s : v) out += (out.empty() ? "" : ", ") + s;
      return out.empty() ? std::string("none") : out;
    };
    row.faults.push_back("it records " + join(recorded) + "; the copies are " + join(expected));
  }
  return row;
}

CheckRow SelectionRow(const RunRecord& run, const Walk& walk) {
  // Indexed by selection kind, so the names must stay in the order of the state's multi_selected
  // lists and cover all kSelectionKinds of them.
  static constexpr const char* kKinds[] = {"sectors", "surfaces", "vertices", "things",
                                           "edges",   "lights",   "frames"};
  if (!walk.refusal.empty()) {  // a refusal leaves the selection alone
    CheckRow row{"selection", "", "", "multi-selection left as it was", {}};
    for (int kind = 0; kind < kSelectionKinds; ++kind) {
      if (run.after->state.multi_selected[kind] != run.before.state.multi_selected[kind])
        row.faults.push_back(std::string("the selection of ") + kKinds[kind] + " has changed");
    }
    return row;
  }
  CheckRow row{"selection", "", "", "multi-selection of all seven kinds cleared", {}};
  for (int kind = 0; kind < kSelectionKinds; ++kind) {
    const std::size_t left = run.after->state.multi_selected[kind].size();
    if (left) row.faults.push_back(std::to_string(left) + " " + kKinds[kind] + " still selected");
  }
  return row;
}

}  // namespace

// Warnings have no part in this. The plane is required because without it the pair rows hold no
// check of the geometry.
bool VerifyReport::passed() const {
  return plane &&
         std::all_of(rows.begin(), rows.end(), [](const CheckRow& r) { return r.faults.empty(); });
}

VerifyReport VerifyRun(const RunRecord& run) {
  VerifyReport report;
  report.plane = PlaneIfAny(run.before, report.plane_problem);
  // Worked out from the state before the run, so it says what should have happened regardless of
  // what did.
  const Walk walk = WalkSelection(run.before.state);
  report.why_none = walk.why_none;
  const std::vector<CopyPair> pairs = PairCopies(run);
  for (const CopyPair& pair : pairs) {
    report.rows.push_back(PairRow(run, report.plane, pair));
    // Counts only complete pairs. A new object without a source, or a source without a copy, has a
    // fault in its row instead.
    if (pair.copy >= 0 && pair.source >= 0) ++report.copies;
  }
  // The four rows for the whole run are added even when there are no pairs, so a run that mirrors
  // nothing is still checked for side effects.
  report.rows.push_back(OthersRow(run, pairs));
  report.rows.push_back(RunEndRow(run, walk));
  report.rows.push_back(UndoRow(run, walk, pairs));
  report.rows.push_back(SelectionRow(run, walk));
  for (const UnmirroredFrame& frame : UnmirroredFrames(run, pairs))
    report.warnings.push_back(Describe(frame));
  return report;
}

std::string FormatReport(const VerifyReport& report) {
  std::string out;
  if (report.plane) {
    const Plane& p = *report.plane;
    out += "Mirror plane: through " + ShowPoint(p.point) + ", normal " + ShowPoint(p.normal) +
           " (sector " + std::to_string(p.sector) + ", surface " + std::to_string(p.surface) +
           ")\n";
    const double length = Length(p.normal);
    // Only a note in the output; a normal that isn't of unit length doesn't fail the report.
    if (std::abs(length - 1) > 1e-9) {
      out += "  the normal's length is " + ShowNumber(length) +
             ": copies are moved as the plug-in moves them, which is no true mirror image\n";
    }
  } else {
    out += "Mirror plane: none, " + report.plane_problem + "\n";
  }
  // Starting widths are the lengths of the headings "kind", "source", "copy" and "checked"; longer
  // cells widen their column.
  std::size_t width[4] = {4, 6, 4, 7};
  for (const CheckRow& r : report.rows) {
    width[0] = std::max(width[0], r.kind.size());
    width[1] = std::max(width[1], r.source.size());
    width[2] = std::max(width[2], r.copy.size());
    width[3] = std::max(width[3], r.checked.size());
  }
  auto cell = [](const std::string& text, std::size_t w) {
    // Needs w to be at least the text's length, as the subtraction is unsigned and would wrap
    // round. The loop above ensures that, and the "-" for an empty cell fits too. With w = 6, "S0"
    // gets 6 - 2 + 2 = 6 spaces.
    return text + std::string(w - text.size() + 2, ' ');
  };
  out += "\n" + cell("kind", width[0]) + cell("source", width[1]) + cell("copy", width[2]) +
         cell("checked", width[3]) + "result\n";
  int failed = 0;
  for (const CheckRow& r : report.rows) {
    out += cell(r.kind, width[0]) + cell(r.source.empty() ? "-" : r.source, width[1]) +
           cell(r.copy.empty() ? "-" : r.copy, width[2]) + cell(r.checked, width[3]) +
           (r.faults.empty() ? "ok" : "FAILED") + "\n";
    // Counts rows, not faults: a row with three faults adds one.
    if (!r.faults.empty()) ++failed;
    for (const std::string& fault : r.faults) out += "    " + fault + "\n";
  }
  if (!report.warnings.empty()) {
    out += "\nWarning: " + Count(report.warnings.size(), "frame value was", "frame values were") +
           " copied unchanged, not mirrored (a warning, not a failure):\n";
    for (const std::string& warning : report.warnings) out += "  " + warning + "\n";
  }
  out += "\n";
  // Since an incomplete pair always carries a fault, passing with no copies means there were no
  // pairs at all.
  if (report.passed() && report.copies == 0) {
    out +=
        "Passed: nothing was to be mirrored (" + report.why_none + "), and nothing has changed.\n";
  } else if (report.passed()) {
    out += "Passed: " + std::to_string(report.copies) +
           (report.copies == 1 ? " copy is the mirror image of its source"
                               : " copies are mirror images of their sources") +
           ", everything else is as it was.\n";
  } else {
    // The missing plane has no row of its own, so it is added here. Two failed rows and no plane
    // give 3 checks, and the count can't be 0 when the report fails.
    if (!report.plane) ++failed;
    out += "FAILED: " + std::to_string(failed) + (failed == 1 ? " check" : " checks") +
           " did not pass.\n";
  }
  return out;
}

}  // namespace standin::render
