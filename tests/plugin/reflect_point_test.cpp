// ReflectPoint: the mirror image across MirrorPlane, computed in extended
// precision with the distance kept as a double, and its arithmetic faults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "platform/error.h"
#include "platform/fpu.h"
#include "plugin/vok_plugins.h"
#include "standin/model/vec3.h"
#include "tests/support/case_name.h"

namespace {

using test_support::PrintTo;

using standin::Vec3;

// Exact powers of two let the table name single bits of a double: Pow2(-52) is the gap between 1
// and the next double above it, and Pow2(-53) is half of that, which a sum rounded to double can
// lose.
double Pow2(int e) { return std::ldexp(1.0, e); }
const double kInf = std::numeric_limits<double>::infinity();

// One row of the table. The name becomes the suffix of the test's name, so it must be unique in
// the suite and hold only letters, digits and underscores.
struct Reflection {
  const char* name;
  Vec3 point, normal;  // the plane
  Vec3 in, out;
};

class ReflectPointTest : public testing::TestWithParam<Reflection> {
 protected:
  // Done for each case, so that a case picked out by a filter computes under the same
  // floating-point settings as in a full run.
  void SetUp() override { platform::SetUpFloatingPoint(); }
  // MirrorPlane is a global that outlives the test, so it is reset here to keep one case's plane
  // from reaching the next.
  void TearDown() override { MirrorPlane = {}; }
};

// The normal goes in as given, without being scaled to length one. NormalOfLengthTwo depends on
// that: the distance is (8 - 5) * 2 = 6, and z becomes 8 - 2 * 6 * 2 = -16.
void SetPlane(const Vec3& p, const Vec3& n) {
  MirrorPlane.PlanePoint = {p.x, p.y, p.z};
  MirrorPlane.PlaneNormal = {n.x, n.y, n.z};
}

TEST_P(ReflectPointTest, GivesTheMirrorImageToTheLastBit) {
  const Reflection& c = GetParam();
  SetPlane(c.point, c.normal);
  // ReflectPoint writes its result over its arguments, so it gets copies and the row keeps the
  // input.
  double x = c.in.x, y = c.in.y, z = c.in.z;
  ReflectPoint(x, y, z);
  // Exact comparisons: every expected coordinate is a double worked out by
  // hand, and the sign of a zero does not matter.
  EXPECT_EQ(x, c.out.x);
  EXPECT_EQ(y, c.out.y);
  EXPECT_EQ(z, c.out.z);
}

// Expected values follow d = (in - point) . normal and out = in - 2 * d * normal. In UnitNormal d
// is 8 - 5 = 3 and z becomes 8 - 6 = 2; in PointOnAnObliquePlane d is 2 - 2 = 0 and the point
// stays. The rows with Pow2 each tell one place of rounding from another, so their values must not
// be simplified to nearby decimals.
INSTANTIATE_TEST_SUITE_P(
    Planes, ReflectPointTest,
    testing::Values(
        Reflection{"UnitNormal", {0, 0, 5}, {0, 0, 1}, {1, 2, 8}, {1, 2, 2}},
        Reflection{"ReversedNormal", {0, 0, 5}, {0, 0, -1}, {1, 2, 8}, {1, 2, 2}},
        Reflection{"NormalOfLengthTwo", {0, 0, 5}, {0, 0, 2}, {1, 2, 8}, {1, 2, -16}},
        Reflection{"PlaneXIsZero", {0, 0, 0}, {1, 0, 0}, {4, 1, 0}, {-4, 1, 0}},
        Reflection{"PointOnThePlane", {0, 0, 5}, {0, 0, 1}, {3, -4, 5}, {3, -4, 5}},
        Reflection{"PointOnAnObliquePlane", {1, 2, 3}, {1, 1, 0}, {3, 0, 9}, {3, 0, 9}},
        Reflection{"ZeroNormal", {0, 0, 5}, {0, 0, 0}, {1, 2, 8}, {1, 2, 8}},
        // (1 + 2^-53) - 1 is 0 in doubles but 2^-53 in extended precision.
        Reflection{"DistanceSummedInExtendedPrecision",
                   {0, 0, 0},
                   {1, 1, 1},
                   {1, Pow2(-53), -1},
                   {1 - Pow2(-52), -Pow2(-53), -1 - Pow2(-52)}},
        // d = 1 + 2^-53 + 2^-54 is kept as the double 1 + 2^-52; with the
        // unrounded d the y coordinate would become -2.
        Reflection{"DistanceKeptAsADouble",
                   {0, 0, 0},
                   {0, 1, 1},
                   {0, 3 * Pow2(-54), 1},
                   {0, -2 - Pow2(-51), -1 - Pow2(-51)}},
        // x - 2(1 + 2^-52)(1 - 2^-53) rounded once is -1 - 2^-52; with the
        // product rounded to a double first it would be -1.
        Reflection{"CoordinateRoundedOnce",
                   {1, 0, 0},
                   {1 + Pow2(-52), 0, 1},
                   {1, 0, 1 - Pow2(-53)},
                   {-1 - Pow2(-52), 0, -1 + Pow2(-53)}},
        // d underflows to 0, and nothing moves.
        Reflection{"UnderflowPasses", {0, 0, 0}, {1e-200, 0, 0}, {1e-200, 5, 6}, {1e-200, 5, 6}},
        Reflection{"DenormalPasses", {0, 0, 0}, {1, 0, 0}, {1e-310, 0, 0}, {-1e-310, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// One input that must raise, with the kind and the message of the expected platform::Error.
struct Fault {
  const char* name;
  Vec3 point, normal, in;
  const char* kind;
  const char* message;
};

class ReflectPointFaultTest : public testing::TestWithParam<Fault> {
 protected:
  void SetUp() override { platform::SetUpFloatingPoint(); }
  void TearDown() override { MirrorPlane = {}; }
};

TEST_P(ReflectPointFaultTest, RaisesAndLeavesThePoint) {
  const Fault& c = GetParam();
  SetPlane(c.point, c.normal);
  double x = c.in.x, y = c.in.y, z = c.in.z;
  try {
    ReflectPoint(x, y, z);
    // FAIL returns from the test body, so the checks after the catch run only when a
    // platform::Error was raised.
    FAIL() << "no error for " << x << ", " << y << ", " << z;
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.message(), c.message);
  }
  // All three coordinates must be as they were, even if only one of them faults. In
  // CoordinateOverflows the new x, 1e300 - 2e300, fits a double while y overflows, so storing x
  // before y is computed would fail here. Infinite inputs can be compared this way too, since an
  // infinity equals itself.
  EXPECT_EQ(x, c.in.x);
  EXPECT_EQ(y, c.in.y);
  EXPECT_EQ(z, c.in.z);
}

// In DistanceOverflows d is 2 * 1e308, beyond the largest double of about 1.8e308. In
// CoordinateOverflows d is 1e300 and fits, but y would be -2 * 1e300 * 1e9. The last two rows are
// invalid rather than too large: infinity less infinity, and infinity times 0, so a zero normal
// leaves only finite points in place.
INSTANTIATE_TEST_SUITE_P(Faults, ReflectPointFaultTest,
                         testing::Values(Fault{"DistanceOverflows",
                                               {0, 0, 0},
                                               {2, 0, 0},
                                               {1e308, 0, 0},
                                               "EOverflow",
                                               "Floating point overflow"},
                                         Fault{"CoordinateOverflows",
                                               {0, 0, 0},
                                               {1, 1e9, 0},
                                               {1e300, 0, 0},
                                               "EOverflow",
                                               "Floating point overflow"},
                                         Fault{"InfinityLessInfinity",
                                               {kInf, 0, 0},
                                               {1, 0, 0},
                                               {kInf, 0, 0},
                                               "EInvalidOp",
                                               "Invalid floating point operation"},
                                         Fault{"ZeroNormalAtInfinity",
                                               {0, 0, 0},
                                               {0, 0, 0},
                                               {0, kInf, 0},
                                               "EInvalidOp",
                                               "Invalid floating point operation"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
