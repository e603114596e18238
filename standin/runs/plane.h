// The mirror plane of a run, found the way the plug-in finds it: the host's
// current sector and surface name it, the surface's first vertex gives its
// point and the surface's normal (as the stand-in host reports it) its normal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "standin/model/error.h"
#include "standin/model/vec3.h"

namespace standin {
struct Scenario;
}

namespace standin::render {

struct Plane {
  Vec3 point;
  Vec3 normal;
  std::int32_t sector = 0;
  std::int32_t surface = 0;
};

// The plane of the scenario's current surface. Raises Error (BadInput)
// saying what is missing when the current sector or surface is not in the
// level or the surface has no vertices.
Plane PlaneOf(const Scenario& scenario);

// The same, or nothing with the reason in `why` (for a picture or a report
// that does without a plane).
std::optional<Plane> PlaneIfAny(const Scenario& scenario, std::string& why);

// A point reflected as the plug-in reflects it: p - 2 n (n . (p - point)),
// with the normal as it is (a normal of length 1 gives the mirror image).
Vec3 ReflectPoint(const Plane& plane, const Vec3& p);

// A direction reflected across the plane, the normal taken at unit length;
// unchanged for a zero normal.
Vec3 ReflectDirection(const Plane& plane, const Vec3& d);

}  // namespace standin::render
