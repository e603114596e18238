// Where the labels of a picture go, so that none covers another label, a
// marker or a line that matters: a small placement pass. What is drawn is
// reserved first (the mirror plane's line, frame path dots and arrows, thing
// and light symbols); then each label in turn takes the first of its
// candidate spots where it collides with nothing reserved or placed so far
// and stays inside its panel, else the first of those spots moved farther
// out, step by step, so that labels of objects at one spot move apart. A
// label with no free spot takes the first where it covers no other label,
// else its first one, so that it is still drawn.
//
// What is reserved and placed is held in a grid of cells, so that a label
// is tested only against what lies near it: placing n labels takes time
// linear in n.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace standin::render {

// A rectangle in pixels.
struct Box2 {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool Overlaps(const Box2& other) const;
};

// Narrows [t0, t1] to the part of the line (x, y) + t (dx, dy) that lies in
// the box (Liang-Barsky); false when no part does.
bool ClipLine(double x, double y, double dx, double dy, const Box2& box, double& t0, double& t1);

// A line in pixels, and how far from it a label stays.
struct Segment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double clearance = 0;
  bool Crosses(const Box2& box) const;
};

// The estimated width of a text in pixels: the reader's fonts decide the
// exact one, so the estimate errs on the wide side.
double TextWidth(std::string_view text, double size, bool bold = false);

enum class Anchor { Start, Middle, End };  // as SVG's text-anchor

struct LabelLine {
  std::string text;
  double size = 11;  // font size in pixels
  bool bold = false;
};

// Where a label goes: its first line's baseline at y, anchored at x.
struct LabelSpot {
  double x = 0, y = 0;
  Anchor anchor = Anchor::Start;
};

// The box of one line of text whose baseline is at the spot, with the room
// of the white halo drawn around labels.
Box2 LineBox(const LabelLine& line, const LabelSpot& spot);

// The baselines of a label's lines at a spot, each line below the one
// before so that their boxes do not overlap.
std::vector<double> Baselines(const std::vector<LabelLine>& lines, const LabelSpot& spot);

class LabelPlacer {
 public:
  explicit LabelPlacer(const Box2& area) : area_(area) {}

  void Reserve(const Box2& box) { Add(box, false); }
  void Reserve(const Segment& segment);

  // Where the label goes, from `candidates` (not empty) as above. The
  // label's boxes are reserved from then on.
  LabelSpot Place(const std::vector<LabelLine>& lines, const std::vector<LabelSpot>& candidates);

 private:
  // What a box at a spot would cover: nothing, only what is reserved, or a
  // label (or the panel's edge).
  enum class Cover { Nothing, Reserved, Label };
  Cover Covers(const Box2& box) const;
  void Add(const Box2& box, bool label);
  // The cells a box (grown by `margin`) touches, as keys of the grid.
  std::vector<std::int64_t> Cells(const Box2& box, double margin = 0) const;

  // What lies in a cell of the grid: labels apart from what is reserved,
  // so that a box is held against the labels near it first, and a cell
  // crowded with reserved marks costs nothing where a label is in the way.
  struct Cell {
    std::vector<std::size_t> labels, reserved;  // indices into boxes_
    std::vector<std::size_t> segments;          // indices into segments_
  };

  Box2 area_;
  std::vector<Box2> boxes_;
  std::vector<Segment> segments_;
  std::unordered_map<std::int64_t, Cell> cells_;
};

}  // namespace standin::render
