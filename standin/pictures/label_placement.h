// Where the labels of a picture go, so that none covers another label, a
// marker or a line that matters: a small placement pass. What is drawn is
// reserved first (the mirror plane's line, frame path dots and arrows, thing
// and light symbols); then each label in turn takes the first of its
// candidate spots where it collides with nothing reserved or placed so far
// and stays inside its panel. A label with no free spot takes its first one,
// so that it is still drawn.
#pragma once

#include <string>
#include <string_view>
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

  void Reserve(const Box2& box) { boxes_.push_back(box); }
  void Reserve(const Segment& segment) { segments_.push_back(segment); }

  // The first of `candidates` (not empty) where the label is free; the
  // first one when none is. The label's boxes are reserved from then on.
  LabelSpot Place(const std::vector<LabelLine>& lines, const std::vector<LabelSpot>& candidates);

 private:
  bool Free(const Box2& box) const;

  Box2 area_;
  std::vector<Box2> boxes_;
  std::vector<Segment> segments_;
};

}  // namespace standin::render
