/*
 * Checks that SvgWriter gives well-formed XML whatever text it is handed, and that SvgNumber
 * writes coordinates briefly.
 */
#include "standin/pictures/svg_writer.h"

#include <gtest/gtest.h>

namespace {

using standin::render::SvgWriter;

TEST(SvgWriterTest, EscapesTextAndAttributes) {
  SvgWriter svg(10, 20);
  // The text counts as plain, so an "&amp;" in it is escaped once more. XML 1.0 does not allow the
  // character 1, which becomes U+FFFD, the bytes EF BF BD.
  svg.Element("text", {{"data-name", "a\"b<c>&"}}, "T3 <b>&amp; \x01");
  const std::string out = svg.Finish();
  EXPECT_NE(out.find("data-name=\"a&quot;b&lt;c&gt;&amp;\""), std::string::npos) << out;
  EXPECT_NE(out.find(">T3 &lt;b&gt;&amp;amp; \xEF\xBF\xBD</text>"), std::string::npos) << out;
}

TEST(SvgWriterTest, ClosesWhatIsOpenInOrder) {
  SvgWriter svg(10, 20);
  svg.Open("g", {{"id", "outer"}});
  svg.Open("clipPath", {});
  svg.Comment("a -- b");
  // Neither element was closed by hand: Finish has to do it, innermost first.
  const std::string out = svg.Finish();
  const std::size_t clip = out.find("</clipPath>"), g = out.find("</g>"), end = out.find("</svg>");
  ASSERT_NE(clip, std::string::npos);
  EXPECT_LT(clip, g);
  EXPECT_LT(g, end);
  EXPECT_EQ(out.find("a -- b"), std::string::npos);  // "--" cannot stand in a comment
  EXPECT_NE(out.find("width=\"10\" height=\"20\" viewBox=\"0 0 10 20\""), std::string::npos);
}

TEST(SvgNumberTest, WritesHundredthsWithoutTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  };
  // The last value overflows to infinity, which SVG cannot hold; -0.001 must not become "-0".
  for (const Case& c : {Case{12, "12"}, Case{-2.5, "-2.5"}, Case{1.234, "1.23"}, Case{0.999, "1"},
                        Case{-0.001, "0"}, Case{1e300 * 1e10, "0"}}) {
    EXPECT_EQ(standin::render::SvgNumber(c.value), c.text) << c.value;
  }
}

}  // namespace
