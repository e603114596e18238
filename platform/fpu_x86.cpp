// The floating-point environment on x86-64, for glibc and mingw alike: the
// x87 unit (long double) with a 64-bit significand and the SSE unit
// (double), both rounding to nearest with every exception masked. Faults
// are found afterwards in the sticky flags, which both units share through
// <cfenv>.
#include <xmmintrin.h>

#include <cfenv>
#include <cstdint>

#include "platform/error.h"
#include "platform/fpu.h"

namespace platform {

namespace {

// x87 control word: exception masks (bits 0-5), precision control (bits
// 8-9, 11 = 64-bit significand), rounding control (bits 10-11, 00 = nearest).
constexpr std::uint16_t kX87ExceptionMasks = 0x003F;
constexpr std::uint16_t kX87PrecisionMask = 0x0300;
constexpr std::uint16_t kX87Precision64 = 0x0300;
constexpr std::uint16_t kX87RoundingMask = 0x0C00;

// MXCSR: exception masks (bits 7-12), rounding (bits 13-14, 00 = nearest),
// denormals-are-zero (bit 6) and flush-to-zero (bit 15) off; the sticky
// exception flags are bits 0-5.
constexpr std::uint32_t kMxcsrExceptionFlags = 0x003F;
constexpr std::uint32_t kMxcsrExceptionMasks = 0x1F80;
constexpr std::uint32_t kMxcsrRoundingMask = 0x6000;
constexpr std::uint32_t kMxcsrDenormalsAreZero = 0x0040;
constexpr std::uint32_t kMxcsrFlushToZero = 0x8000;

}  // namespace

void SetUpFloatingPoint() {
  std::uint16_t control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control & ~(kX87PrecisionMask | kX87RoundingMask)) |
                                       kX87Precision64 | kX87ExceptionMasks);
  asm volatile("fldcw %0" : : "m"(control));

  std::uint32_t mxcsr = _mm_getcsr();
  mxcsr &= ~(kMxcsrRoundingMask | kMxcsrDenormalsAreZero | kMxcsrFlushToZero);
  mxcsr |= kMxcsrExceptionMasks;
  _mm_setcsr(mxcsr);
}

// Made for every reflected point, so kept cheap: fnclex clears the x87
// unit's flags, and the MXCSR is written back only when one of its flags is
// up. (The C library's feclearexcept stores and reloads the whole x87
// environment for the same effect, which costs more than the arithmetic it
// guards.)
CheckedFpu::CheckedFpu() {
  asm volatile("fnclex" : : : "memory");
  const std::uint32_t mxcsr = _mm_getcsr();
  if ((mxcsr & kMxcsrExceptionFlags) != 0) _mm_setcsr(mxcsr & ~kMxcsrExceptionFlags);
}

TWINFOLD_NOINLINE void CheckedFpu::Check() const {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) return;
  const void* caller = __builtin_return_address(0);
  if (raised & FE_INVALID) throw EInvalidOp(kInvalidFloatingPointOperation, caller);
  if (raised & FE_DIVBYZERO) throw EZeroDivide(kFloatingPointDivisionByZero, caller);
  throw EOverflow(kFloatingPointOverflow, caller);
}

}  // namespace platform
