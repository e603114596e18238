// Values of any automation type in the stand-in host's files. A plain JSON
// value is its natural type: an integer I4 (beyond 32 bits I8), another
// number R8, text BSTR, true/false BOOL. Any other type is written
// {"vt": "R4", "value": 1.5}; "NULL" and "EMPTY" take no value; a "CY"
// value is a number or a decimal text, exact to 0.0001; "DATE" a number;
// "ERROR" a status code as for faults; a "BSTR" that plain text cannot give
// by "utf16" units, as "null": true, or with its "odd_byte". Values are
// written in the natural form where the type is the natural one, so that
// reading a file back gives every value its type again.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "host/variant.h"
#include "standin/files/json_layout.h"
#include "standin/files/json_reader.h"

namespace standin {

host::Variant ParseTypedValue(const JsonAt& at);
nlohmann::ordered_json TypedValueToJson(const host::Variant& value);
// The same, laid out for writing.
void LayOutTypedValue(JsonLayout& layout, const host::Variant& value);

// A status code (HRESULT): an integer (negative, or as unsigned 32 bits) or
// a hexadecimal text "0x80004005". Written as the text.
std::int32_t ParseStatusCode(const JsonAt& at);
nlohmann::ordered_json StatusCodeToJson(std::int32_t status);

// A currency value in units of 0.0001 from a decimal text ("-12.3456",
// "0.85", "7"); false for other text, more than four decimals that are not
// zero, or a value beyond 64 bits of units.
bool ParseCurrencyText(std::string_view text, std::int64_t& units);

}  // namespace standin
