#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/error.h"
#include "platform/fpu.h"

namespace platform {
namespace {

std::uint16_t X87ControlWord() {
  std::uint16_t control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

void SetX87ControlWord(std::uint16_t control) { asm volatile("fldcw %0" : : "m"(control)); }

// (1 + 2^-60) - 1 in long double: 2^-60 with a 64-bit significand, but 0
// or 2^-52 when the x87 unit rounds to a double's 53 bits.
long double SmallestSurvivingPart() {
  volatile long double one = 1.0L;
  volatile long double small = std::ldexp(1.0L, -60);
  volatile long double sum = one + small;
  return sum - one;
}

// Starts each case from a hostile environment: 53-bit precision, rounding
// upward on both units.
class FpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetX87ControlWord(static_cast<std::uint16_t>((X87ControlWord() & ~0x0F00) | 0x0200 | 0x0800));
    _mm_setcsr((_mm_getcsr() & ~0x6000u) | 0x4000u);
  }
  void TearDown() override { SetUpFloatingPoint(); }
};

TEST_F(FpuTest, SetUpGivesExtendedPrecision) {
  ASSERT_NE(SmallestSurvivingPart(), std::ldexp(1.0L, -60)) << "the hostile start loses the bit";
  SetUpFloatingPoint();
  EXPECT_EQ(SmallestSurvivingPart(), std::ldexp(1.0L, -60));
}

TEST_F(FpuTest, SetUpRoundsToNearestOnBothUnits) {
  SetUpFloatingPoint();
  EXPECT_EQ(X87ControlWord() & 0x0C00, 0);
  EXPECT_EQ(_mm_getcsr() & 0x6000u, 0u);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // 1 + 2^-53 lies halfway between 1 and the next double: ties to even.
  volatile double one = 1.0;
  volatile double half_ulp = std::ldexp(1.0, -53);
  EXPECT_EQ(one + half_ulp, 1.0);
  EXPECT_EQ(-one - half_ulp, -1.0);
}

TEST_F(FpuTest, SetUpMasksEveryException) {
  SetUpFloatingPoint();
  EXPECT_EQ(X87ControlWord() & 0x003F, 0x003F);
  EXPECT_EQ(_mm_getcsr() & 0x1F80u, 0x1F80u);
  // Masked: faults give their default results instead of a signal.
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
  EXPECT_TRUE(std::isnan(zero / zero));
}

[[gnu::noinline]] double Divide(double a, double b) {
  volatile double x = a;
  return x / b;
}
[[gnu::noinline]] long double DivideExtended(long double a, long double b) {
  volatile long double x = a;
  return x / b;
}

struct Fault {
  const char* name;
  double (*compute)();
  const char* kind;
  const char* message;
};

TEST_F(FpuTest, CheckRaisesTheFirstFaultSinceConstruction) {
  const Fault faults[] = {
      {"0/0", [] { return Divide(0.0, 0.0); }, "EInvalidOp", "Invalid floating point operation"},
#ifndef _WIN32
      // The Windows C library's sqrt answers a negative operand with a NaN
      // of its own, without raising the invalid-operation flag.
      {"sqrt(-1)", [] { return std::sqrt(Divide(-1.0, 1.0)); }, "EInvalidOp",
       "Invalid floating point operation"},
#endif
      {"1/0", [] { return Divide(1.0, 0.0); }, "EZeroDivide", "Floating point division by zero"},
      {"max*2", [] { return Divide(std::numeric_limits<double>::max(), 0.5); }, "EOverflow",
       "Floating point overflow"},
      {"extended 1/0", [] { return static_cast<double>(DivideExtended(1.0L, 0.0L)); },
       "EZeroDivide", "Floating point division by zero"},
      // Invalid wins over division by zero, which wins over overflow.
      {"inf and nan",
       [] {
         Divide(std::numeric_limits<double>::max(), 0.5);
         Divide(1.0, 0.0);
         return Divide(0.0, 0.0);
       },
       "EInvalidOp", "Invalid floating point operation"},
      {"overflow and 1/0",
       [] {
         Divide(std::numeric_limits<double>::max(), 0.5);
         return Divide(1.0, 0.0);
       },
       "EZeroDivide", "Floating point division by zero"},
  };
  SetUpFloatingPoint();
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    CheckedFpu fpu;
    fault.compute();
    try {
      fpu.Check();
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), fault.kind);
      EXPECT_EQ(error.message(), fault.message);
      EXPECT_NE(error.address(), nullptr);
    }
  }
}

TEST_F(FpuTest, UnderflowDenormalsAndInexactResultsPass) {
  SetUpFloatingPoint();
  CheckedFpu fpu;
  const double tiny = Divide(std::numeric_limits<double>::min(), 1e10);  // underflow, inexact
  EXPECT_GT(tiny, 0.0) << "denormals are kept, not flushed to zero";
  Divide(tiny, 3.0);      // denormal operand
  Divide(1.0, 3.0);       // inexact
  Divide(1e-300, 1e300);  // underflow to zero
  EXPECT_NO_THROW(fpu.Check());
}

TEST_F(FpuTest, ConstructionForgetsEarlierFaultsOfBothUnits) {
  // The SSE unit's flags, the x87 unit's, and both at once.
  const struct {
    const char* name;
    void (*raise)();
  } earlier[] = {
      {"double 1/0", [] { Divide(1.0, 0.0); }},
      {"extended 1/0", [] { DivideExtended(1.0L, 0.0L); }},
      {"extended 0/0 and double overflow",
       [] {
         DivideExtended(0.0L, 0.0L);
         Divide(std::numeric_limits<double>::max(), 0.5);
       }},
  };
  SetUpFloatingPoint();
  for (const auto& fault : earlier) {
    SCOPED_TRACE(fault.name);
    fault.raise();
    ASSERT_NE(std::fetestexcept(FE_ALL_EXCEPT), 0) << "the fault raised no flag";
    CheckedFpu fpu;
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    EXPECT_NO_THROW(fpu.Check());
  }
}

}  // namespace
}  // namespace platform
