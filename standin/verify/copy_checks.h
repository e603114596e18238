// The comparison of one copy with its source: positions must be the
// source's reflected across the plane (within rounding), surfaces must list
// the source's vertex references in reverse order and face outward as the
// source's do, and everything else must be copied exactly, type and all.
#pragma once

#include <string>
#include <vector>

#include "standin/model/model.h"
#include "standin/runs/plane.h"

namespace standin::render {

struct CopyCheck {
  std::string checked;              // what was compared: "8 vertices, 6 surfaces, ..."
  std::vector<std::string> faults;  // every difference found; empty when the copy is right
};

CopyCheck CheckSectorCopy(const Plane& plane, const Sector& source, const Sector& copy);
CopyCheck CheckThingCopy(const Plane& plane, const Thing& source, const Thing& copy);
CopyCheck CheckLightCopy(const Plane& plane, const Light& source, const Light& copy);

// Whether two coordinates agree within the rounding of a reflection of
// points of this size.
bool WithinRounding(double a, double b, double size);

}  // namespace standin::render
