/*
 * Formats numbers, points, modes and counts as short report text, independent of the locale.
 */
#include "standin/runs/show.h"

#include <array>
#include <charconv>
#include <compare>

#include "host/convert.h"

namespace standin::render {

std::string ShowNumber(double value) {
  // Negative zero compares equal to 0, so this assignment drops its sign.
  if (value == 0) value = 0;  // no "-0"
  char text[32];
  // to_chars writes no terminating zero, so the string is built from the range up to `end`.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::string ShowPoint(const Vec3& p) {
  std::string text = "(";
  text += ShowNumber(p.x) + ", " + ShowNumber(p.y) + ", " + ShowNumber(p.z) + ")";
  return text;
}

std::string ModeText(const host::Variant& mode) {
  static constexpr std::array<const char*, 7> kNames = {"sector", "surface", "vertex", "thing",
                                                        "edge",   "light",   "frame"};
  try {
    for (std::int32_t code = 0; code < 7; ++code)
      if (host::CompareWithInt(mode, code) == std::strong_ordering::equal)
        return std::string(kNames[code]) + " mode";
  } catch (const std::exception&) {
  }
  // Reached both when no code from 0 to 6 matches and when the comparison throws, so a caller gets
  // text either way.
  return "mode " + host::Describe(mode);
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace standin::render
