// The plain properties of a kind of object (a sector's flags, a light's
// position, ...), one row each: what the copy checks call it, the members
// that read and write it, its key in the files, the field that holds it and
// how a copy must carry it. The automation objects' member tables, the
// scenario and result files and the copy checks are all made from these
// rows, so that a property is added in one place: its field and its row.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "host/variant.h"
#include "standin/model/vec3.h"

namespace standin {

using host::Variant;

// How a copy carries a property: exactly as the source has it, type and
// all; for a point, reflected across the mirror plane; or through a 32-bit
// integer, so that the copy holds the source's value rounded to one.
enum class Copy { Same, Reflected, ToInt };

// The field of a property. A Variant is a property of any type, kept as it
// was written and read by one property member ("Flags"); the others are
// read and written by a pair of methods ("GetTint", "SetTint") that pass
// their numbers by reference and by value. An attribute of a surface's
// vertex reference is read and written by a pair that takes the position
// first; a single value ("GetVertexLight") is then the getter's result.
// An index (the current thing) is a 32-bit integer that a property member
// reads.
template <class Model>
using Field = std::variant<Variant Model::*, Vec3 Model::*, std::array<double, 2> Model::*,
                           std::array<double, 3> Model::*, std::array<std::int32_t, 3> Model::*,
                           std::int32_t Model::*>;

template <class Model>
struct Property {
  std::string_view name;    // as the copy checks name it: "extra light"
  std::string_view member;  // the property member, or the pair's getter: "ExtraLight", "GetTint"
  std::string_view setter;  // the pair's setter, "SetTint"; empty for a property member
  std::string_view key;     // in the files: "extra_light"
  Field<Model> field;
  Copy copy = Copy::Same;
  // How a property member is written, as its parameter is declared: "v" a
  // value of any type, kept as written; "i" or "I" an integer, by value or
  // by reference; "" not at all.
  std::string_view write = "v";
};

}  // namespace standin
