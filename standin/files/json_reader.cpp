/*
 * Turns places in a parsed JSON document into checked C++ values. A JsonAt joins a value with its
 * JSON pointer; stepping to a field or an item extends that pointer, and the conversions at the
 * end of the path refuse a wrong type or range by raising bad input there. The checks end in Fail,
 * which must not return: the code after them relies on the test having passed.
 */
#include "standin/files/json_reader.h"

#include <cmath>
#include <limits>

#include "standin/files/json_document.h"
#include "standin/files/shown_text.h"
#include "standin/model/error.h"

namespace standin {
namespace {

const char* TypeWord(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::string:
      return "text";
    case nlohmann::json::value_t::boolean:
      return "true or false";
    case nlohmann::json::value_t::number_float:
      return "a fractional number";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "an integer";
    default:
      return "something else";
  }
}

}  // namespace

void JsonAt::Fail(const std::string& message) const { RaiseBadInput(path_, message); }

void JsonAt::ExpectObject(std::span<const std::string_view> known) const {
  if (!value_.is_object()) Fail(std::string("expected an object, found ") + TypeWord(value_));
  for (const auto& [key, field] : value_.items()) {
    bool listed = false;
    for (std::string_view k : known) listed = listed || k == key;
    // An unknown field is reported at its own place, with its key escaped: a/b in /level gives
    // /level/a~1b.
    if (!listed)
      JsonAt(field, path_ + "/" + PointerToken(key))
          .Fail("unknown field '" + QuotedStart(key) + "'");
  }
}

JsonAt JsonAt::Field(std::string_view key) const {
  std::optional<JsonAt> field = Optional(key);
  // Reported at the object, since the field has no place of its own.
  if (!field) Fail("missing field '" + QuotedStart(key) + "'");
  return *field;
}

std::optional<JsonAt> JsonAt::Optional(std::string_view key) const {
  if (!value_.is_object()) Fail(std::string("expected an object, found ") + TypeWord(value_));
  auto it = value_.find(key);
  // Absent means that the key is not there: a field holding null is found and left to the type
  // check of whoever reads it.
  if (it == value_.end()) return std::nullopt;
  return JsonAt(*it, path_ + "/" + PointerToken(key));
}

std::size_t JsonAt::ArraySize() const {
  if (!value_.is_array()) Fail(std::string("expected an array, found ") + TypeWord(value_));
  return value_.size();
}

void JsonAt::ExpectArraySize(std::size_t size) const {
  if (ArraySize() != size) {
    Fail("expected an array of " + std::to_string(size) + " entries, found " +
         std::to_string(value_.size()));
  }
}

JsonAt JsonAt::Item(std::size_t index) const {
  // For an index past the end, at raises nlohmann's own exception and not bad input, so the index
  // must be below ArraySize().
  return JsonAt(value_.at(index), path_ + "/" + std::to_string(index));
}

std::int64_t JsonAt::Int64() const {
  // nlohmann stores a parsed integer without a minus sign as unsigned, so the upper limit is
  // tested before the cast: 9223372036854775807 passes, 9223372036854775808 raises.
  if (value_.is_number_unsigned()) {
    if (value_.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      Fail("integer beyond 64 bits");
    return static_cast<std::int64_t>(value_.get<std::uint64_t>());
  }
  if (!value_.is_number_integer())
    Fail(std::string("expected an integer, found ") + TypeWord(value_));
  return value_.get<std::int64_t>();
}

std::int32_t JsonAt::Int32() const {
  const std::int64_t value = Int64();
  // Tested before the narrowing cast, which would turn 2147483648 into -2147483648.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    Fail("integer beyond 32 bits: " + std::to_string(value));
  return static_cast<std::int32_t>(value);
}

double JsonAt::Double() const {
  if (value_.is_number()) return value_.get<double>();
  if (value_.is_string()) {
    // These are the three spellings that JsonLayout::Double writes; other text falls through to
    // the failure below.
    const std::string& text = value_.get_ref<const std::string&>();
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  Fail(std::string("expected a number, found ") + TypeWord(value_));
}

std::string JsonAt::Text() const {
  if (!value_.is_string()) Fail(std::string("expected text, found ") + TypeWord(value_));
  return value_.get<std::string>();
}

bool JsonAt::Bool() const {
  if (!value_.is_boolean()) Fail(std::string("expected true or false, found ") + TypeWord(value_));
  return value_.get<bool>();
}

}  // namespace standin
