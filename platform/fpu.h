// The floating-point environment of the program: round to nearest, ties to
// even, intermediate results with a 64-bit significand (x87 extended, the
// `long double` of x86 GCC). Invalid operation, division by zero and
// overflow become errors; underflow, denormal operands and inexact results
// pass. Errors are raised where the arithmetic is done, from the sticky
// flags (CheckedFpu), so that they are ordinary C++ exceptions.
#pragma once

namespace platform {

// Sets rounding and precision for the thread (start-up).
void SetUpFloatingPoint();

// Clears the sticky flags on construction; Check() raises EInvalidOp,
// EZeroDivide or EOverflow for the first fault raised since, with the
// caller's address.
class CheckedFpu {
 public:
  CheckedFpu();
  void Check() const;
};

}  // namespace platform
