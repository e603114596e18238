/*
 * Recognises and reads positions written inside text values. HasFrameDelimiters tests the
 * delimiters alone, while ParseFrameText also needs three numbers, so "(a/b/c:" passes the first
 * and gives nullopt from the second.
 */
#include "standin/runs/frame_text.h"

#include <charconv>
#include <cmath>

#include "platform/ascii_case.h"

namespace standin::render {
namespace {

std::optional<double> FieldNumber(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  std::string text(field);
  // std::from_chars takes no leading plus sign and only "." as the decimal separator, so " +1,5 "
  // is rewritten to "1.5" first.
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  for (char& c : text)
    if (c == ',') c = '.';
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole field must be used up, so "1.5x" fails; the isfinite test is needed because
  // from_chars also reads "inf" and "nan".
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

bool IsFrameName(std::string_view name) { return platform::SameIgnoringAsciiCase(name, "frame"); }

bool HasFrameDelimiters(std::string_view text) {
  std::size_t at = 0;
  for (const char delimiter : {'(', '/', '/', ':'}) {
    at = text.find(delimiter, at);
    if (at == std::string_view::npos) return false;
    // Stepping past each match makes the two slashes distinct ones: "(1/2:" fails.
    ++at;
  }
  return true;
}

std::optional<FrameText> ParseFrameText(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t slash1 = text.find('/', open + 1);
  if (slash1 == std::string_view::npos) return std::nullopt;
  const std::size_t slash2 = text.find('/', slash1 + 1);
  if (slash2 == std::string_view::npos) return std::nullopt;
  const std::size_t colon = text.find(':', slash2 + 1);
  if (colon == std::string_view::npos) return std::nullopt;
  const auto x = FieldNumber(text.substr(open + 1, slash1 - open - 1));
  const auto y = FieldNumber(text.substr(slash1 + 1, slash2 - slash1 - 1));
  const auto z = FieldNumber(text.substr(slash2 + 1, colon - slash2 - 1));
  if (!x || !y || !z) return std::nullopt;
  // "a(1/2,5/-3:t)" gives the position (1, 2.5, -3) and the tail ":t)"; the lead-in is not kept.
  return FrameText{{*x, *y, *z}, std::string(text.substr(colon))};
}

}  // namespace standin::render
