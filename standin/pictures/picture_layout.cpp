#include "standin/pictures/picture_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "standin/runs/frame_text.h"
#include "standin/runs/show.h"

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

// The extent of a picture's objects along one direction.
struct Extent {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();

  void Add(double c) {
    if (!std::isfinite(c)) return;
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  // A range of at least 2 units around what it holds, padded.
  void Finish() {
    if (lo > hi) lo = hi = 0;
    const double middle = (lo + hi) / 2;
    const double half = std::max(1.0, (hi - lo) / 2) + kPad;
    lo = middle - half;
    hi = middle + half;
  }
  double Range() const { return hi - lo; }
};

// Every point the picture draws: vertices, things with their frame
// positions, lights, and the plane's point.
std::vector<Vec3> DrawnPoints(const Level& before, const Level* after,
                              const std::optional<Plane>& plane) {
  std::vector<Vec3> points;
  for (const Level* level : {&before, after}) {
    if (!level) continue;
    for (const Sector& s : level->sectors)
      points.insert(points.end(), s.vertices.begin(), s.vertices.end());
    for (const Thing& t : level->things) {
      points.push_back(t.position);
      for (const auto& [name, text] : t.values)
        if (IsFrameName(name))
          if (const auto frame = ParseFrameText(text)) points.push_back(frame->position);
    }
    for (const Light& l : level->lights) points.push_back(l.position);
  }
  if (plane) points.push_back(plane->point);
  return points;
}

Extent ExtentAlong(const std::vector<Vec3>& points, const Vec3& direction) {
  Extent extent;
  for (const Vec3& p : points) extent.Add(Along(p, direction));
  extent.Finish();
  return extent;
}

// "north-west": the compass direction nearest to a horizontal direction.
std::string Compass(double x, double y) {
  static const char* const kNames[] = {"east", "north-east", "north", "north-west",
                                       "west", "south-west", "south", "south-east"};
  const double turns = std::atan2(y, x) / (2 * std::numbers::pi);
  const int sector = static_cast<int>(std::lround(turns * 8)) & 7;
  return kNames[sector];
}

std::string DirectionName(const Vec3& d) {
  auto r = [](double c) { return std::round(c * 100) / 100 + 0.0; };
  return ShowPoint({r(d.x), r(d.y), r(d.z)});
}

void Place(Panel& panel, const Extent& h, const Extent& v, double scale, double left, double top) {
  panel.scale = scale;
  panel.left = left;
  panel.top = top;
  panel.width = h.Range() * scale;
  panel.h_min = h.lo;
  double v_range = v.Range();
  panel.v_min = v.lo;
  if (v_range * scale < kMinHeight) {  // a flat level still gets room for its labels
    panel.v_min -= (kMinHeight / scale - v_range) / 2;
    v_range = kMinHeight / scale;
  }
  panel.height = v_range * scale;
}

}  // namespace

double Along(const Vec3& p, const Vec3& direction) {
  return p.x * direction.x + p.y * direction.y + p.z * direction.z;
}

View SideView(const std::optional<Plane>& plane) {
  const Vec3 up{0, 0, 1};
  const double nx = plane ? plane->normal.x : 0, ny = plane ? plane->normal.y : 0;
  const double across = std::hypot(nx, ny);
  // A level plane, or one whose normal is an axis's, with the view along
  // the other horizontal axis.
  if (!(across > 0) || !std::isfinite(across) || nx == 0 || ny == 0) {
    if (std::abs(ny) > std::abs(nx))
      return {"Side view, looking west", {0, 1, 0}, up, {-1, 0, 0}, "y", "z"};
    return {"Side view, looking north", {1, 0, 0}, up, {0, 1, 0}, "x", "z"};
  }
  // Along the plane's horizontal line, the way of it that heads north.
  Vec3 forward{-ny / across, nx / across, 0};
  if (forward.y < 0) forward = {-forward.x, -forward.y, 0};
  const Vec3 right{forward.y, -forward.x, 0};
  return {"Side view, looking " + Compass(forward.x, forward.y) + ", along the mirror plane",
          right,
          up,
          forward,
          DirectionName(right),
          "z"};
}

double Panel::PixelX(const Vec3& p) const { return left + (Along(p, view.right) - h_min) * scale; }
double Panel::PixelY(const Vec3& p) const {
  return top + height - (Along(p, view.up) - v_min) * scale;
}
bool Panel::Contains(double x, double y) const {
  return x >= left && x < left + width && y >= top && y < top + height;
}

PictureLayout LayOutPicture(const Level& before, const Level* after,
                            const std::optional<Plane>& plane) {
  const std::vector<Vec3> points = DrawnPoints(before, after, plane);
  PictureLayout layout;
  layout.width = kWidth;
  layout.top.view = {"Top view, looking down", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, "x", "y"};
  layout.side.view = SideView(plane);
  const Extent top_h = ExtentAlong(points, layout.top.view.right);
  const Extent top_v = ExtentAlong(points, layout.top.view.up);
  const Extent side_h = ExtentAlong(points, layout.side.view.right);
  const Extent side_v = ExtentAlong(points, layout.side.view.up);
  const double top_w = top_h.Range(), top_hr = top_v.Range();
  const double side_w = side_h.Range(), side_h_range = side_v.Range();
  const double available = kWidth - 2 * kMargin - kGutter;
  // The views one above the other, or side by side where that draws them
  // larger (a compact level).
  const double stacked = std::min({available / top_w, available / side_w, kTopMaxHeight / top_hr,
                                   kSideMaxHeight / side_h_range});
  const double beside = std::min((available - kGap - kGutter) / (top_w + side_w),
                                 kTopMaxHeight / std::max(top_hr, side_h_range));
  layout.legend_top = kTitle;
  const double left = kMargin + kGutter;
  const double panels_top = kTitle + kLegend + kCaption;
  if (beside >= stacked) {
    Place(layout.top, top_h, top_v, beside, left, panels_top);
    Place(layout.side, side_h, side_v, beside, left + layout.top.width + kGap + kGutter,
          panels_top);
    layout.footer_top = panels_top + std::max(layout.top.height, layout.side.height) + kBelow;
  } else {
    Place(layout.top, top_h, top_v, stacked, left, panels_top);
    Place(layout.side, side_h, side_v, stacked, left,
          layout.top.top + layout.top.height + kBelow + kCaption);
    layout.footer_top = layout.side.top + layout.side.height + kBelow;
  }
  layout.height = layout.footer_top + kFooter;
  return layout;
}

}  // namespace standin::render
