// Which objects a run mirrors and which new objects are their copies.
// The sources follow from the host's state before the run, the way the
// plug-in walks it: after its version and mode checks, the multi-selected
// sectors, things and lights in selection order, or for a kind with none
// selected the current object when the mode asks for it, the mode read after
// the copies of the earlier kinds have changed it. The copies are the
// objects that the level holds after the run beyond its earlier counts, in
// order. Answers and faults of a scenario are not taken into account.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/model/model.h"
#include "standin/runs/run_record.h"

namespace standin::render {

enum class ObjectKind { Sector, Thing, Light };

const char* KindName(ObjectKind kind);                     // "sector", "thing", "light"
std::string Label(ObjectKind kind, std::int32_t index);    // "S3", "T0", "L2"
std::size_t CountOf(const Level& level, ObjectKind kind);  // the level's objects of the kind

struct Source {
  ObjectKind kind;
  std::int32_t index;
};

struct Walk {
  std::vector<Source> sources;  // in the order the plug-in mirrors them
  std::string why_none;         // why nothing (or nothing more) is mirrored, when the walk stops
  std::string refusal;          // the message the plug-in refuses with, when a check refuses
};

Walk WalkSelection(const EditorState& before);

// A source and its copy; copy -1 when the run made none, source -1 for a
// new object that no source explains.
struct CopyPair {
  ObjectKind kind;
  std::int32_t source = -1;
  std::int32_t copy = -1;
};

std::vector<CopyPair> PairCopies(const RunRecord& run);

// A thing value whose name marks it as a frame but whose text is not in
// the frame form "lead-in(x/y/z:tail" (a delimiter is missing): the plug-in
// copies such a text unchanged, so a path the designer meant to mirror is
// not. Nothing is wrong with the copy; the designer should know.
struct UnmirroredFrame {
  std::int32_t source;  // the thing mirrored
  std::int32_t copy;    // its copy
  std::string name;
  std::string text;
};

// Those of the things the run mirrored, in the order of the copies and of
// each thing's values.
std::vector<UnmirroredFrame> UnmirroredFrames(const RunRecord& run,
                                              const std::vector<CopyPair>& pairs);
// "T2's value "frame" = "(1/2/0)" is not in the frame form (x/y/z:...): T5
// has it unchanged, not mirrored"
std::string Describe(const UnmirroredFrame& frame);

}  // namespace standin::render
