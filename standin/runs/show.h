// Numbers and points as the stand-in host's reports show them: the
// shortest text that reads back as the same double ("16", "-2.5", "0.1").
#pragma once

#include <string>

#include "standin/model/vec3.h"

namespace host {
class Variant;
}

namespace standin::render {

std::string ShowNumber(double value);
std::string ShowPoint(const Vec3& p);  // "(16, 2, -3)"
// The host's edit mode: "surface mode", "mode I4 9".
std::string ModeText(const host::Variant& mode);

// "1 record", "3 records".
std::string Count(std::size_t n, const char* one, const char* many);

}  // namespace standin::render
