// A surface's normal as the editor reports it: the stored normal where the
// level has one, else the normal of its polygon by Newell's method, made
// unit length, or (0, 0, 0) for a polygon without area. A polygon whose
// vertices run counter-clockwise, seen from outside, has its normal pointing
// towards the viewer.
#pragma once

#include <vector>

#include "standin/model/model.h"

namespace standin {

// The positions of a surface's vertex references, in the surface's order.
// References outside the sector's vertices cannot arise from a checked
// scenario or from InsertVertex; they are skipped rather than read past.
std::vector<Vec3> SurfacePolygon(const Sector& sector, const Surface& surface);

Vec3 NewellNormal(const std::vector<Vec3>& polygon);
Vec3 SurfaceNormal(const Sector& sector, const Surface& surface);

}  // namespace standin
