// Exact arithmetic on DECIMAL values (a 96-bit magnitude, a sign and up to
// 28 decimals) in 128-bit integers: no detour through a double, which would
// round 2.50000000000000000001 to 2.5 and then a half the other way.
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

#include "host/variant.h"

namespace host {

using DecimalWide = __int128;

// The value as a signed count of 10^-scale: -12.3400 is -123400.
DecimalWide DecimalNumerator(const DecimalParts& decimal);

// The value less one, as a count of 10^-scale as well.
DecimalWide DecimalLessOne(const DecimalParts& decimal);

// numerator / 10^scale brought to `places` decimals (0 to 4), as a count of
// 10^-places, rounded to nearest, halves to even. `numerator` must lie
// within 2^100 either side of zero.
DecimalWide RoundDecimal(DecimalWide numerator, int scale, int places);

// The order of the value against an integer, exact.
std::strong_ordering CompareDecimal(const DecimalParts& decimal, std::int64_t integer);

// The double nearest to the value.
double DecimalToDouble(const DecimalParts& decimal);

// The parts of a decimal text as DecimalText writes it: an optional "-",
// digits, optionally "." and further digits, whose count is the scale.
// False for other text, more than 28 decimals or more than 96 bits.
bool DecimalFromText(std::string_view text, DecimalParts& decimal);

}  // namespace host
