/*
 * Finds the mirror plane from a scenario's current sector and surface, and reflects points and
 * directions across it. PlaneOf checks each index before using it and throws on the first that
 * does not fit; PlaneIfAny turns that error into a reason for callers that can go on without a
 * plane.
 */
#include "standin/runs/plane.h"

#include <cmath>

#include "standin/model/newell_normal.h"
#include "standin/model/scenario.h"

namespace standin::render {

Plane PlaneOf(const Scenario& scenario) {
  const EditorState& state = scenario.state;
  const std::vector<Sector>& sectors = scenario.level.sectors;
  auto fail = [](const std::string& reason) -> Plane {
    throw Error(Error::Kind::BadInput, reason);
  };
  if (state.cur_sector < 0 || static_cast<std::size_t>(state.cur_sector) >= sectors.size())
    return fail("the current sector " + std::to_string(state.cur_sector) + " is not in the level");
  const Sector& sector = sectors[state.cur_sector];
  if (state.cur_surface < 0 ||
      static_cast<std::size_t>(state.cur_surface) >= sector.surfaces.size())
    return fail("the current surface " + std::to_string(state.cur_surface) + " is not in sector " +
                std::to_string(state.cur_sector));
  const Surface& surface = sector.surfaces[state.cur_surface];
  if (surface.vertices.empty()) return fail("the current surface has no vertices");
  const std::int32_t first = surface.vertices[0].vertex;
  if (first < 0 || static_cast<std::size_t>(first) >= sector.vertices.size())
    return fail("the current surface's first vertex is not in its sector");
  return Plane{sector.vertices[first], SurfaceNormal(sector, surface), state.cur_sector,
               state.cur_surface};
}

std::optional<Plane> PlaneIfAny(const Scenario& scenario, std::string& why) {
  try {
    return PlaneOf(scenario);
  } catch (const Error& e) {
    // Only Error is caught, so other exceptions still reach the caller; `why` is left untouched on
    // success.
    why = e.what();
    return std::nullopt;
  }
}

Vec3 ReflectPoint(const Plane& plane, const Vec3& p) {
  const Vec3& n = plane.normal;
  // For a plane through (16, 0, 0) with normal (1, 0, 0), the point (20, 5, 0) has d = 4 and lands
  // on (12, 5, 0). The normal's length enters twice, here and in the return, so another length
  // changes the distance moved.
  const double d =
      (p.x - plane.point.x) * n.x + (p.y - plane.point.y) * n.y + (p.z - plane.point.z) * n.z;
  return {p.x - n.x * 2 * d, p.y - n.y * 2 * d, p.z - n.z * 2 * d};
}

Vec3 ReflectDirection(const Plane& plane, const Vec3& d) {
  const double length = Length(plane.normal);
  // Written as a negation so that a NaN length also returns the direction unchanged instead of
  // being divided by.
  if (!(length > 0)) return d;
  const Vec3 u{plane.normal.x / length, plane.normal.y / length, plane.normal.z / length};
  const double along = Dot(d, u);
  return {d.x - 2 * along * u.x, d.y - 2 * along * u.y, d.z - 2 * along * u.z};
}

}  // namespace standin::render
