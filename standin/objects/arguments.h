// The positional arguments of one invocation, read and written as an
// automation server does: inputs converted to the type the member expects,
// outputs written into the caller's by-reference cells in the cells' own
// types. A value that cannot be converted, or an output passed by value,
// fails with the type-mismatch status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/dispatch.h"
#include "host/variant.h"
#include "standin/model/vec3.h"

namespace standin {

using host::Variant;

class Arguments {
 public:
  explicit Arguments(std::span<host::Arg> args) : args_(args) {}

  std::size_t size() const { return args_.size(); }

  // Inputs, by value or by reference alike.
  std::int32_t Int(std::size_t i) const;
  double Double(std::size_t i) const;
  std::string Text(std::size_t i) const;
  Variant Value(std::size_t i) const;  // any type but an object reference
  template <std::size_t N>
  std::array<double, N> Doubles(std::size_t first) const {
    std::array<double, N> out;
    for (std::size_t k = 0; k < N; ++k) out[k] = Double(first + k);
    return out;
  }
  // A point as three doubles.
  Vec3 Point(std::size_t first) const {
    const auto c = Doubles<3>(first);
    return {c[0], c[1], c[2]};
  }
  template <std::size_t N>
  std::array<std::int32_t, N> Ints(std::size_t first) const {
    std::array<std::int32_t, N> out;
    for (std::size_t k = 0; k < N; ++k) out[k] = Int(first + k);
    return out;
  }

  // Outputs, written from argument `first` on. The group is checked whole
  // before any cell is written, so a refused call leaves every cell as it
  // was.
  void Out(std::size_t first, std::span<const Variant> values);
  void Out(std::size_t i, const Variant& value) { Out(i, std::span<const Variant>(&value, 1)); }
  template <class T, std::size_t N>
  void Out(std::size_t first, const std::array<T, N>& values) {
    std::array<Variant, N> cells;
    for (std::size_t k = 0; k < N; ++k) cells[k] = Variant(values[k]);
    Out(first, std::span<const Variant>(cells));
  }
  void Out(std::size_t first, const Vec3& p) { Out(first, std::array{p.x, p.y, p.z}); }

 private:
  // `value` as it would stand in argument i's cell.
  Variant IntoCell(std::size_t i, const Variant& value) const;

  std::span<host::Arg> args_;
};

// Automation's conversion of a value to text (numbers under the user's
// decimal separator); raises the type-mismatch status where there is none.
std::string TextOf(const Variant& value);

}  // namespace standin
