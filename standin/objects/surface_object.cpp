#include "standin/objects/surface_object.h"

#include <vector>

#include "host/convert.h"
#include "platform/error.h"
#include "standin/model/model_access.h"
#include "standin/model/newell_normal.h"

namespace standin {
namespace {

using SurfaceObj = SurfaceObject;

// A vertex light keeps the type it is given when that is a number, so that
// a fractional light survives; anything else is taken as a double.
Variant LightValue(const Arguments& a, std::size_t i) {
  const Variant value = a.Value(i);
  return host::IsNumberType(value.type()) ? value : Variant(a.Double(i));
}

}  // namespace

Surface& SurfaceObject::model() const {
  return SurfaceAt(host_state().scenario.level, sector_, surface_);
}

SurfaceVertex& SurfaceObject::At(std::int32_t position) const {
  return SurfaceVertexAt(host_state().scenario.level, sector_, surface_, position);
}

std::span<const Member<SurfaceObj>> SurfaceObject::Members() {
  static const std::vector<Member<SurfaceObj>> members = WithProperties<SurfaceObj>({
      {"NVertices", Shape::Property, "",
       [](SurfaceObj& s, Arguments&) {
         return Variant(static_cast<std::int32_t>(s.model().vertices.size()));
       }},
      {"GetVertex", Shape::Method, "i",
       [](SurfaceObj& s, Arguments& a) { return Variant(s.At(a.Int(0)).vertex); }},
      {"InsertVertex", Shape::Method, "iI",
       [](SurfaceObj& s, Arguments& a) {
         const std::int32_t position = a.Int(0), vertex = a.Int(1);
         Surface& surface = s.model();
         // A position may also name the end, one past the last reference.
         if (position != static_cast<std::int32_t>(surface.vertices.size())) s.At(position);
         CheckVertex(SectorAt(s.host_state().scenario.level, s.sector()), s.sector(), vertex);
         SurfaceVertex inserted;
         inserted.vertex = vertex;
         surface.vertices.insert(surface.vertices.begin() + position, inserted);
         return Variant();
       }},
      {"GetVertexUV", Shape::Method, "iDD",
       [](SurfaceObj& s, Arguments& a) {
         const SurfaceVertex& v = s.At(a.Int(0));
         a.Out(1, std::array<double, 2>{v.u, v.v});
         return Variant();
       }},
      {"SetVertexUV", Shape::Method, "iDD",
       [](SurfaceObj& s, Arguments& a) {
         SurfaceVertex& v = s.At(a.Int(0));
         const auto uv = a.Doubles<2>(1);
         v.u = uv[0], v.v = uv[1];
         return Variant();
       }},
      {"GetVertexLight", Shape::Method, "i",
       [](SurfaceObj& s, Arguments& a) { return s.At(a.Int(0)).light; }},
      {"SetVertexLight", Shape::Method, "iI",
       [](SurfaceObj& s, Arguments& a) {
         SurfaceVertex& v = s.At(a.Int(0));
         v.light = LightValue(a, 1);
         return Variant();
       }},
      {"GetVertexRGB", Shape::Method, "iDDD",
       [](SurfaceObj& s, Arguments& a) {
         const SurfaceVertex& v = s.At(a.Int(0));
         a.Out(1, std::array<double, 3>{v.r, v.g, v.b});
         return Variant();
       }},
      {"SetVertexRGB", Shape::Method, "iDDD",
       [](SurfaceObj& s, Arguments& a) {
         SurfaceVertex& v = s.At(a.Int(0));
         const auto rgb = a.Doubles<3>(1);
         v.r = rgb[0], v.g = rgb[1], v.b = rgb[2];
         return Variant();
       }},
      {"GetNormal", Shape::Method, "DDD",
       [](SurfaceObj& s, Arguments& a) {
         const Sector& sector = SectorAt(s.host_state().scenario.level, s.sector());
         a.Out(0, SurfaceNormal(sector, s.model()));
         return Variant();
       }},
      TracedOnly<SurfaceObj>("Update"),
  });
  return members;
}

}  // namespace standin
