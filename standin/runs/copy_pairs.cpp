/*
 * Works out from the state before a run which objects it mirrors, then matches them to the objects
 * that the level gained. WalkSelection turns the editor state into an ordered list of sources, or
 * a reason for having none; PairCopies takes those kind by kind and hands out the new indices in
 * turn; UnmirroredFrames filters the thing pairs for frame texts that lack a delimiter. The walk
 * and the pairing both follow the kKinds table.
 */
#include "standin/runs/copy_pairs.h"

#include <array>
#include <compare>

#include "host/convert.h"
#include "standin/runs/frame_text.h"

namespace standin::render {
namespace {

struct KindRow {
  ObjectKind kind;
  std::int32_t code;        // its MapModeCode
  std::int32_t mode_after;  // the mode its mirror operation writes last
};
// The order matters, because the mode that one row leaves is what the next is tested against. With
// nothing multi-selected and mode 0, the current sector is taken, the mode becomes 1, and neither
// the thing row (3) nor the light row (5) matches.
constexpr std::array<KindRow, 3> kKinds = {
    {{ObjectKind::Sector, 0, 1}, {ObjectKind::Thing, 3, 3}, {ObjectKind::Light, 5, 5}}};

std::int32_t CurrentOf(const EditorState& state, ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Sector:
      return state.cur_sector;
    case ObjectKind::Thing:
      return state.cur_thing;
    case ObjectKind::Light:
      return state.cur_light;
  }
  return -1;
}

// The mode as a number the walk can compare, or nullopt for a value that
// the plug-in cannot compare (its run ends with an error there).
std::optional<std::int32_t> ModeOf(const host::Variant& mode) {
  try {
    for (std::int32_t code = 0; code <= 6; ++code)
      if (host::CompareWithInt(mode, code) == std::strong_ordering::equal) return code;
    // A value that compares but equals none of 0 to 6 gives -1, which matches no row and no
    // refusal; nullopt is kept for a comparison that throws.
    return -1;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The modes in which the plug-in refuses when nothing is multi-selected.
struct RefusedMode {
  std::int32_t code;
  const char* name;
  const char* message;
};
constexpr RefusedMode kRefusedModes[] = {
    {1, "surface", "CANNOT MIRROR IN SURFACE MODE, TRY SECTOR MODE."},
    {2, "vertex", "CANNOT MIRROR IN VERTEX MODE, TRY SECTOR MODE."},
    {4, "edge", "CANNOT MIRROR IN EDGE MODE, TRY SECTOR MODE."},
    {6, "frame", "CANNOT MIRROR IN FRAME MODE, TRY THING MODE."},
};

}  // namespace

std::size_t CountOf(const Level& level, ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Sector:
      return level.sectors.size();
    case ObjectKind::Thing:
      return level.things.size();
    case ObjectKind::Light:
      return level.lights.size();
  }
  return 0;
}

const char* KindName(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Sector:
      return "sector";
    case ObjectKind::Thing:
      return "thing";
    case ObjectKind::Light:
      return "light";
  }
  return "";
}

std::string Label(ObjectKind kind, std::int32_t index) {
  const char letter = kind == ObjectKind::Sector ? 'S' : kind == ObjectKind::Thing ? 'T' : 'L';
  return letter + std::to_string(index);
}

