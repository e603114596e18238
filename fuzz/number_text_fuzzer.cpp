// Text <-> number under either decimal separator. The first byte chooses
// the separator and what the rest is: a text to read, or the eight bytes of
// a double to write.
//
// A text that reads as a number is written back with 15 significant digits,
// and that text reads again as a number within half a unit of its 15th digit
// of the first, and writes as the same text (but for the largest doubles,
// whose 15 digits lie beyond the range). A text that does not read
// raises EConvertError naming the text as given.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/error.h"
#include "platform/fpu.h"
#include "platform/number_text.h"

namespace {

using fuzz::Require;

void RoundTrip(double value) {
  const std::string text = platform::DoubleToText(value);
  if (!std::isfinite(value)) {
    Require(text == (std::isnan(value) ? "NAN"
                     : value < 0       ? "-INF"
                                       : "INF"),
            "not finite: " + text);
    return;
  }
  double again = 0.0;
  if (!platform::TryTextToDouble(text, again)) {
    // The one way a written number may not read: 15 digits round the
    // largest doubles up beyond the range (1.79769313486232E308), and a
    // number too large for a double is no value.
    Require(std::fabs(value) >= 1.797693134862315e308, "its own text does not read: " + text);
    return;
  }
  Require(platform::DoubleToText(again) == text, "the text changes on a second trip: " + text);
  // 15 significant digits: the error is at most half a unit of the 15th
  // digit, and half a unit of the 18th more (the digits are rounded to 18
  // places first), at most 5.005e-15 of the value; reading adds half a unit
  // of the double's last place (for the smallest numbers, of the smallest
  // denormal).
  const double bound = 5.12e-15 * std::fabs(value) + 4.9406564584124654e-324;
  Require(std::fabs(again - value) <= bound, "more than 15 digits lost: " + text);
  Require(text.size() <= 22, "longer than 15 digits, sign, separator and exponent: " + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  platform::SetUpFloatingPoint();
  platform::SetDecimalSeparator(data[0] & 1 ? ',' : '.');
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  if (data[0] & 2) {
    if (rest.size() < sizeof(double)) return 0;
    double value;
    std::memcpy(&value, rest.data(), sizeof value);
    RoundTrip(value);
    return 0;
  }

  double value = 0.0;
  if (platform::TryTextToDouble(rest, value)) {
    Require(platform::TextToDouble(rest) == value || std::isnan(value), "the two readers differ");
    RoundTrip(value);
    return 0;
  }
  try {
    platform::TextToDouble(rest);
    Require(false, "TextToDouble reads what TryTextToDouble refuses");
  } catch (const platform::EConvertError& e) {
    Require(e.message() == "'" + std::string(rest) + "' is not a valid floating point value",
            "message " + e.message());
  }
  return 0;
}
