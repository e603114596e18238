// The system's conversion of a host value that is neither an integer nor a
// floating or fixed-point value (text, above all) into a number, under the
// user's locale. On Windows it is the system's own variant conversion
// (VariantChangeTypeEx under the user's default locale), so that a text
// such as "1,000" or " 3 " means what it means to every Windows program;
// POSIX has no such conversion, and the number grammar of
// platform::TryTextToDouble under the user's decimal separator stands in
// for it.
#pragma once

#include <compare>
#include <cstdint>

#include "host/variant.h"

namespace host {

// A double. Raises EVariantError "Invalid variant type conversion" for a
// value that is no number, EInvalidOp "Invalid floating point operation"
// for one beyond the range of a double.
double SystemToDouble(const Variant& value);

// A fixed-point value with four decimals, in units of 0.0001, converted
// directly (not by way of a double) where the system can. Raises as
// SystemToDouble, and EInvalidOp beyond the range of 64-bit units.
std::int64_t SystemToCurrency(const Variant& value);

// The order of a decimal against an integer, exact: on Windows the
// system's own decimal comparison.
std::strong_ordering SystemCompareDecimal(const DecimalParts& decimal, std::int32_t integer);

}  // namespace host
