// Generated levels for measuring how a run grows: N objects laid out on a
// grid, every one multi-selected, each sector a ring of V vertices with S
// surfaces of P vertex references each. The current surface is surface 0
// of sector 0, a wall across x = 0 with a stored normal, so that every
// object has a mirror image.
#pragma once

#include <cstddef>

#include "standin/model/scenario.h"

namespace bench {

struct LevelShape {
  std::size_t objects = 100;  // N
  std::size_t vertices = 8;   // V, per sector
  std::size_t surfaces = 6;   // S, per sector
  std::size_t corners = 4;    // P, vertex references per surface
  bool sectors_only = false;  // else one third each sectors, things, lights
};

standin::Scenario BuildLevel(const LevelShape& shape);

}  // namespace bench
