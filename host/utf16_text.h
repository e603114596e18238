// The program's text (UTF-8) and the host's (UTF-16, as in a BSTR), with
// nothing lost either way: a UTF-16 unit that pairs with none (a lone
// surrogate) is kept in the UTF-8 text as the three bytes that UTF-8 would
// give it alone, and comes back as that very unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

std::u16string TextToUnits(std::string_view text);  // bytes that are no UTF-8: U+FFFD each
std::string UnitsToText(std::u16string_view units);

// Whether the text is UTF-8 proper: no byte sequence that is not UTF-8, and
// no lone surrogate kept as above (such text is no JSON string).
bool IsProperUtf8(std::string_view text);

// The whole of a BSTR: null or not, its UTF-16 units, and the last byte of
// a byte length that is odd (which no unit holds).
struct BstrContent {
  bool null = false;
  std::u16string units;
  std::optional<std::uint8_t> odd_byte;
  friend bool operator==(const BstrContent&, const BstrContent&) = default;
};

// Every BSTR has a form in the program's text, and comes back from it as
// that very BSTR: its units as UnitsToText gives them, then the last byte
// of an odd byte length as the two bytes 0xFE and that byte; a null BSTR is
// the one byte 0xFF. Neither 0xFE nor 0xFF is ever part of UTF-8, so no
// text of units reads as either.
std::string TextOfBstr(const BstrContent& content);
BstrContent BstrOfText(std::string_view text);

// The form of a null BSTR, and whether a text is it.
std::string NullText();
bool IsNullText(std::string_view text);

}  // namespace host
