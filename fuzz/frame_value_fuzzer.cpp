// A thing's "frame" value taken apart and written again, as the thing copy
// does it, under either decimal separator (the first byte's low bit).
//
// A text whose delimiters are all there gives three numbers and a tail that
// starts with ":"; written again ("(" x "/" y "/" z tail), it parses to the
// same three numbers as written and the same tail. A field that is no number
// raises EConvertError naming that field. A text that lacks a delimiter
// leaves every output as it was.
#include <cmath>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/error.h"
#include "platform/fpu.h"
#include "platform/number_text.h"
#include "plugin/vok_plugins.h"

namespace {

using fuzz::Require;
using platform::DoubleToText;

constexpr double kUntouched = -12345.678;

std::string Rewritten(double x, double y, double z, const std::string& tail) {
  return "(" + DoubleToText(x) + "/" + DoubleToText(y) + "/" + DoubleToText(z) + tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  platform::SetUpFloatingPoint();
  platform::SetDecimalSeparator(data[0] & 1 ? ',' : '.');
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  double x = kUntouched, y = kUntouched, z = kUntouched;
  std::string tail = "untouched";
  bool parsed = false;
  try {
    parsed = ParseFrameValue(text, x, y, z, tail);
  } catch (const platform::EConvertError& e) {
    const std::string& m = e.message();
    Require(
        m.size() >= 38 && m.front() == '\'' && m.ends_with("' is not a valid floating point value"),
        "message " + m);
    // The field named is a piece of the text between two delimiters.
    const std::string field = m.substr(1, m.size() - 38);
    Require(text.find(field) != std::string::npos, "the message names no piece of the text");
    return 0;
  }
  if (!parsed) {
    Require(x == kUntouched && y == kUntouched && z == kUntouched && tail == "untouched",
            "an incomplete text changed an output");
    return 0;
  }
  Require(!tail.empty() && tail.front() == ':', "tail " + tail);
  Require(text.ends_with(tail), "the tail is not the text's end");

  const std::string again = Rewritten(x, y, z, tail);
  double x2 = 0, y2 = 0, z2 = 0;
  std::string tail2;
  bool reparsed = false;
  try {
    reparsed = ParseFrameValue(again, x2, y2, z2, tail2);
  } catch (const platform::Error& e) {
    Require(false, "the rewritten text " + again + " does not parse: " + e.message());
  }
  Require(reparsed, "the rewritten text lacks a delimiter: " + again);
  Require(tail2 == tail, "the tail changed: " + again);
  Require(Rewritten(x2, y2, z2, tail2) == again, "a second rewrite differs: " + again);
  return 0;
}
