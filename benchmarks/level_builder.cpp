/*
 * Builds a level from the shape alone, with nothing random, so equal shapes give equal scenarios.
 * BuildLevel splits the object count into sectors, things and lights, then flattens sector 0 into
 * the mirror and selects everything. Cell places them all, so a sector, a thing and a light of the
 * same index share one grid cell. The shape needs at least one surface, since the mirror step
 * writes to surface 0.
 */
#include "benchmarks/level_builder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace bench {
namespace {

using standin::Variant;

// Rows of 100 cells, 4 units apart: index 205 is column 5 of row 2, so x = 20 and y = 8.
standin::Vec3 Cell(std::size_t i, double height) {
  return {4.0 * static_cast<double>(i % 100), 4.0 * static_cast<double>(i / 100), height};
}

standin::Sector MakeSector(std::size_t i, const LevelShape& shape) {
  standin::Sector sector;
  sector.ambient = 0.25;
  sector.color_map = std::string("dflt.cmp");
  sector.volume = Variant::R4(0.75f);
  const standin::Vec3 base = Cell(i, 0);
  // Pairs of a floor and a ceiling vertex around a circle in the cell.
  const std::size_t pairs = std::max<std::size_t>(1, shape.vertices / 2);
  for (std::size_t k = 0; k < shape.vertices; ++k) {
    // k / 2 is whole division, so vertices 0 and 1 share an angle, and k % 2 puts them at heights
    // 0 and 3. Eight vertices make 4 pairs, a quarter turn apart.
    const double angle = 2 * std::numbers::pi * static_cast<double>(k / 2) / pairs;
    sector.vertices.push_back(
        {base.x + 2 + 1.5 * std::cos(angle), base.y + 2 + 1.5 * std::sin(angle), 3.0 * (k % 2)});
  }
  for (std::size_t s = 0; s < shape.surfaces; ++s) {
    standin::Surface surface;
    surface.material = std::string("wall.mat");
    for (std::size_t p = 0; p < shape.corners; ++p) {
      standin::SurfaceVertex corner;
      // The modulo wraps around the ring and keeps the index valid: with 8 vertices, surface 5
      // uses 5, 6, 7 and 0.
      corner.vertex = static_cast<std::int32_t>((s + p) % shape.vertices);
      corner.uv = {static_cast<double>(p & 1), static_cast<double>(p >> 1)};
      corner.light = 1.5;
      corner.rgb = {1, 0.75, 0.5};
      surface.vertices.push_back(corner);
    }
    sector.surfaces.push_back(std::move(surface));
  }
  return sector;
}

}  // namespace

standin::Scenario BuildLevel(const LevelShape& shape) {
  standin::Scenario scenario;
  const std::size_t things = shape.sectors_only ? 0 : shape.objects / 3;
  const std::size_t lights = things;
  // Sectors take the remainder: 100 objects give 33 things, 33 lights and 34 sectors. The minimum
  // of 1 keeps a sector 0 for the mirror.
  const std::size_t sectors = std::max<std::size_t>(1, shape.objects - things - lights);
  standin::Level& level = scenario.level;
  for (std::size_t i = 0; i < sectors; ++i) level.sectors.push_back(MakeSector(i, shape));
  // The mirror: surface 0 of sector 0 stands on x = 0, facing +x.
  standin::Sector& wall = level.sectors[0];
  for (std::size_t k = 0; k < wall.vertices.size(); ++k) wall.vertices[k].x = 0;
  wall.surfaces[0].stored_normal = standin::Vec3{1, 0, 0};
  for (std::size_t i = 0; i < things; ++i) {
    standin::Thing thing;
    thing.template_name = std::string("walkplayer");
    thing.position = Cell(i, 0);
    thing.position.x += 2, thing.position.y += 2;
    thing.orient = {0, 90, 0};
    // The text repeats the thing's own position and orient: thing 205 gets (22/10/0:0/90/0).
    thing.values.push_back({"frame", "(" + std::to_string(2 + 4 * (i % 100)) + "/" +
                                         std::to_string(2 + 4 * (i / 100)) + "/0:0/90/0)"});
    level.things.push_back(std::move(thing));
  }
  for (std::size_t i = 0; i < lights; ++i) {
    standin::Light light;
    light.position = Cell(i, 2.5);
    light.position.x += 2, light.position.y += 2;
    light.intensity = {1.5, 4};
    light.rgb = {1, 0.9, 0.8};
    light.range = 6.0;
    level.lights.push_back(light);
  }
  standin::EditorState& state = scenario.state;
  state.version = 1.0;
  state.map_mode = std::int32_t{1};
  auto all = [](std::size_t count) {
    std::vector<std::int32_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::int32_t>(i);
    return indices;
  };
  state.multi_selected[0] = all(sectors);
  state.multi_selected[3] = all(things);
  state.multi_selected[5] = all(lights);
  return scenario;
}

}  // namespace bench
