#include "standin/pictures/picture_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "standin/runs/frame_text.h"

namespace standin::render {
namespace {

constexpr double kWidth = 1200;
constexpr double kMargin = 28;
constexpr double kGutter = 40;  // left of each panel, for the tick labels
constexpr double kTitle = 78;
constexpr double kLegend = 34;
constexpr double kCaption = 30;  // above each panel
constexpr double kBelow = 30;    // below each panel, for the tick labels
constexpr double kGap = 36;      // between two panels side by side
constexpr double kFooter = 66;
constexpr double kTopMaxHeight = 460;
constexpr double kSideMaxHeight = 300;
constexpr double kMinHeight = 110;
constexpr double kPad = 1.0;  // world units around the objects

struct Box {
  double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
  double hi[3] = {-std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()};

  void Add(const Vec3& p) {
    for (int a = 0; a < 3; ++a) {
      const double c = Coordinate(p, a);
      if (!std::isfinite(c)) continue;
      lo[a] = std::min(lo[a], c);
      hi[a] = std::max(hi[a], c);
    }
  }
  void Add(const Level& level) {
    for (const Sector& s : level.sectors)
      for (const Vec3& v : s.vertices) Add(v);
    for (const Thing& t : level.things) {
      Add(t.position);
      for (const auto& [name, text] : t.values)
        if (IsFrameName(name))
          if (const auto frame = ParseFrameText(text)) Add(frame->position);
    }
    for (const Light& l : level.lights) Add(l.position);
  }
  // Every axis a range of at least 2 units around what it holds, padded.
  void Finish() {
    for (int a = 0; a < 3; ++a) {
      if (lo[a] > hi[a]) lo[a] = hi[a] = 0;
      const double middle = (lo[a] + hi[a]) / 2;
      const double half = std::max(1.0, (hi[a] - lo[a]) / 2) + kPad;
      lo[a] = middle - half;
      hi[a] = middle + half;
    }
  }
  double Range(int a) const { return hi[a] - lo[a]; }
};

// The side view looks along the horizontal axis that the normal leans
// least on; for a level plane along y.
View SideView(const std::optional<Plane>& plane) {
  const bool along_x = plane && std::abs(plane->normal.y) > std::abs(plane->normal.x);
  if (along_x) return {"Side view, looking west", 1, 2, {-1, 0, 0}};
  return {"Side view, looking north", 0, 2, {0, 1, 0}};
}

void Place(Panel& panel, const Box& box, double scale, double left, double top) {
  const int h = panel.view.h_axis, v = panel.view.v_axis;
  panel.scale = scale;
  panel.left = left;
  panel.top = top;
  panel.width = box.Range(h) * scale;
  panel.h_min = box.lo[h];
  double v_range = box.Range(v);
  panel.v_min = box.lo[v];
  if (v_range * scale < kMinHeight) {  // a flat level still gets room for its labels
    panel.v_min -= (kMinHeight / scale - v_range) / 2;
    v_range = kMinHeight / scale;
  }
  panel.height = v_range * scale;
}

}  // namespace

double Coordinate(const Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

double Panel::PixelX(const Vec3& p) const {
  return left + (Coordinate(p, view.h_axis) - h_min) * scale;
}
double Panel::PixelY(const Vec3& p) const {
  return top + height - (Coordinate(p, view.v_axis) - v_min) * scale;
}
bool Panel::Contains(double x, double y) const {
  return x >= left && x < left + width && y >= top && y < top + height;
}

PictureLayout LayOutPicture(const Level& before, const Level* after,
                            const std::optional<Plane>& plane) {
  Box box;
  box.Add(before);
  if (after) box.Add(*after);
  if (plane) box.Add(plane->point);
  box.Finish();

  PictureLayout layout;
  layout.width = kWidth;
  layout.top.view = {"Top view, looking down", 0, 1, {0, 0, -1}};
  layout.side.view = SideView(plane);
  const int side_h = layout.side.view.h_axis;
  const double top_w = box.Range(0), top_h = box.Range(1);
  const double side_w = box.Range(side_h), side_h_range = box.Range(2);
  const double available = kWidth - 2 * kMargin - kGutter;
  // The views one above the other, or side by side where that draws them
  // larger (a compact level).
  const double stacked = std::min({available / top_w, available / side_w, kTopMaxHeight / top_h,
                                   kSideMaxHeight / side_h_range});
  const double beside = std::min((available - kGap - kGutter) / (top_w + side_w),
                                 kTopMaxHeight / std::max(top_h, side_h_range));
  layout.legend_top = kTitle;
  const double left = kMargin + kGutter;
  const double panels_top = kTitle + kLegend + kCaption;
  if (beside >= stacked) {
    Place(layout.top, box, beside, left, panels_top);
    Place(layout.side, box, beside, left + layout.top.width + kGap + kGutter, panels_top);
    layout.footer_top = panels_top + std::max(layout.top.height, layout.side.height) + kBelow;
  } else {
    Place(layout.top, box, stacked, left, panels_top);
    Place(layout.side, box, stacked, left, layout.top.top + layout.top.height + kBelow + kCaption);
    layout.footer_top = layout.side.top + layout.side.height + kBelow;
  }
  layout.height = layout.footer_top + kFooter;
  return layout;
}

}  // namespace standin::render
