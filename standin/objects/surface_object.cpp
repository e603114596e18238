/*
 * Serves a surface's members: its plain properties, its ordered vertex references, a computed
 * normal and a get/set pair for each plain attribute of a reference. The data is found by sector
 * and surface index in the session's level when a handler runs. Two kinds of index meet here: a
 * position counts along the surface's own references, while the vertex that a reference holds
 * counts in the sector's vertices.
 */
#include "standin/objects/surface_object.h"

#include <type_traits>
#include <variant>
#include <vector>

#include "host/convert.h"
#include "platform/error.h"
#include "standin/model/model_access.h"
#include "standin/model/newell_normal.h"

namespace standin {
namespace {

using SurfaceObj = SurfaceObject;

// A single value of a vertex reference keeps the type it is given when that
// is a number, so that a fractional vertex light survives; anything else is
// taken as a double.
Variant NumberAsGiven(const Arguments& a, std::size_t i) {
  const Variant value = a.Value(i);
  return host::IsNumberType(value.type()) ? value : Variant(a.Double(i));
}

// How many numbers an attribute passes, and whether they are doubles.
template <class T>
struct NumbersOf {
  static constexpr std::size_t count = std::tuple_size_v<T>;
  static constexpr bool doubles = std::is_same_v<typename T::value_type, double>;
};
// Vec3 is described by hand: it passes as three doubles but is not treated as an array, so the
// setter below reads it with Point.
template <>
struct NumbersOf<Vec3> {
  static constexpr std::size_t count = 3;
  static constexpr bool doubles = true;
};

// The getter and setter of one attribute of the vertex references
// (standin/model/model.h), each taking the position first. A single value
// is the getter's result and the setter's integer by reference; numbers
// pass by reference, as GetTint's do.
void AddVertexAttributeMembers(const Property<SurfaceVertex>& row,
                               std::vector<Member<SurfaceObj>>& members) {
  std::visit(
      [&](auto field) {
        using T = std::remove_reference_t<decltype(std::declval<SurfaceVertex&>().*field)>;
        if constexpr (std::is_same_v<T, std::int32_t>) {
          members.push_back({row.member, Shape::Method, "i", [field](SurfaceObj& s, Arguments& a) {
                               return Variant(s.At(a.Int(0)).*field);
                             }});
          members.push_back({row.setter, Shape::Method, "iI", [field](SurfaceObj& s, Arguments& a) {
                               // The position is resolved before the value is read, and the write
                               // comes last, so a failure in either leaves the reference as it
                               // was.
                               SurfaceVertex& v = s.At(a.Int(0));
                               v.*field = a.Int(1);
                               return Variant();
                             }});
        } else if constexpr (std::is_same_v<T, Variant>) {
          // Returns the stored value with its own type, so a double kept by the setter reads back
          // as a double.
          members.push_back({row.member, Shape::Method, "i", [field](SurfaceObj& s, Arguments& a) {
                               return s.At(a.Int(0)).*field;
                             }});
          members.push_back({row.setter, Shape::Method, "iI", [field](SurfaceObj& s, Arguments& a) {
                               SurfaceVertex& v = s.At(a.Int(0));
                               v.*field = NumberAsGiven(a, 1);
                               return Variant();
                             }});
        } else {
          using Numbers = NumbersOf<T>;
          // Takes the front of the literal: the position's 'i', then one letter for each number,
          // so two doubles give "iDD". The literals have room for four numbers at most.
          const Params params(Numbers::doubles ? "iDDDD" : "iIIII", 1 + Numbers::count);
          members.push_back(
              {row.member, Shape::Method, params, [field](SurfaceObj& s, Arguments& a) {
                 a.Out(1, s.At(a.Int(0)).*field);
                 return Variant();
               }});
          members.push_back(
              {row.setter, Shape::Method, params, [field](SurfaceObj& s, Arguments& a) {
                 SurfaceVertex& v = s.At(a.Int(0));
                 if constexpr (std::is_same_v<T, Vec3>)
                   v.*field = a.Point(1);
                 else if constexpr (Numbers::doubles)
                   v.*field = a.Doubles<Numbers::count>(1);
                 else
                   v.*field = a.Ints<Numbers::count>(1);
                 return Variant();
               }});
        }
      },
      row.field);
}

}  // namespace

Surface& SurfaceObject::model() const {
  return SurfaceAt(host_state().scenario.level, sector_, surface_);
}

// The result points into the surface's list, so it must not be kept across an insert; the handlers
// here use it at once.
SurfaceVertex& SurfaceObject::At(std::int32_t position) const {
  return SurfaceVertexAt(host_state().scenario.level, sector_, surface_, position);
}

std::span<const Member<SurfaceObj>> SurfaceObject::Members() {
  // The lambda runs once, on the first call. The attribute pairs come after the listed members, so
  // the places of those do not depend on how many attributes there are.
  static const std::vector<Member<SurfaceObj>> members = [] {
    std::vector<Member<SurfaceObj>> members = WithProperties<SurfaceObj>({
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
           // The vertex counts in the sector's list, not the surface's; checking it before the
           // insert keeps a bad index out of the surface.
           CheckVertex(SectorAt(s.host_state().scenario.level, s.sector()), s.sector(), vertex);
           SurfaceVertex inserted;
           inserted.vertex = vertex;
           // Later references move up by one: with three references, position 1 moves the last two
           // and position 3 appends.
           surface.vertices.insert(surface.vertices.begin() + position, inserted);
           return Variant();
         }},
        {"GetNormal", Shape::Method, "DDD",
         [](SurfaceObj& s, Arguments& a) {
           const Sector& sector = SectorAt(s.host_state().scenario.level, s.sector());
           // Worked out on each call from the sector's vertices and this surface's references, so
           // it follows changes to either.
           a.Out(0, SurfaceNormal(sector, s.model()));
           return Variant();
         }},
        TracedOnly<SurfaceObj>("Update"),
    });
    for (const Property<SurfaceVertex>& row : SurfaceVertex::Properties())
      AddVertexAttributeMembers(row, members);
    return members;
  }();
  return members;
}

}  // namespace standin
