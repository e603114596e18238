/*
 * Builds the plain-text report of a finished run by comparing its state before with its state
 * after. RunSummary writes the sections in a fixed order, and the helpers above it each format one
 * piece. New objects and undo groups are taken to be those past the earlier counts, and the
 * closing warning comes from pairing the copies with their sources through PairCopies and
 * UnmirroredFrames.
 */
#include "standin/runs/summary.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/convert.h"
#include "standin/runs/copy_pairs.h"
#include "standin/runs/show.h"

namespace standin::render {
namespace {

struct KindName {
  const char* one;
  const char* many;
};
// Selection uses the slot number of multi_selected as the index here, so the order must follow the
// mode codes: 0 is sector, 3 is thing, 5 is light.
constexpr std::array<KindName, kSelectionKinds> kSelectionNames = {{{"sector", "sectors"},
                                                                    {"surface", "surfaces"},
                                                                    {"vertex", "vertices"},
                                                                    {"thing", "things"},
                                                                    {"edge", "edges"},
                                                                    {"light", "lights"},
                                                                    {"frame", "frames"}}};

// The host that was served: whether it declared its objects' types (a
// host run with --no-types does not), and what the plug-in asked of it.
std::string Host(const RunRecord& run) {
  std::string out = "Host: ";
  // When the file does not say whether types were declared, the clause is left out rather than
  // guessed, and the line starts with the call count.
  if (run.declared_types) {
    out += *run.declared_types ? "declared the types of its objects"
                               : "declared no types for its objects (--no-types)";
    out += "; ";
  }
  return out + Count(run.trace_size, "host call", "host calls") + ", " +
         Count(static_cast<std::size_t>(run.lookups), "look-up of a member name",
               "look-ups of member names") +
         "\n";
}

std::string Selection(const EditorState& state) {
  std::string out;
  for (int kind = 0; kind < kSelectionKinds; ++kind) {
    const std::size_t n = state.multi_selected[kind].size();
    if (n)
      out += (out.empty() ? "" : ", ") +
             Count(n, kSelectionNames[kind].one, kSelectionNames[kind].many);
  }
  // RunSummary compares the result with this exact word to decide between "cleared" and "still
  // selected", so the two must change together. Two sectors and one light give "2 sectors, 1
  // light".
  return out.empty() ? "nothing" : out;
}

std::string Added(const char* kind, char letter, std::size_t before, std::size_t after) {
  char line[96];
  // The counts are made signed before subtracting, so that a level which lost objects shows a
  // negative number instead of a huge one. For things going from 3 to 5 the line shows +2 and then
  // "(T3 T4)".
  std::snprintf(line, sizeof line, "  %-8s %6zu %6zu  %+ld", kind, before, after,
                static_cast<long>(after) - static_cast<long>(before));
  std::string out = line;
  if (after > before) {
    out += "  (";
    for (std::size_t i = before; i < after; ++i) {
      if (i > before) out += ' ';
      out += letter;
      out += std::to_string(i);
    }
    out += ")";
  }
  return out + "\n";
}

// A record with arguments reads as its kind, its index and the list, such as "kind 4 (1, 2)";
// without arguments the brackets are left out.
std::string Record(const UndoRecord& r) {
  std::string out = r.kind + " " + std::to_string(r.index);
  if (!r.args.empty()) {
    out += " (";
    for (std::size_t i = 0; i < r.args.size(); ++i)
      out += (i ? ", " : "") + std::to_string(r.args[i]);
    out += ")";
  }
  return out;
}

std::string Current(const EditorState& s) {
  return "sector " + std::to_string(s.cur_sector) + ", surface " + std::to_string(s.cur_surface) +
         ", thing " + std::to_string(s.cur_thing) + ", light " + std::to_string(s.cur_light);
}

}  // namespace

std::string RunSummary(const RunRecord& run) {
  const Scenario& before = run.before;
  // Precondition: the record must come from a result file, so that is_result() is true. `after` is
  // dereferenced without a check.
  const Scenario& after = *run.after;
  std::string out = "Run of " + run.name + ": exit code " +
                    (run.exit_code ? std::to_string(*run.exit_code) : "none (did not end)") + "\n";

  out += "\nMessages the plug-in showed:";
  if (run.messages.empty()) out += " none";
  out += "\n";
  for (const platform::ShownMessage& m : run.messages) {
    std::string text = m.text;
    // Continuation lines are indented under their message. The step of 5 is the length of the
    // replacement, a newline and four spaces; without it, the search would find the same newline
    // again and never end.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 5)
      text.replace(at, 1, "\n    ");
    out += "  [" + m.caption + "] " + text + "\n";
  }

  out += "\nObjects in the level:\n  kind     before  after  added\n";
  out += Added("sectors", 'S', before.level.sectors.size(), after.level.sectors.size());
  out += Added("things", 'T', before.level.things.size(), after.level.things.size());
  out += Added("lights", 'L', before.level.lights.size(), after.level.lights.size());

  const std::size_t groups = before.state.undo.size();
  // The min keeps the unsigned subtraction from wrapping when the history is shorter after the
  // run: 2 groups before and 3 after give 1 opened, while 3 before and 2 after give 0. In the
  // latter case the loop below lists nothing either.
  const std::size_t opened = after.state.undo.size() - std::min(groups, after.state.undo.size());
  out += "\nUndo history: " + Count(after.state.undo.size(), "group", "groups") + ", " +
         std::to_string(opened) + " opened by the run\n";
  for (std::size_t g = groups; g < after.state.undo.size(); ++g) {
    const UndoGroup& group = after.state.undo[g];
    out += "  \"" + group.name + "\": " + Count(group.records.size(), "record", "records") + "\n";
    for (const UndoRecord& r : group.records) out += "    " + Record(r) + "\n";
  }

  const std::string selected_after = Selection(after.state);
  out +=
      "\nMulti-selection: " +
      (selected_after == "nothing" ? std::string("cleared") : selected_after + " still selected") +
      " (before the run: " + Selection(before.state) + ")\n";
  out += "Mode: " + ModeText(before.state.map_mode) + " before, " + ModeText(after.state.map_mode) +
         " after\n";
  out += "Current: " + Current(after.state) + " (before: " + Current(before.state) + ")\n";
  const std::size_t keys = after.state.keys_sent.size();
  // Counts just the keys added during the run, with the same guard as for the undo groups: 2
  // before and 5 after give 3, and a shorter list gives 0.
  out +=
      "Keys sent: " + std::to_string(keys - std::min(keys, before.state.keys_sent.size())) + "\n";
  out += Host(run);
  // The pairs are worked out afresh from the run, and the warning section appears only if at least
  // one mirrored thing has such a value.
  const std::vector<UnmirroredFrame> frames = UnmirroredFrames(run, PairCopies(run));
  if (!frames.empty()) {
    out += "\nWarning: " + Count(frames.size(), "frame value was", "frame values were") +
           " copied unchanged, not mirrored:\n";
    for (const UnmirroredFrame& frame : frames) out += "  " + Describe(frame) + "\n";
  }
  return out;
}

}  // namespace standin::render
