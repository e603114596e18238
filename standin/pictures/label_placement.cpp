#include "standin/pictures/label_placement.h"

#include <algorithm>
#include <cmath>

namespace standin::render {
namespace {

// A character's advance as a share of the font size (DejaVu Sans' digits and
// capitals, the widest common ones), and a line's extent above and below its
// baseline.
constexpr double kAdvance = 0.62, kBoldAdvance = 0.68;
constexpr double kAscent = 0.78, kDescent = 0.24;
constexpr double kHalo = 1.5;  // the white outline drawn around a label

Box2 BoxAt(const LabelLine& line, double x, double baseline, Anchor anchor) {
  const double width = TextWidth(line.text, line.size, line.bold);
  double left = x;
  if (anchor == Anchor::Middle) left -= width / 2;
  if (anchor == Anchor::End) left -= width;
  return {left - kHalo, baseline - line.size * kAscent - kHalo, left + width + kHalo,
          baseline + line.size * kDescent + kHalo};
}

}  // namespace

bool Box2::Overlaps(const Box2& other) const {
  return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
}

bool ClipLine(double x, double y, double dx, double dy, const Box2& box, double& t0, double& t1) {
  auto clip = [&](double p, double d, double lo, double hi) {
    if (std::abs(d) < 1e-12) return p >= lo && p <= hi;
    double a = (lo - p) / d, b = (hi - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
  };
  return clip(x, dx, box.left, box.right) && clip(y, dy, box.top, box.bottom);
}

bool Segment::Crosses(const Box2& box) const {
  double t0 = 0, t1 = 1;
  return ClipLine(
      x0, y0, x1 - x0, y1 - y0,
      {box.left - clearance, box.top - clearance, box.right + clearance, box.bottom + clearance},
      t0, t1);
}

double TextWidth(std::string_view text, double size, bool bold) {
  // UTF-8 continuation bytes start no character.
  const auto characters =
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
  return static_cast<double>(characters) * size * (bold ? kBoldAdvance : kAdvance);
}

Box2 LineBox(const LabelLine& line, const LabelSpot& spot) {
  return BoxAt(line, spot.x, spot.y, spot.anchor);
}

std::vector<double> Baselines(const std::vector<LabelLine>& lines, const LabelSpot& spot) {
  std::vector<double> out;
  double y = spot.y;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) y += lines[i - 1].size * kDescent + 2 * kHalo + 1 + lines[i].size * kAscent;
    out.push_back(y);
  }
  return out;
}

bool LabelPlacer::Free(const Box2& box) const {
  if (box.left < area_.left || box.right > area_.right || box.top < area_.top ||
      box.bottom > area_.bottom) {
    return false;
  }
  return std::none_of(boxes_.begin(), boxes_.end(),
                      [&box](const Box2& taken) { return taken.Overlaps(box); }) &&
         std::none_of(segments_.begin(), segments_.end(),
                      [&box](const Segment& segment) { return segment.Crosses(box); });
}

LabelSpot LabelPlacer::Place(const std::vector<LabelLine>& lines,
                             const std::vector<LabelSpot>& candidates) {
  auto boxes = [&lines](const LabelSpot& spot) {
    std::vector<Box2> out;
    const std::vector<double> baselines = Baselines(lines, spot);
    for (std::size_t i = 0; i < lines.size(); ++i)
      out.push_back(BoxAt(lines[i], spot.x, baselines[i], spot.anchor));
    return out;
  };
  LabelSpot chosen = candidates.front();
  for (const LabelSpot& spot : candidates) {
    const std::vector<Box2> taken = boxes(spot);
    if (std::all_of(taken.begin(), taken.end(), [this](const Box2& b) { return Free(b); })) {
      chosen = spot;
      break;
    }
  }
  for (const Box2& b : boxes(chosen)) boxes_.push_back(b);
  return chosen;
}

}  // namespace standin::render
