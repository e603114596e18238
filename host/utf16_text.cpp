/*
 * Converts between UTF-8 and UTF-16 one code point at a time, and packs a whole BSTR into a single
 * string and back. Decode and Encode do the byte work and let lone surrogates through, which makes
 * the round trip lossless; IsProperUtf8 uses the same Decode but refuses them. TextOfBstr and
 * BstrOfText add two markers, bytes that UTF-8 never contains, for what units cannot express.
 */
#include "host/utf16_text.h"

#include <cstdint>

namespace host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one code point at text[i], advancing i; surrogates are accepted
// as code points of their own. False, with i past one byte, for a sequence
// that is not UTF-8 (overlong, beyond U+10FFFF, cut short).
bool Decode(std::string_view text, std::size_t& i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t c = 0;
  // The smallest code point that needs this many bytes. Anything below it is an overlong form: C0
  // 80 decodes to 0, which is under 0x80, and is refused.
  char32_t least = 0;
  if (lead < 0x80) {
    out = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    ++i;
    return false;
  }
  // Must come before the loop, which reads the continuation bytes without checking the end.
  if (i + length > text.size()) {
    ++i;
    return false;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
      // lead: E2 41 becomes U+FFFD and then "A".
      ++i;
      return false;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Surrogates are deliberately not refused here: ED A0 80 gives 0xD800, as TextToUnits needs to
  // restore a lone unit.
  if (c < least || c > 0x10FFFF) {
    ++i;
    return false;
  }
  i += length;
  out = c;
  return true;
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u16string TextToUnits(std::string_view text) {
  std::u16string units;
  // Enough for any input, since a code point never takes more units than it had bytes; four bytes
  // make two units.
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!Decode(text, i, c)) c = kReplacement;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
      // give 0xDE00.
      c -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (c >> 10));
      units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units;
}

std::string UnitsToText(std::u16string_view units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    // Only a high unit directly followed by a low one is joined, and the ++i below consumes that
    // second unit. Any other surrogate goes to Encode as it stands and becomes three bytes.
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    Encode(c, text);
  }
  return text;
}

bool IsProperUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!Decode(text, i, c) || IsSurrogate(c)) return false;
  }
  return true;
}

namespace {

constexpr char kOddByte = '\xFE';
constexpr char kNull = '\xFF';

}  // namespace

std::string TextOfBstr(const BstrContent& content) {
  if (content.null) return NullText();
  std::string text = UnitsToText(content.units);
  if (content.odd_byte) {
    text += kOddByte;
    text += static_cast<char>(*content.odd_byte);
  }
  return text;
}

BstrContent BstrOfText(std::string_view text) {
  BstrContent content;
  if (IsNullText(text)) {
    // The marker is looked for only in the last place but one, because the odd byte after it may
    // have any value, even 0xFE or 0xFF: 41 FE FF is the unit "A" with the odd byte 0xFF. The null
    // form is a single byte, so the two cannot be confused.
    content.null = true;
  } else if (text.size() >= 2 && text[text.size() - 2] == kOddByte) {
    content.units = TextToUnits(text.substr(0, text.size() - 2));
    content.odd_byte = static_cast<std::uint8_t>(text.back());
  } else {
    content.units = TextToUnits(text);
  }
  return content;
}

std::string NullText() { return std::string(1, kNull); }

bool IsNullText(std::string_view text) { return text.size() == 1 && text[0] == kNull; }

}  // namespace host
