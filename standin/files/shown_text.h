// Text from a file or a client as the stand-in host shows it on a terminal
// or quotes it in a message: control characters escaped, so that none of
// them reaches the terminal raw (an escape sequence would set its title or
// clear it), and a huge text cut to its start.
//
//   std::cerr << "vokstandin: " << ShownText(error.what()) << '\n';
//   Fail("unknown field '" + QuotedStart(key) + "'");
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// The most of a message that is shown: a longer one ends in
// "... (N bytes in all)".
inline constexpr std::size_t kShownTextLimit = 4096;

// `text` with every control character (U+0000 to U+001F, U+007F, U+0080 to
// U+009F) written as \u001b and every byte that is no UTF-8 as \xff; a line
// break kept where `keep_line_breaks` says so. Beyond `limit` bytes of the
// text, only its start is shown.
std::string ShownText(std::string_view text, bool keep_line_breaks = false,
                      std::size_t limit = kShownTextLimit);

// The most of a text that a message quotes: a key, a token, a type name.
inline constexpr std::size_t kQuotedLimit = 64;

// `text` as a message quotes it: whole when it is short, else its start and
// its length, "aaaa... (100000 characters)". Characters are not cut.
std::string QuotedStart(std::string_view text, std::size_t limit = kQuotedLimit);

}  // namespace standin
