/*
 * Builds sectors, things, lights and whole scenarios with recognisable attribute values, so that a
 * swapped or dropped field shows when a copy is compared with its source. ThingScenario starts
 * from PlaneScenario, which like Box gets its sector from MakeSector. The call-count functions at
 * the end compute from a source object how many host calls to expect.
 */
#include "tests/support/levels.h"

#include <utility>

namespace plugin_test {

standin::Scenario PlaneScenario(Vec3 point, Vec3 normal) {
  standin::Scenario scenario;
  standin::Sector floor = MakeSector({point}, {{0}});
  // Only the normal is replaced; the surface's other attributes keep what MakeSector gave them.
  floor.surfaces[0].stored_normal = normal;
  scenario.level.sectors.push_back(std::move(floor));
  scenario.state.version = 1.0;
  scenario.state.map_mode = std::int32_t{0};
  scenario.state.cur_sector = 0;
  scenario.state.cur_surface = 0;
  return scenario;
}

standin::Scenario ThingScenario(std::vector<standin::Thing> things) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.state.map_mode = std::int32_t{1};  // surface mode
  scenario.level.things = std::move(things);
  return scenario;
}

// One serial number runs through surfaces and references alike, and each value derives from it.
// For surfaces {{0, 2}, {1}} the first surface takes serial 1 ("mat1"), its references 2 and 3 (uv
// 2.25, 2.5 and 3.25, 3.5), and the second surface 4 ("mat4").
standin::Sector MakeSector(std::vector<Vec3> vertices,
                           std::vector<std::vector<std::int32_t>> surfaces) {
  standin::Sector sector;
  sector.vertices = std::move(vertices);
  int serial = 0;
  for (const std::vector<std::int32_t>& references : surfaces) {
    standin::Surface surface;
    ++serial;
    surface.flags = {serial, 2 * serial, 3 * serial};
    surface.geo_light_tex = {4, serial, 6};
    surface.material = std::string("mat") + std::to_string(serial);
    for (std::int32_t reference : references) {
      ++serial;
      standin::SurfaceVertex v;
      v.vertex = reference;
      v.uv = {serial + 0.25, serial + 0.5};
      v.light = std::int32_t{serial * 10};
      v.rgb = {serial * 0.125, serial * 0.0625, serial * 0.03125};
      surface.vertices.push_back(v);
    }
    sector.surfaces.push_back(std::move(surface));
  }
  return sector;
}

standin::Sector Box(Vec3 low, Vec3 high) {
  std::vector<Vec3> corners;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose high or low: 1 for x, 2 for y, 4 for z, so corner 5 is high x, low y,
    // high z. The faces below rely on this numbering: {0, 2, 3, 1} lacks bit 4 throughout and is
    // the low z side.
    corners.push_back({i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z});
  }
  return MakeSector(
      corners,
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
}

standin::Thing MakeThing(Vec3 position, Vec3 orient, Values values) {
  standin::Thing thing;
  thing.template_name = std::string("walkplayer");
  thing.position = position;
  thing.orient = orient;
  thing.layer = std::int32_t{2};
  thing.values = std::move(values);
  return thing;
}

standin::Light MakeLight(Vec3 position) {
  standin::Light light;
  light.position = position;
  light.intensity = {0.75, 2.0};
  light.rgb = {1.0, 0.5, 0.25};
  light.range = 12.5;
  light.flags = std::int32_t{3};
  light.layer = std::int32_t{2};
  return light;
}

// Several numbers lie outside a neighbouring type's range, so that a wrong width or sign would
// show: 60000 exceeds the I2 maximum of 32767, 4000000000 the I4 maximum, and -5000000000 needs
// more than 32 bits.
std::vector<standin::Variant> ValuesOfEveryType() {
  using standin::Variant;
  return {Variant::I2(-7),
          Variant(std::int32_t{70000}),
          Variant::R4(0.375f),
          Variant(2.0 / 3.0),
          Variant::Currency(12345),
          Variant::Date(45000.5),
          Variant("a text"),
          Variant(true),
          Variant::Null(),
          Variant(),
          Variant::I1(-3),
          Variant::UI1(200),
          Variant::UI2(60000),
          Variant::UI4(4000000000u),
          Variant::I8(-5000000000),
          Variant::UI8(9000000000u),
          Variant::Int(-9),
          Variant::UInt(9),
          Variant::ErrorCode(static_cast<std::int32_t>(0x80020004)),
          Variant::Decimal({4, true, 1, 0x8000000000000001u}),
          Variant::Unknown("a handle"),
          Variant::Array(host::VarType::I2, {Variant::I2(1), Variant::I2(-2)}),
          Variant::Array(host::VarType::Variant, {Variant(7), Variant("seven"), Variant()}),
          Variant("lone \xED\xA0\x80 surrogate")};  // U+D800 alone, as a BSTR may hold it
}

int SectorCalls(const standin::Sector& source) {
  int references = 0;
  for (const standin::Surface& surface : source.surfaces) {
    references += static_cast<int>(surface.vertices.size());
  }
  // References count once per surface that uses a vertex. A Box has 8 vertices, 6 surfaces and 24
  // references: 29 + 16 + 102 + 192 = 339 calls.
  return 29 + 2 * static_cast<int>(source.vertices.size()) +
         17 * static_cast<int>(source.surfaces.size()) + 8 * references;
}

int ThingCalls(const standin::Thing& source) {
  // The first value costs one call more than the later ones: no values give 20, one gives 23, two
  // give 25.
  return source.values.empty() ? 20 : 21 + 2 * static_cast<int>(source.values.size());
}

int LightCalls(const standin::Light&) { return 21; }

}  // namespace plugin_test
