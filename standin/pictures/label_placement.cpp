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

namespace {

constexpr double kCell = 48;  // the grid's cell, in pixels

std::int64_t CellKey(std::int64_t column, std::int64_t row) {
  return (row << 32) ^ (column & 0xFFFFFFFF);
}

}  // namespace

std::vector<std::int64_t> LabelPlacer::Cells(const Box2& box, double margin) const {
  const auto first = [](double at) { return static_cast<std::int64_t>(std::floor(at / kCell)); };
  std::vector<std::int64_t> cells;
  const std::int64_t c0 = first(box.left - margin), c1 = first(box.right + margin);
  const std::int64_t r0 = first(box.top - margin), r1 = first(box.bottom + margin);
  // A box far outside the panel is refused before it gets here; this only
  // bounds what a stray one could cost.
  if ((c1 - c0 + 1) * (r1 - r0 + 1) > 4096) return cells;
  for (std::int64_t r = r0; r <= r1; ++r)
    for (std::int64_t c = c0; c <= c1; ++c) cells.push_back(CellKey(c, r));
  return cells;
}

void LabelPlacer::Add(const Box2& box, bool label) {
  for (std::int64_t cell : Cells(box)) {
    Cell& in = cells_[cell];
    (label ? in.labels : in.reserved).push_back(boxes_.size());
  }
  boxes_.push_back(box);
}

void LabelPlacer::Reserve(const Segment& segment) {
  // Each cell whose box, grown by the clearance, the segment crosses.
  const double left = std::min(segment.x0, segment.x1), right = std::max(segment.x0, segment.x1);
  const double top = std::min(segment.y0, segment.y1), bottom = std::max(segment.y0, segment.y1);
  const Box2 clipped{std::max(left, area_.left), std::max(top, area_.top),
                     std::min(right, area_.right), std::min(bottom, area_.bottom)};
  if (clipped.left <= clipped.right && clipped.top <= clipped.bottom) {
    for (std::int64_t cell : Cells(clipped, segment.clearance)) {
      const double column = static_cast<double>(static_cast<std::int32_t>(cell & 0xFFFFFFFF));
      const double row = static_cast<double>(cell >> 32);
      const Box2 area{column * kCell, row * kCell, (column + 1) * kCell, (row + 1) * kCell};
      if (segment.Crosses(area)) cells_[cell].segments.push_back(segments_.size());
    }
  }
  segments_.push_back(segment);
}

LabelPlacer::Cover LabelPlacer::Covers(const Box2& box) const {
  if (box.left < area_.left || box.right > area_.right || box.top < area_.top ||
      box.bottom > area_.bottom) {
    return Cover::Label;
  }
  // A label in the way decides, whatever else is; then anything reserved.
  const std::vector<std::int64_t> cells = Cells(box);
  for (std::int64_t cell : cells) {
    if (const auto it = cells_.find(cell); it != cells_.end()) {
      for (std::size_t i : it->second.labels)
        if (boxes_[i].Overlaps(box)) return Cover::Label;
    }
  }
  for (std::int64_t cell : cells) {
    if (const auto it = cells_.find(cell); it != cells_.end()) {
      for (std::size_t i : it->second.reserved)
        if (boxes_[i].Overlaps(box)) return Cover::Reserved;
      for (std::size_t i : it->second.segments)
        if (segments_[i].Crosses(box)) return Cover::Reserved;
    }
  }
  return Cover::Nothing;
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
  auto cover = [&](const LabelSpot& spot) {
    Cover worst = Cover::Nothing;
    for (const Box2& b : boxes(spot)) worst = std::max(worst, Covers(b));
    return worst;
  };
  // The candidates as given, then moved out a line's height a step: a spot
  // beside the object (a text that starts or ends there) above and below
  // itself, so that such labels stack; a spot above or below the object
  // farther that way.
  std::vector<LabelSpot> spots = candidates;
  const LabelSpot& first = candidates.front();
  const double line = Baselines(lines, {}).back() + lines.front().size * kAscent +
                      lines.back().size * kDescent + 2 * kHalo + 1;
  for (int step = 1; step <= 6; ++step) {
    const double d = line * step;
    for (const LabelSpot& c : candidates) {
      if (c.anchor != Anchor::Middle) {
        spots.push_back({c.x, c.y - d, c.anchor});
        spots.push_back({c.x, c.y + d, c.anchor});
      } else {
        spots.push_back({c.x, c.y < first.y ? c.y - d : c.y + d, c.anchor});
      }
    }
  }
  const LabelSpot* chosen = nullptr;
  const LabelSpot* clear_of_labels = nullptr;
  for (const LabelSpot& spot : spots) {
    const Cover c = cover(spot);
    if (c == Cover::Nothing) {
      chosen = &spot;
      break;
    }
    if (c == Cover::Reserved && !clear_of_labels) clear_of_labels = &spot;
  }
  const LabelSpot result = chosen ? *chosen : clear_of_labels ? *clear_of_labels : first;
  for (const Box2& b : boxes(result)) Add(b, true);
  return result;
}

}  // namespace standin::render
