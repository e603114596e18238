// Where things go in the picture of a level: a top view (looking down, x to
// the right, y up) and a side view (z up), both at one scale, framing every
// object before and after the run; one above the other, or side by side
// where that draws them larger. The side view looks along the mirror plane,
// so that an upright plane shows as a line with each copy the mirror image
// of its source across it: along the world axis the plane runs along
// (north or west) when its normal is an axis's, else along the horizontal
// line of the plane, its title naming the compass direction.
#pragma once

#include <optional>
#include <string>

#include "standin/model/model.h"
#include "standin/runs/plane.h"

namespace standin::render {

struct View {
  std::string title;                // "Top view, looking down"
  Vec3 right;                       // the world direction to the right, of length 1
  Vec3 up;                          // the world direction upward, of length 1
  Vec3 forward;                     // the direction of view
  std::string right_name, up_name;  // "x", or "(0.71, 0.71, 0)" for a slanting one
};

struct Panel {
  View view;
  double left = 0, top = 0, width = 0, height = 0;  // pixels
  double h_min = 0, v_min = 0;  // the world coordinates at the bottom left corner
  double scale = 1;             // pixels per unit

  double PixelX(const Vec3& p) const;
  double PixelY(const Vec3& p) const;
  bool Contains(double x, double y) const;  // a pixel position
};

struct PictureLayout {
  double width = 0, height = 0;
  double legend_top = 0;
  Panel top, side;
  double footer_top = 0;
};

// The position of p along a view's direction.
double Along(const Vec3& p, const Vec3& direction);

// The side view for a mirror plane (none: looking north).
View SideView(const std::optional<Plane>& plane);

// `after` may be null (a scenario before any run).
PictureLayout LayOutPicture(const Level& before, const Level* after,
                            const std::optional<Plane>& plane);

}  // namespace standin::render
