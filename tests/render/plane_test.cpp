/*
 * Checks the plane arithmetic that mirroring rests on, and the choice of the plane from a
 * scenario. ReflectPoint and ReflectDirection get planes written out by hand, with expected images
 * that can be worked out on paper. PlaneOf and PlaneIfAny read the plane from the scenario's
 * current sector and surface; the small wall level built here is made anew for each use, so a test
 * may change it freely.
 */
#include "standin/runs/plane.h"

#include <gtest/gtest.h>

#include "standin/model/scenario.h"
#include "tests/support/case_name.h"

namespace {

using standin::Vec3;
using standin::render::Plane;

struct ReflectCase {
  const char* name;
  Vec3 point, normal, p, expected;
};
using test_support::PrintTo;

class ReflectPointTest : public testing::TestWithParam<ReflectCase> {};

TEST_P(ReflectPointTest, GivesTheImageThePlugInComputes) {
  const ReflectCase& c = GetParam();
  // The expected images follow p - 2 * ((p - point) . n) * n, with n used at the length it has. In
  // UnitNormal the distance is 8 - 5 = 3 and z becomes 8 - 6 = 2; in LongNormal the product is 3 *
  // 2 = 6 and z becomes 8 - 2 * 6 * 2 = -16. A zero normal leaves the point where it is.
  const Vec3 image = standin::render::ReflectPoint(Plane{c.point, c.normal}, c.p);
  EXPECT_DOUBLE_EQ(image.x, c.expected.x);
  EXPECT_DOUBLE_EQ(image.y, c.expected.y);
  EXPECT_DOUBLE_EQ(image.z, c.expected.z);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReflectPointTest,
    testing::Values(ReflectCase{"UnitNormal", {0, 0, 5}, {0, 0, 1}, {1, 2, 8}, {1, 2, 2}},
                    ReflectCase{"ReversedNormal", {0, 0, 5}, {0, 0, -1}, {1, 2, 8}, {1, 2, 2}},
                    // A normal of length 2 scales the distance by 1 - 2 * 4.
                    ReflectCase{"LongNormal", {0, 0, 5}, {0, 0, 2}, {1, 2, 8}, {1, 2, -16}},
                    ReflectCase{"PointOnThePlane", {16, 2, -3}, {1, 0, 0}, {16, 7, 1}, {16, 7, 1}},
                    ReflectCase{"ZeroNormal", {1, 1, 1}, {0, 0, 0}, {4, -2, 9}, {4, -2, 9}},
                    ReflectCase{"SlantedWall",
                                {0, 0, 0},
                                {0.6, 0.8, 0},
                                {5, 0, 2},
                                {5 - 2 * 0.6 * 3, -2 * 0.8 * 3, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike ReflectPoint, the normal's length must not count: (2, 0, 0) acts as (1, 0, 0) and x goes
// from 1 to -1, where the raw normal would give 1 - 2 * 2 * 2 = -7. A zero normal has no unit
// length, so the direction has to come back unchanged.
TEST(ReflectDirectionTest, MirrorsAcrossTheNormalTakenAtUnitLength) {
  const Plane plane{{3, 0, 0}, {2, 0, 0}};
  const Vec3 d = standin::render::ReflectDirection(plane, {1, 1, 0});
  EXPECT_EQ(d, (Vec3{-1, 1, 0}));
  EXPECT_EQ(standin::render::ReflectDirection(Plane{{}, {0, 0, 0}}, {1, 1, 0}), (Vec3{1, 1, 0}));
}

// A sector whose one surface is the square x = 3, counter-clockwise seen
// from +x, its first vertex at (3, 1, 0).
standin::Scenario WallScenario() {
  standin::Scenario scenario;
  standin::Sector sector;
  sector.vertices = {{3, 0, 0}, {3, 1, 0}, {3, 1, 1}, {3, 0, 1}};
  standin::Surface wall;
  // Starting at index 1 makes the surface's first vertex differ from the sector's, so a plane
  // point taken from the wrong list shows.
  for (int v : {1, 2, 3, 0}) wall.vertices.push_back({v});
  sector.surfaces.push_back(wall);
  sector.surfaces.push_back({});  // a surface without vertices
  scenario.level.sectors.push_back(sector);
  return scenario;
}

TEST(PlaneOfTest, TakesTheFirstVertexAndTheSurfacesNormal) {
  standin::Scenario scenario = WallScenario();
  Plane plane = standin::render::PlaneOf(scenario);
  EXPECT_EQ(plane.point, (Vec3{3, 1, 0}));
  EXPECT_NEAR(plane.normal.x, 1, 1e-12);
  EXPECT_NEAR(plane.normal.y, 0, 1e-12);
  EXPECT_NEAR(plane.normal.z, 0, 1e-12);

  // A stored normal is what the host reports, as it stands.
  scenario.level.sectors[0].surfaces[0].stored_normal = Vec3{0, 0, 2};
  // The length 2 has to survive, since ReflectPoint's result depends on it.
  plane = standin::render::PlaneOf(scenario);
  EXPECT_EQ(plane.normal, (Vec3{0, 0, 2}));
}

TEST(PlaneOfTest, NamesWhatIsMissing) {
  struct Case {
    std::int32_t sector, surface;
    const char* reason;
  };
  // The level has one sector with surfaces 0 and 1, so these are an index past the end, a negative
  // one, a surface past the end, and a surface that is there but has no corner to take a point
  // from.
  for (const Case& c : {Case{1, 0, "sector 1"}, Case{-1, 0, "sector -1"}, Case{0, 2, "surface 2"},
                        Case{0, 1, "no vertices"}}) {
    standin::Scenario scenario = WallScenario();
    scenario.state.cur_sector = c.sector;
    scenario.state.cur_surface = c.surface;
    try {
      standin::render::PlaneOf(scenario);
      ADD_FAILURE() << "a plane without " << c.reason;
    } catch (const standin::Error& e) {
      EXPECT_EQ(e.kind(), standin::Error::Kind::BadInput);
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    // PlaneIfAny reports the same reason through its string instead of throwing.
    std::string why;
    EXPECT_FALSE(standin::render::PlaneIfAny(scenario, why)) << c.reason;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

}  // namespace
