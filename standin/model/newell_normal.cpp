/*
 * Gives a surface's stored normal unchanged, or else gathers its polygon and sums over the edges.
 */
#include "standin/model/newell_normal.h"

#include <cmath>

namespace standin {

Vec3 NewellNormal(const std::vector<Vec3>& polygon) {
  Vec3 n;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec3& a = polygon[i];
    // The last vertex pairs with the first, closing the polygon. For the square (0,0), (1,0),
    // (1,1), (0,1) at z 0, n.z sums to 2, giving (0, 0, 1).
    const Vec3& b = polygon[(i + 1) % polygon.size()];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Written as a negation so that a NaN length is caught too.
  if (!(length > 0) || !std::isfinite(length)) return {};
  return {n.x / length, n.y / length, n.z / length};
}

std::vector<Vec3> SurfacePolygon(const Sector& sector, const Surface& surface) {
  std::vector<Vec3> polygon;
  polygon.reserve(surface.vertices.size());
  for (const SurfaceVertex& v : surface.vertices) {
    if (v.vertex >= 0 && static_cast<std::size_t>(v.vertex) < sector.vertices.size())
      polygon.push_back(sector.vertices[v.vertex]);
  }
  return polygon;
}

Vec3 SurfaceNormal(const Sector& sector, const Surface& surface) {
  if (surface.stored_normal) return *surface.stored_normal;
  return NewellNormal(SurfacePolygon(sector, surface));
}

}  // namespace standin
