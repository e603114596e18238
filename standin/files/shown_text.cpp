/*
 * Makes text fit to show or to quote in a message. ShownText walks the text one UTF-8 sequence at
 * a time, taking the size of each step from SequenceLength, and either copies the sequence or has
 * AppendEscape spell out a control character or malformed byte. QuotedStart only shortens and
 * escapes nothing, so its result still has to pass through ShownText before a terminal. No state
 * is kept between calls.
 */
#include "standin/files/shown_text.h"

#include <cstdio>

namespace standin {
namespace {

// The length of the UTF-8 sequence that starts `text` at `at`, or 0 when
// none does (a stray continuation byte, an overlong form, a surrogate, a
// cut sequence).
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned min = 0, code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, min = 0x80, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, min = 0x800, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, min = 0x10000, code = lead & 0x07;
  else
    return 0;
  // Must come before the loop, which reads the following bytes; the subtraction relies on `at`
  // lying inside the text.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // The bytes E0 80 80 decode to 0, below the 0x800 that three bytes must reach, so they are
  // refused as overlong.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendEscape(const char* format, unsigned value, std::string& out) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

}  // namespace

std::string ShownText(std::string_view text, bool keep_line_breaks, std::size_t limit) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size() && at < limit) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = SequenceLength(text, at);
    if (length == 0) {
      AppendEscape("\\x%02x", lead, out);
      ++at;
    } else if ((lead < 0x20 && !(lead == '\n' && keep_line_breaks)) || lead == 0x7F) {
      AppendEscape("\\u%04x", lead, out);
      ++at;
    } else if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      // After a C2 lead the second byte equals the code point: C2 9B is U+009B.
      AppendEscape("\\u%04x", static_cast<unsigned char>(text[at + 1]), out);
      at += 2;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  // The limit is tested between sequences, so the last one shown may run up to three bytes past
  // it.
  if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes in all)";
  return out;
}

std::string QuotedStart(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  // Back to the start of a character, so that none is cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return std::string(text.substr(0, end)) + "... (" + std::to_string(characters) + " characters)";
}

}  // namespace standin
