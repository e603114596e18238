// Reading the stand-in host's JSON files in one pass, with the JSON pointer
// of every place in hand: a text that is no JSON, a number beyond the range
// of a double and a field given twice in one object are each refused at
// their place. Long lists need not be held whole: the elements of the
// arrays a reader asks for are handed over one at a time, as soon as each
// is complete, and not kept.
//
//   json rest = ReadJsonFile(path, {"/trace"}, [&](const std::string& at, json& entry) {
//     CheckTraceEntry(JsonAt(entry, at));
//   });
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The deepest nesting of arrays and objects that a file may have.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Hands over one element of a streamed array: its JSON pointer
// ("/level/sectors/3") and the element, which the callee may take.
using JsonElementSink = std::function<void(const std::string& pointer, nlohmann::json& element)>;

// The arrays to hand over element by element, by their JSON pointers
// ("/trace", "/before/level/sectors"). An array at any other place is kept.
using JsonStreamedArrays = std::vector<std::string_view>;

// Reads the JSON document of a file. Every element of an array named in
// `streamed` goes to `sink` and that array stays empty in the document
// returned. Raises Error (BadInput) with the pointer of the place for a text
// that is no JSON, a number beyond a double, a key given twice in one
// object and nesting deeper than kMaxJsonDepth, and without a place for a
// file that cannot be opened and for a NUL byte after the document; errors
// that `sink` raises pass through.
nlohmann::json ReadJsonFile(const std::string& path, const JsonStreamedArrays& streamed = {},
                            const JsonElementSink& sink = {});

// A key as it stands in a JSON pointer: "~" as "~0", "/" as "~1".
std::string PointerToken(std::string_view key);

}  // namespace standin
