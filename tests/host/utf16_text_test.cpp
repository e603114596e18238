// Text between UTF-8 and UTF-16 with every unit kept, lone surrogates
// included.
#include "host/utf16_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A surrogate pair becomes one four-byte sequence, while a lone surrogate is written in three
// bytes as if it were a code point: 0xD800 gives ED A0 80. That keeps the way back exact, but such
// text is not proper UTF-8, which the last column records.
TEST(Utf16Text, EveryUnitSurvivesTheWayThereAndBack) {
  const struct {
    const char* name;
    std::u16string units;
    // A literal is split before a following "b" because the hex escape would otherwise take that
    // letter as one more digit.
    std::string text;
    bool proper;
  } cases[] = {
      {"ascii", u"stone.mat", "stone.mat", true},
      {"two and three bytes", u"\u00e4\u20ac", "\xC3\xA4\xE2\x82\xAC", true},
      {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80", true},
      {"a high surrogate alone",
       {u'a', 0xD800, u'b'},
       "a\xED\xA0\x80"
       "b",
       false},
      {"a low surrogate alone", {0xDC00}, "\xED\xB0\x80", false},
      {"a low before a high", {0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80", false},
      {"a high at the end", {u'x', 0xDBFF}, "x\xED\xAF\xBF", false},
      {"an embedded null", {u'a', 0, u'b'}, std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::UnitsToText(c.units), c.text);
    EXPECT_EQ(host::TextToUnits(c.text), c.units);
    EXPECT_EQ(host::IsProperUtf8(c.text), c.proper);
  }
}

// Each offending byte yields its own 0xFFFD, not each sequence: E2 82 gives two and F4 90 80 80
// gives four. The original bytes cannot be recovered from the units.
TEST(Utf16Text, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  const struct {
    const char* name;
    std::string text;
    std::u16string units;
  } cases[] = {
      {"a stray continuation byte",
       "a\x80"
       "b",
       {u'a', 0xFFFD, u'b'}},
      {"a sequence cut short", "\xE2\x82", {0xFFFD, 0xFFFD}},
      {"an overlong form", "\xC0\xAF", {0xFFFD, 0xFFFD}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::TextToUnits(c.text), c.units);
    EXPECT_FALSE(host::IsProperUtf8(c.text));
  }
}

// A BSTR whole: null, and an odd byte length with its last byte, each have
// a form that no text of units has, and come back from it.
TEST(Utf16Text, EveryBstrHasAFormAndComesBackFromIt) {
  const struct {
    const char* name;
    host::BstrContent content;
    // The bytes 0xFE and 0xFF occur in no UTF-8 sequence, so 0xFF alone can stand for null and
    // 0xFE can announce the odd byte. That byte follows raw: "ab" with an odd 0x00 becomes 61 62
    // FE 00.
    std::string text;
  } cases[] = {
      {"null", {true, u"", std::nullopt}, "\xFF"},
      {"empty", {false, u"", std::nullopt}, ""},
      {"one byte", {false, u"", 0x41}, "\xFE\x41"},
      {"units and an odd byte", {false, u"ab", 0x00}, std::string("ab\xFE\0", 4)},
      {"an odd byte 0xFE", {false, u"a", 0xFE}, "a\xFE\xFE"},
      {"an odd byte 0xFF", {false, u"", 0xFF}, "\xFE\xFF"},
      {"a lone surrogate and an odd byte", {false, {0xD800}, 0x80}, "\xED\xA0\x80\xFE\x80"},
      {"text like the markers", {false, u"\u00fe\u00ff", std::nullopt}, "\xC3\xBE\xC3\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::TextOfBstr(c.content), c.text);
    EXPECT_EQ(host::BstrOfText(c.text), c.content);
    // The text "\xFE\xFF" also ends in 0xFF, yet it is an odd byte and not null, so looking at the
    // last byte alone would not do.
    EXPECT_EQ(host::IsNullText(c.text), c.content.null);
  }
}

}  // namespace
