// Surface normals: stored, or computed from the polygon by Newell's method.
#include "standin/model/newell_normal.h"

#include <cmath>

#include "tests/standin/session_fixture.h"

namespace standin::testing {
namespace {

using host::ByRef;

// One sector whose surfaces each give one shape; the tests name them by their position in this
// list, so new ones belong at the end.
constexpr std::string_view kShapes = R"({"level": {"sectors": [{
  "vertices": [[0, 0, 0], [4, 0, 0], [4, 4, 0], [0, 4, 0], [0, 0, 2], [1, 1, 1], [3, 3, 3],
               [1, 0, 0], [0, 1, 0]],
  "surfaces": [
    {"vertices": [{"vertex": 0}, {"vertex": 1}, {"vertex": 2}, {"vertex": 3}]},
    {"vertices": [{"vertex": 3}, {"vertex": 2}, {"vertex": 1}, {"vertex": 0}]},
    {"vertices": [{"vertex": 1}, {"vertex": 3}, {"vertex": 4}]},
    {"vertices": [{"vertex": 0}, {"vertex": 1}, {"vertex": 2}], "normal": [0, 0, 2]},
    {"vertices": [{"vertex": 0}, {"vertex": 5}, {"vertex": 6}]},
    {"vertices": [{"vertex": 0}, {"vertex": 1}]},
    {"vertices": []},
    {"vertices": [{"vertex": 0}, {"vertex": 7}, {"vertex": 8}]}
  ]}]}})";

class NormalTest : public SessionTest {
 protected:
  NormalTest() : SessionTest(kShapes) {}
  Vec3 Normal(std::int32_t surface) {
    // Starts at 9 so that a zero normal must have been written by the call and cannot be left
    // over.
    Vec3 n{9, 9, 9};
    GetSurface(0, surface).call("GetNormal", ByRef(n.x), ByRef(n.y), ByRef(n.z));
    return n;
  }
};

TEST_F(NormalTest, ComputedFromTheVerticesAndMadeUnitLength) {
  const struct {
    std::int32_t surface;
    const char* shape;
    // Gives the direction only; the loop divides it by its length. The triangle (4,0,0), (0,4,0),
    // (0,0,2) has the cross product (8, 8, 16), the direction 1, 1, 2, whose length is the root of
    // 6.
    Vec3 normal;
  } cases[] = {
      {0, "square, counter-clockwise from above", {0, 0, 1}},
      {1, "the same square reversed", {0, 0, -1}},
      {2, "triangle across three axes", {1, 1, 2}},
      {7, "small right triangle", {0, 0, 1}},
  };
  for (const auto& c : cases) {
    const Vec3 n = Normal(c.surface);
    const double length =
        std::sqrt(c.normal.x * c.normal.x + c.normal.y * c.normal.y + c.normal.z * c.normal.z);
    EXPECT_NEAR(n.x, c.normal.x / length, 1e-15) << c.shape;
    EXPECT_NEAR(n.y, c.normal.y / length, 1e-15) << c.shape;
    EXPECT_NEAR(n.z, c.normal.z / length, 1e-15) << c.shape;
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0, 1e-15) << c.shape;
  }
}

// The polygon itself would give (0, 0, 1), so a stored normal is neither recomputed nor brought to
// unit length.
TEST_F(NormalTest, AStoredNormalWinsExactlyAsStored) { EXPECT_EQ(Normal(3), (Vec3{0, 0, 2})); }

// Without an area there is no direction and no length to divide by, so the answer is zero and not
// NaN.
TEST_F(NormalTest, APolygonWithoutAreaHasTheZeroNormal) {
  EXPECT_EQ(Normal(4), Vec3{}) << "three points on a line";
  EXPECT_EQ(Normal(5), Vec3{}) << "two vertices";
  EXPECT_EQ(Normal(6), Vec3{}) << "no vertices";
}

TEST(NewellNormal, FollowsTheVerticesAsTheyMove) {
  // A wall in the plane x = 2, seen from +x counter-clockwise.
  EXPECT_EQ(NewellNormal({{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}}), (Vec3{1, 0, 0}));
  // The same corners in the opposite order: the normal turns round.
  EXPECT_EQ(NewellNormal({{2, 0, 0}, {2, 0, 1}, {2, 1, 1}, {2, 1, 0}}), (Vec3{-1, 0, 0}));
}

}  // namespace
}  // namespace standin::testing
