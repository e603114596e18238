#include "platform/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/error.h"

namespace platform {

namespace {

char g_separator = '.';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The pieces of a number that the grammar accepts, as positions in the text.
struct NumberShape {
  std::size_t begin = 0;      // the sign or first digit/separator
  std::size_t end = 0;        // just past the last digit
  std::size_t separator = 0;  // position of the separator, or npos
};

// Checks the grammar: spaces, an optional sign, digits with an optional
// separator and further digits (or the separator then digits), an optional
// exponent (E or e, an optional sign, digits), spaces, and nothing else.
bool MatchNumber(std::string_view text, char separator, NumberShape& shape) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  shape.begin = i;
  shape.separator = std::string_view::npos;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == separator) {
    shape.separator = i++;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  shape.end = i;
  while (i < n && text[i] == ' ') ++i;
  return i == n;
}

// Whether a number in from_chars' form (optional "-", digits with an
// optional ".", optional exponent) that lies outside the range of a double
// is below it rather than above: its leading digit stands before 10^0.
bool IsTiny(const char* first, const char* last) {
  // Far beyond any exponent a double can take, and far from overflowing.
  constexpr long long kSaturation = 1'000'000'000'000'000;
  long long leading = 0;  // decimal exponent of the first significant digit
  bool found = false, after_point = false;
  const char* p = first;
  for (; p != last && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      after_point = true;
    } else if (IsDigit(*p)) {
      if (!after_point && (found || *p != '0')) {
        leading = found ? leading + 1 : 0;
        found = true;
      } else if (after_point && !found) {
        --leading;
        found = *p != '0';
      }
    }
  }
  long long exponent = 0;
  bool negative = false;
  if (p != last) ++p;
  if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  for (; p != last && exponent < kSaturation; ++p) exponent = exponent * 10 + (*p - '0');
  return leading + (negative ? -exponent : exponent) < 0;
}

}  // namespace

char DecimalSeparator() { return g_separator; }

void SetDecimalSeparator(char separator) { g_separator = separator; }

TextNumber ReadTextNumber(std::string_view text, double& value) {
  NumberShape shape;
  if (!MatchNumber(text, g_separator, shape)) return TextNumber::NoNumber;
  // std::from_chars rounds correctly but knows neither a leading "+" nor
  // any separator but ".", so it reads a copy written its way.
  std::string number(text.substr(shape.begin, shape.end - shape.begin));
  if (shape.separator != std::string_view::npos) number[shape.separator - shape.begin] = '.';
  const char* first = number.data();
  const char* last = number.data() + number.size();
  if (*first == '+') ++first;
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
  if (end != last) return TextNumber::NoNumber;
  if (error == std::errc::result_out_of_range) {
    // Too large is no value; too small underflows to zero, keeping the sign.
    if (!IsTiny(first, last)) return TextNumber::TooLarge;
    parsed = *first == '-' ? -0.0 : 0.0;
  } else if (error != std::errc()) {
    return TextNumber::NoNumber;
  }
  value = parsed;
  return TextNumber::Read;
}

bool TryTextToDouble(std::string_view text, double& value) {
  return ReadTextNumber(text, value) == TextNumber::Read;
}

double TextToDouble(std::string_view text) {
  double value = 0.0;
  if (!TryTextToDouble(text, value)) {
    Raise<EConvertError>("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

std::string DoubleToText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0.0) return "0";

  // 18 significant digits, correctly rounded: "d.ddddddddddddddddde+XX".
  std::array<char, 40> buffer;
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                          std::fabs(value), std::chars_format::scientific, 17);
  if (error != std::errc()) return "NAN";
  std::string digits;
  const char* p = buffer.data();
  for (; *p != 'e'; ++p) {
    if (IsDigit(*p)) digits += *p;
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  ++exponent;  // as 0.d1d2d3... x 10^exponent

  // The 16th digit alone decides the rounding to 15 digits.
  const bool round_up = digits[15] >= '5';
  digits.resize(15);
  if (round_up) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[i - 1];
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);

  std::string text = value < 0 ? "-" : "";
  const char separator = DecimalSeparator();
  if (exponent >= -3 && exponent <= 15) {
    if (exponent >= 1) {
      const std::size_t whole = static_cast<std::size_t>(exponent);
      text += digits.substr(0, whole);
      if (digits.size() < whole) text.append(whole - digits.size(), '0');
      if (digits.size() > whole) text += separator + digits.substr(whole);
    } else {
      text += '0';
      text += separator;
      text.append(static_cast<std::size_t>(-exponent), '0');
      text += digits;
    }
  } else {
    text += digits[0];
    if (digits.size() > 1) text += separator + digits.substr(1);
    text += 'E';
    text += std::to_string(exponent - 1);
  }
  return text;
}

}  // namespace platform
