/*
 * Turns Variants into integers, doubles and four-decimal fixed point, and compares them with
 * constants. Each public function asks in turn whether the value is empty, an integer, currency,
 * decimal, or floating or text, and takes the first that fits. Integers and currency are worked in
 * 128-bit arithmetic, so scaling and subtracting cannot wrap before the range check. Results out
 * of range raise EInvalidOp, and types with no conversion raise EVariantError.
 */
#include "host/convert.h"

#include <cmath>
#include <limits>

#include "host/decimal.h"
#include "host/system_conversion.h"
#include "platform/error.h"

namespace host {

namespace {

// Wide enough for every integer payload, and for a 64-bit one times 10000.
using Wide = __int128;

constexpr std::int64_t kUnitsPerOne = 10000;  // currency and fixed point: four decimals

[[noreturn]] void RaiseTypeConversion() {
  platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
}

[[noreturn]] void RaiseInvalidOperation() {
  platform::Raise<platform::EVariantError>(platform::kInvalidVariantOperation);
}

[[noreturn]] void RaiseInvalidFloatingPointOperation() {
  platform::Raise<platform::EInvalidOp>(platform::kInvalidFloatingPointOperation);
}

// The value of an integer type; Bool counts as the integer -1 or 0.
bool IntegerOf(const Variant& value, Wide& out) {
  const VarType type = value.type();
  if (IsSignedInteger(type)) {
    out = value.signed_value();
  } else if (IsUnsignedInteger(type)) {
    out = value.unsigned_value();
  } else if (type == VarType::Bool) {
    out = value.signed_value() != 0 ? -1 : 0;
  } else {
    return false;
  }
  return true;
}

// The value of a floating type (a date is a count of days), or of a text
// by the system's conversion under the user's locale.
bool FloatingOf(const Variant& value, long double& out) {
  if (IsFloating(value.type())) {
    out = value.real();
  } else if (value.type() == VarType::Text) {
    // Text that the system cannot convert raises in here; false is returned just for other types.
    out = SystemToDouble(value);
  } else {
    return false;
  }
  return true;
}

// Rounds to the nearest integer, halves to the even one, whatever rounding
// mode the processor is in. The fraction x - floor(x) is exact.
long double RoundHalfEven(long double x) {
  const long double below = std::floor(x);
  const long double fraction = x - below;
  if (fraction > 0.5L) return below + 1.0L;
  if (fraction < 0.5L) return below;
  // An exact half: 2.5 has 2 below it, which is even, and gives 2; 3.5 gives 4; -2.5 has -3 below
  // it, which is odd, and gives -2.
  return std::fmod(below, 2.0L) == 0.0L ? below : below + 1.0L;
}

std::int32_t IntegerToInt(Wide value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    RaiseInvalidFloatingPointOperation();
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t FloatingToInt(long double value) {
  // A NaN would pass both range comparisons below and reach the cast, whose result would be
  // undefined.
  if (!std::isfinite(value)) RaiseInvalidFloatingPointOperation();
  const long double rounded = RoundHalfEven(value);
  // The range is tested after rounding: 2147483647.4 still fits, while 2147483647.5 rounds up to
  // 2147483648 and raises.
  if (rounded < std::numeric_limits<std::int32_t>::min() ||
      rounded > std::numeric_limits<std::int32_t>::max()) {
    RaiseInvalidFloatingPointOperation();
  }
  return static_cast<std::int32_t>(rounded);
}

// Currency units to whole numbers, halves to even, in exact integer
// arithmetic.
std::int32_t UnitsToInt(Wide units) {
  // Division cuts toward zero, so negative amounts need the mirrored test below. 25000 units (2.5)
  // give whole 2 and rest 5000, and the even 2 stays; 35000 give 4, and -35000 give -4.
  Wide whole = units / kUnitsPerOne;
  const Wide rest = units % kUnitsPerOne;  // same sign as units
  const Wide half = kUnitsPerOne / 2;
  const bool odd = whole % 2 != 0;
  if (rest > half || (rest == half && odd)) ++whole;
  if (rest < -half || (rest == -half && odd)) --whole;
  if (whole < std::numeric_limits<std::int32_t>::min() ||
      whole > std::numeric_limits<std::int32_t>::max()) {
    RaiseInvalidFloatingPointOperation();
  }
  return static_cast<std::int32_t>(whole);
}

template <class T>
std::strong_ordering Order(T a, T b) {
  if (a < b) return std::strong_ordering::less;
  if (b < a) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

std::strong_ordering OrderFloating(long double value, long double constant) {
  // A NaN is neither less nor greater, so Order would call it equal to every constant.
  if (std::isnan(value)) RaiseInvalidFloatingPointOperation();
  return Order(value, constant);
}

}  // namespace

// Rounded in extended precision: 0.85 as a double lies just below 0.85 and
// still becomes 8500.
std::int64_t FloatingToUnits(long double value) {
  if (!std::isfinite(value)) RaiseInvalidFloatingPointOperation();
  const long double units = RoundHalfEven(value * kUnitsPerOne);
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  // The upper limit is excluded and the lower one allowed, as an int64 ends at 2^63 - 1 but does
  // hold -2^63.
  if (units >= kLimit || units < -kLimit) RaiseInvalidFloatingPointOperation();
  return static_cast<std::int64_t>(units);
}

std::int32_t ToInt(const Variant& value) {
  Wide integer = 0;
  long double floating = 0.0L;
  // Empty counts as 0, but Null matches no case below and ends in the type conversion error.
  if (value.IsEmpty()) return 0;
  if (IntegerOf(value, integer)) return IntegerToInt(integer);
  if (value.type() == VarType::Currency) return UnitsToInt(value.signed_value());
  if (value.type() == VarType::Decimal) {
    const DecimalParts& d = value.decimal();
    return IntegerToInt(RoundDecimal(DecimalNumerator(d), d.scale, 0));
  }
  if (FloatingOf(value, floating)) return FloatingToInt(floating);
  RaiseTypeConversion();
}

double ToDouble(const Variant& value) {
  Wide integer = 0;
  long double floating = 0.0L;
  if (value.IsEmpty()) return 0.0;
  if (IntegerOf(value, integer)) return static_cast<double>(integer);
  if (value.type() == VarType::Currency) {
    // Widened before dividing, since a double cannot hold every 64-bit count of units exactly.
    return static_cast<double>(static_cast<long double>(value.signed_value()) / kUnitsPerOne);
  }
  if (value.type() == VarType::Decimal) return DecimalToDouble(value.decimal());
  if (FloatingOf(value, floating)) return static_cast<double>(floating);
  RaiseTypeConversion();
}

std::int32_t LastIndex(const Variant& count) {
  Wide integer = 0;
  long double floating = 0.0L;
  // The same as for a count of 0: a loop from 0 to -1 does not run.
  if (count.IsEmpty()) return -1;
  // Subtracted in the wide type, so an unsigned 0 gives -1, and a count of 2147483648 still gives
  // the valid index 2147483647.
  if (IntegerOf(count, integer)) return IntegerToInt(integer - 1);
  if (count.type() == VarType::Currency) {
    // One is taken off before rounding, and with halves going to even the order matters: 2.5
    // becomes 1.5 and rounds to 2, while rounding first would give 2 - 1 = 1. The decimal and
    // floating cases keep the same order.
    return UnitsToInt(Wide{count.signed_value()} - kUnitsPerOne);
  }
  if (count.type() == VarType::Decimal) {
    const DecimalParts& d = count.decimal();
    return IntegerToInt(RoundDecimal(DecimalLessOne(d), d.scale, 0));
  }
  if (FloatingOf(count, floating)) return FloatingToInt(floating - 1.0L);
  RaiseTypeConversion();
}

std::strong_ordering CompareWithInt(const Variant& value, std::int32_t constant) {
  Wide integer = 0;
  long double floating = 0.0L;
  // Unlike in ToInt, Empty is an error here, while Null sorts below every constant.
  if (value.IsEmpty()) RaiseInvalidOperation();
  if (value.IsNull()) return std::strong_ordering::less;
  if (IntegerOf(value, integer)) return Order<Wide>(integer, constant);
  if (value.type() == VarType::Currency) {
    // The constant is scaled up instead of the value being rounded, so 1.0001 (10001 units) is
    // greater than 1 (10000 units).
    return Order<Wide>(value.signed_value(), Wide{constant} * kUnitsPerOne);
  }
  if (value.type() == VarType::Decimal) return SystemCompareDecimal(value.decimal(), constant);
  if (FloatingOf(value, floating)) return OrderFloating(floating, constant);
  RaiseTypeConversion();
}

std::strong_ordering CompareWithFixed(const Variant& value, std::int64_t threshold_units) {
  Wide integer = 0;
  long double floating = 0.0L;
  if (value.IsEmpty()) RaiseInvalidOperation();
  if (value.IsNull()) return std::strong_ordering::less;
  // The threshold is in units, 8500 for 0.85, so a whole number is scaled to match; 1 becomes
  // 10000.
  if (IntegerOf(value, integer)) return Order<Wide>(integer * kUnitsPerOne, threshold_units);
  if (value.type() == VarType::Currency) {
    return Order<Wide>(value.signed_value(), threshold_units);
  }
  if (value.type() == VarType::Decimal) {
    const DecimalParts& d = value.decimal();
    return Order<Wide>(RoundDecimal(DecimalNumerator(d), d.scale, 4), threshold_units);
  }
  // Text becomes fixed point by the system's conversion itself.
  if (value.type() == VarType::Text) return Order<Wide>(SystemToCurrency(value), threshold_units);
  // FloatingOf would accept text too, so text has to be dealt with before this line. Rounding to
  // units makes values equal that agree to four decimals: 0.84996 becomes 8500 and equals a
  // threshold of 0.85.
  if (FloatingOf(value, floating)) return Order<Wide>(FloatingToUnits(floating), threshold_units);
  RaiseTypeConversion();
}

}  // namespace host
