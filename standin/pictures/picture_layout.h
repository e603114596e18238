// Where things go in the picture of a level: a top view (looking down, x to
// the right, y up) and a side view (looking along the horizontal axis that
// the mirror plane's normal leans least on, so that an upright plane shows
// as a line), both at one scale, framing every object before and after the
// run; one above the other, or side by side where that draws them larger.
#pragma once

#include <optional>
#include <string>

#include "standin/model/model.h"
#include "standin/runs/plane.h"

namespace standin::render {

struct View {
  std::string title;  // "Top view, looking down"
  int h_axis = 0;     // the world axis to the right: 0 x, 1 y, 2 z
  int v_axis = 1;     // the world axis upward
  Vec3 forward;       // the direction of view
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

double Coordinate(const Vec3& p, int axis);

// `after` may be null (a scenario before any run).
PictureLayout LayOutPicture(const Level& before, const Level* after,
                            const std::optional<Plane>& plane);

}  // namespace standin::render
