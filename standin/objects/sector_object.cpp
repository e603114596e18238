/*
 * Gives a sector its members: the plain properties of its model, then those for its vertices and
 * surfaces. Handlers reach the sector through model(), which finds it by index in the session's
 * level each time, and surfaces are handed out as objects of their own that hold the sector's
 * index and theirs.
 */
#include "standin/objects/sector_object.h"

#include <vector>

#include "standin/model/model_access.h"
#include "standin/objects/surface_object.h"

namespace standin {

using SectorObj = SectorObject;

Sector& SectorObject::model() const { return SectorAt(host_state().scenario.level, index_); }

std::span<const Member<SectorObj>> SectorObject::Members() {
  static const std::vector<Member<SectorObj>> members = WithProperties<SectorObj>({
      {"NVertices", Shape::Property, "",
       [](SectorObj& s, Arguments&) {
         return Variant(static_cast<std::int32_t>(s.model().vertices.size()));
       }},
      {"NSurfaces", Shape::Property, "",
       [](SectorObj& s, Arguments&) {
         return Variant(static_cast<std::int32_t>(s.model().surfaces.size()));
       }},
      {"AddSurface", Shape::Method, "",
       [](SectorObj& s, Arguments&) {
         std::vector<Surface>& surfaces = s.model().surfaces;
         surfaces.emplace_back();
         return Variant(static_cast<std::int32_t>(surfaces.size() - 1));
       }},
      {"GetVertex", Shape::Method, "vDDD",
       [](SectorObj& s, Arguments& a) {
         const std::int32_t vertex = a.Int(0);
         const Sector& sector = s.model();
         // The index must be known good before the subscript below uses it. It is argument 0, so
         // the coordinates go out from argument 1.
         CheckVertex(sector, s.index(), vertex);
         a.Out(1, sector.vertices[vertex]);
         return Variant();
       }},
      {"AddVertex", Shape::Method, "DDD",
       [](SectorObj& s, Arguments& a) {
         const Vec3 point = a.Point(0);
         // No index is returned, unlike AddSurface; the new vertex is the last one, at NVertices -
         // 1.
         s.model().vertices.push_back(point);
         return Variant();
       }},
      {"GetSurface", Shape::Method, "v",
       [](SectorObj& s, Arguments& a) {
         const std::int32_t surface = a.Int(0);
         SurfaceAt(s.host_state().scenario.level, s.index(), surface);
         return Variant(HandOut<SurfaceObject>(s.weak_host_state(), s.index(), surface));
       }},
      TracedOnly<SectorObj>("Update"),
  });
  return members;
}

}  // namespace standin
