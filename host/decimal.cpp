/*
 * Holds a decimal as one signed 128-bit count of 10^-scale, so that subtracting, rounding and
 * comparing stay in whole numbers. Conversion to a double goes through text instead, and
 * DecimalFromText rebuilds the parts digit by digit.
 */
#include "host/decimal.h"

#include <charconv>
#include <string>

namespace host {

namespace {

DecimalWide PowerOfTen(int exponent) {
  DecimalWide power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

}  // namespace

DecimalWide DecimalNumerator(const DecimalParts& d) {
  const DecimalWide magnitude = (static_cast<DecimalWide>(d.hi) << 64) | d.lo;
  return d.negative ? -magnitude : magnitude;
}

// One is 10^scale in these units: 2.50 is 250 at scale 2 and gives 150, with the scale unchanged.
DecimalWide DecimalLessOne(const DecimalParts& d) {
  return DecimalNumerator(d) - PowerOfTen(d.scale);
}

DecimalWide RoundDecimal(DecimalWide numerator, int scale, int places) {
  if (places >= scale) return numerator * PowerOfTen(places - scale);
  const DecimalWide divisor = PowerOfTen(scale - places);
  DecimalWide quotient = numerator / divisor;
  const DecimalWide rest = numerator % divisor;  // same sign as numerator
  // Twice the rest against the divisor: above, below or exactly the half.
  const DecimalWide twice = 2 * (rest < 0 ? -rest : rest);
  // 25 at scale 1 to 0 places leaves quotient 2 and an exact half, so the even 2 stays; 35 leaves
  // 3, which goes to 4.
  const bool up = twice > divisor || (twice == divisor && quotient % 2 != 0);
  // The division truncates toward zero, so the step goes away from it. The sign comes from the
  // rest because the quotient may be 0: -7 at scale 1 becomes -1.
  if (up) quotient += rest < 0 ? -1 : 1;
  return quotient;
}

std::strong_ordering CompareDecimal(const DecimalParts& d, std::int64_t integer) {
  const DecimalWide value = DecimalNumerator(d);
  const DecimalWide other = DecimalWide{integer} * PowerOfTen(d.scale);
  if (value < other) return std::strong_ordering::less;
  if (other < value) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

// The decimal's digits, read back correctly rounded.
double DecimalToDouble(const DecimalParts& d) {
  const std::string text = DecimalText(d);
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool DecimalFromText(std::string_view text, DecimalParts& decimal) {
  constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 96;
  DecimalParts parts;
  unsigned __int128 magnitude = 0;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') parts.negative = true, ++i;
  bool point = false;
  int digits = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    // Checked after each digit, so the next multiplication by ten starts below 2^96 and cannot
    // wrap 128 bits.
    if (magnitude >= kLimit) return false;
    ++digits;
    if (point && ++parts.scale > 28) return false;
  }
  // Refuses "", "-" and "."; "5." and ".5" pass. The caller's decimal is written only on success.
  if (digits == 0) return false;
  parts.hi = static_cast<std::uint32_t>(magnitude >> 64);
  parts.lo = static_cast<std::uint64_t>(magnitude);
  decimal = parts;
  return true;
}

}  // namespace host
