/*
 * Turns indices into references to the level's own objects, checking each index before it is used.
 * Nested lookups go through the outer ones, so the outermost bad index is the one reported. The
 * references point into vectors, so they last only until those vectors change size.
 */
#include "standin/model/model_access.h"

#include <string>

#include "host/dispatch.h"

namespace standin {
namespace {

// Never returns, so callers index straight after the check. Surface 9 of sector 2 gives "Surface
// index 9 out of range for sector 2."
[[noreturn]] void OutOfRange(const std::string& what, std::int32_t index,
                             const std::string& where = "") {
  host::RaiseHostException(what + " " + std::to_string(index) + " out of range" + where + ".");
}

std::string OfSector(std::int32_t sector) { return " for sector " + std::to_string(sector); }

}  // namespace

Sector& SectorAt(Level& level, std::int32_t sector) {
  if (!InRange(level.sectors, sector)) OutOfRange("Sector index", sector);
  return level.sectors[sector];
}

Surface& SurfaceAt(Level& level, std::int32_t sector, std::int32_t surface) {
  Sector& owner = SectorAt(level, sector);
  if (!InRange(owner.surfaces, surface)) OutOfRange("Surface index", surface, OfSector(sector));
  return owner.surfaces[surface];
}

Thing& ThingAt(Level& level, std::int32_t thing) {
  if (!InRange(level.things, thing)) OutOfRange("Thing index", thing);
  return level.things[thing];
}

Light& LightAt(Level& level, std::int32_t light) {
  if (!InRange(level.lights, light)) OutOfRange("Light index", light);
  return level.lights[light];
}

// The sector is already looked up here; its index serves only the message.
void CheckVertex(const Sector& sector, std::int32_t sector_index, std::int32_t vertex) {
  if (!InRange(sector.vertices, vertex)) OutOfRange("Vertex index", vertex, OfSector(sector_index));
}

SurfaceVertex& SurfaceVertexAt(Level& level, std::int32_t sector, std::int32_t surface,
                               std::int32_t position) {
  Surface& owner = SurfaceAt(level, sector, surface);
  // The position counts within the surface's own list; the vertex number stored there is not
  // checked here.
  if (!InRange(owner.vertices, position))
    OutOfRange("Vertex position", position,
               " for surface " + std::to_string(surface) + " of sector " + std::to_string(sector));
  return owner.vertices[position];
}

std::pair<std::string, std::string>& ThingValueAt(Level& level, std::int32_t thing,
                                                  std::int32_t index) {
  Thing& owner = ThingAt(level, thing);
  if (!InRange(owner.values, index))
    OutOfRange("Value index", index, " for thing " + std::to_string(thing));
  return owner.values[index];
}

}  // namespace standin
