// The positions written in a thing's "frame" values: the name "frame" in
// any case, the text "lead-in(x/y/z:tail".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "standin/model/vec3.h"

namespace standin::render {

bool IsFrameName(std::string_view name);

struct FrameText {
  Vec3 position;
  std::string tail;  // from the ":" on
};

// Whether the text has the frame form's delimiters in order: "(", then
// "/", "/" and ":". One that lacks them is copied unchanged by the plug-in.
bool HasFrameDelimiters(std::string_view text);

// nullopt when a delimiter is missing or a field is no number. A field may
// be written with "." or "," as its decimal separator, and with spaces
// around it.
std::optional<FrameText> ParseFrameText(std::string_view text);

}  // namespace standin::render