Walk WalkSelection(const EditorState& before) {
  Walk walk;
  try {
    if (host::CompareWithFixed(before.version, 8500) == std::strong_ordering::less) {
      walk.why_none = "the host's version is below 0.85";
      walk.refusal = "REQUIRES VOK VERSION 8.5 OR HIGHER.";
      return walk;
    }
  } catch (const std::exception&) {
    walk.why_none = "the host's version cannot be compared with 0.85";
    return walk;
  }
  // Just the slots of the kinds in kKinds count, so a multi-selection of surfaces or vertices
  // alone still leads to the mode check below.
  const bool nothing_selected = before.multi_selected[0].empty() &&
                                before.multi_selected[3].empty() &&
                                before.multi_selected[5].empty();
  std::optional<std::int32_t> mode = ModeOf(before.map_mode);
  if (nothing_selected) {
    if (!mode) {
      walk.why_none = "the host's mode cannot be compared with a mode code";
      return walk;
    }
    for (const RefusedMode& refused : kRefusedModes) {
      if (*mode != refused.code) continue;
      walk.why_none =
          std::string("nothing is multi-selected and the host is in ") + refused.name + " mode";
      walk.refusal = refused.message;
      return walk;
    }
  }
  // With sectors 2 and 4 multi-selected, no things or lights, and mode 3, the sector row adds both
  // and sets the mode to 1; the thing row then compares 1 with 3 and leaves the current thing out.
  for (const KindRow& row : kKinds) {
    const std::vector<std::int32_t>& selected = before.multi_selected[row.code];
    if (!selected.empty()) {
      for (std::int32_t index : selected) walk.sources.push_back({row.kind, index});
    } else if (!mode) {
      // The plug-in's comparison fails here and ends its run.
      walk.why_none = "the host's mode cannot be compared with a mode code";
      // This can happen only in the sector row, since selected sectors would have replaced the
      // mode with 1. Multi-selected things or lights are then not reached.
      break;
    } else if (*mode == row.code) {
      walk.sources.push_back({row.kind, CurrentOf(before, row.kind)});
    }
    // Each mirror operation leaves the mode that it wrote last.
    if (!walk.sources.empty() && walk.sources.back().kind == row.kind) mode = row.mode_after;
  }
  if (walk.sources.empty() && walk.why_none.empty())
    walk.why_none = "nothing is multi-selected and the mode names no kind";
  return walk;
}

std::vector<CopyPair> PairCopies(const RunRecord& run) {
  const Walk walk = WalkSelection(run.before.state);
  std::vector<CopyPair> pairs;
  for (const KindRow& row : kKinds) {
    const std::size_t first_new = CountOf(run.before.level, row.kind);
    const std::size_t last = run.after ? CountOf(run.after->level, row.kind) : first_new;
    // With 4 things before and 6 after, three sources get the copies 4, 5 and -1; a single source
    // gets 4, and the loop below pairs 5 with source -1. Without a state after the run, last
    // equals first_new and each source gets -1.
    std::size_t next = first_new;
    for (const Source& source : walk.sources) {
      if (source.kind != row.kind) continue;
      CopyPair pair{row.kind, source.index, -1};
      if (next < last) pair.copy = static_cast<std::int32_t>(next++);
      pairs.push_back(pair);
    }
    for (; next < last; ++next) pairs.push_back({row.kind, -1, static_cast<std::int32_t>(next)});
  }
  return pairs;
}

std::vector<UnmirroredFrame> UnmirroredFrames(const RunRecord& run,
                                              const std::vector<CopyPair>& pairs) {
  std::vector<UnmirroredFrame> frames;
  const std::vector<Thing>& things = run.before.level.things;
  for (const CopyPair& pair : pairs) {
    if (pair.kind != ObjectKind::Thing || pair.source < 0 || pair.copy < 0) continue;
    if (static_cast<std::size_t>(pair.source) >= things.size()) continue;
    for (const auto& [name, text] : things[pair.source].values) {
      if (IsFrameName(name) && !HasFrameDelimiters(text))
        frames.push_back({pair.source, pair.copy, name, text});
    }
  }
  return frames;
}

std::string Describe(const UnmirroredFrame& frame) {
  return Label(ObjectKind::Thing, frame.source) + "'s value \"" + frame.name + "\" = \"" +
         frame.text +
         "\" is not in the frame form (x/y/z:...): " + Label(ObjectKind::Thing, frame.copy) +
         " has it unchanged, not mirrored";
}

}  // namespace standin::render
