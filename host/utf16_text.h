// The program's text (UTF-8) and the host's (UTF-16, as in a BSTR), with
// nothing lost either way: a UTF-16 unit that pairs with none (a lone
// surrogate) is kept in the UTF-8 text as the three bytes that UTF-8 would
// give it alone, and comes back as that very unit.
#pragma once

#include <string>
#include <string_view>

namespace host {

std::u16string TextToUnits(std::string_view text);  // bytes that are no UTF-8: U+FFFD each
std::string UnitsToText(std::u16string_view units);

// Whether the text is UTF-8 proper: no byte sequence that is not UTF-8, and
// no lone surrogate kept as above (such text is no JSON string).
bool IsProperUtf8(std::string_view text);

}  // namespace host
