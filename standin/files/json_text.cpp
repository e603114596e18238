#include "standin/files/json_text.h"

#include <algorithm>
#include <string>

namespace standin {
namespace {

using nlohmann::ordered_json;

constexpr std::size_t kLineWidth = 100;

std::string Scalar(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Appends `value` on one line to `line`; false, with `line` cut short, as
// soon as the line would grow past `width`.
bool OneLine(const ordered_json& value, std::size_t width, std::string& line) {
  if (!value.is_structured()) {
    line += Scalar(value);
    return line.size() <= width;
  }
  line += value.is_array() ? "[" : "{";
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it != value.begin()) line += ", ";
    if (value.is_object()) line += Scalar(it.key()) + ": ";
    if (!OneLine(*it, width, line)) return false;
  }
  line += value.is_array() ? "]" : "}";
  return line.size() <= width;
}

// Writes `value`, which starts at `column` of a line indented by `indent`.
void Print(const ordered_json& value, std::size_t indent, std::size_t column, std::string& out) {
  std::string line;
  if (!value.is_structured() || OneLine(value, kLineWidth - std::min(column, kLineWidth), line)) {
    out += value.is_structured() ? line : Scalar(value);
    return;
  }
  out += value.is_array() ? "[\n" : "{\n";
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it != value.begin()) out += ",\n";
    std::string prefix(indent + 2, ' ');
    if (value.is_object()) prefix += Scalar(it.key()) + ": ";
    out += prefix;
    Print(*it, indent + 2, prefix.size(), out);
  }
  out += '\n';
  out.append(indent, ' ');
  out += value.is_array() ? ']' : '}';
}

}  // namespace

std::string JsonText(const ordered_json& json) {
  std::string out;
  Print(json, 0, 0, out);
  return out + "\n";
}

}  // namespace standin
