// The text of the stand-in host's files.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace standin {

// A JSON document as the stand-in host writes its files: indent 2, arrays
// and objects that fit on one line kept on one line, a final line break,
// text that is not valid UTF-8 written with U+FFFD in its place.
std::string JsonText(const nlohmann::ordered_json& json);

}  // namespace standin
