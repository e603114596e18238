// The level's objects by index, as the editor hands them out: an index that
// names nothing is refused with a host exception that says so.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "standin/model/model.h"

namespace standin {

Sector& SectorAt(Level& level, std::int32_t sector);
Surface& SurfaceAt(Level& level, std::int32_t sector, std::int32_t surface);
Thing& ThingAt(Level& level, std::int32_t thing);
Light& LightAt(Level& level, std::int32_t light);

// Checks that `vertex` is one of the sector's vertices.
void CheckVertex(const Sector& sector, std::int32_t sector_index, std::int32_t vertex);
// The vertex reference at a position of a surface.
SurfaceVertex& SurfaceVertexAt(Level& level, std::int32_t sector, std::int32_t surface,
                               std::int32_t position);
// A value of a thing: name and text.
std::pair<std::string, std::string>& ThingValueAt(Level& level, std::int32_t thing,
                                                  std::int32_t index);

// Whether `index` names an entry of `v`.
template <class T>
bool InRange(const std::vector<T>& v, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < v.size();
}

}  // namespace standin
