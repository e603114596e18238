// Text between the program's UTF-8 and the UTF-16 of the Windows API.
// A byte sequence that is not UTF-8 becomes U+FFFD; nothing else changes.
#pragma once

#include <string>
#include <string_view>

namespace platform::windows {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace platform::windows
