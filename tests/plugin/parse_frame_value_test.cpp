// ParseFrameValue: taking the text of a "frame" value apart into its three
// numbers and its tail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/number_text.h"
#include "plugin/vok_plugins.h"

namespace {

// Outputs start as sentinels, so that a test sees which ones were written.
constexpr double kUntouched = -777.25;
const std::string kUntouchedTail = "<untouched>";

struct Outputs {
  double x = kUntouched, y = kUntouched, z = kUntouched;
  std::string tail = kUntouchedTail;
};

bool Parse(const std::string& text, Outputs& out) {
  return ParseFrameValue(text, out.x, out.y, out.z, out.tail);
}

std::string NotAFloat(const std::string& field) {
  return "'" + field + "' is not a valid floating point value";
}

class ParseFrameValueTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetDecimalSeparator('.'); }
  void TearDown() override { platform::SetDecimalSeparator('.'); }
};

struct WellFormed {
  std::string text;
  double x, y, z;
  std::string tail;
  char separator = '.';
};

void ExpectParsed(const WellFormed& c) {
  SCOPED_TRACE("text: " + c.text.substr(0, 80) + " separator " + c.separator);
  platform::SetDecimalSeparator(c.separator);
  Outputs out;
  EXPECT_TRUE(Parse(c.text, out));
  EXPECT_EQ(out.x, c.x);
  EXPECT_EQ(std::signbit(out.x), std::signbit(c.x));
  EXPECT_EQ(out.y, c.y);
  EXPECT_EQ(out.z, c.z);
  EXPECT_EQ(out.tail, c.tail);
}

TEST_F(ParseFrameValueTest, TakesWellFormedTextsApart) {
  const std::vector<WellFormed> cases = {
      {"(2.5/-1/0.125:0/90/0)", 2.5, -1, 0.125, ":0/90/0)"},
      // Spaces around the numbers belong to the fields and are allowed there.
      {"( 2.5 / -1/0.125:tail)", 2.5, -1, 0.125, ":tail)"},
      {"(  7/8  /  9   :x)", 7, 8, 9, ":x)"},
      // The lead-in before the first "(" is dropped.
      {"at(1/2/3:0)", 1, 2, 3, ":0)"},
      {"/:(1/2/3:0)", 1, 2, 3, ":0)"},
      // The tail runs from the first ":" after the second "/" to the end and
      // keeps every further delimiter.
      {"(1/2/3:4/5:6)", 1, 2, 3, ":4/5:6)"},
      {"(1/2/3:(7/8/9:0))", 1, 2, 3, ":(7/8/9:0))"},
      {"(1/2/3:", 1, 2, 3, ":"},
      {"(1/2/3::", 1, 2, 3, "::"},
      // Signs, a leading separator and exponents.
      {"(+1/.5/-.25:t)", 1, 0.5, -0.25, ":t)"},
      {"(1E3/-2e-2/4e+1:t)", 1000, -0.02, 40, ":t)"},
      {"(-0/0/0:)", -0.0, 0, 0, ":)"},
      // Under a comma separator the comma is the one that counts.
      {"(1,5/-2,25/,5:t)", 1.5, -2.25, 0.5, ":t)", ','},
  };
  for (const WellFormed& c : cases) ExpectParsed(c);
}

TEST_F(ParseFrameValueTest, CutsLongTextsAtTheirDelimiters) {
  const std::string pad300(300, ' ');
  const std::string lead255(255, 'L');
  const std::string lead254(254, 'L');
  const std::string long_tail = ":" + std::string(1000, 't') + "/(:)";
  const std::vector<WellFormed> cases = {
      // The "(" at positions 255, 256 and beyond 256 of the text.
      {lead254 + "(1/2/3:t)", 1, 2, 3, ":t)"},
      {lead255 + "(1/2/3:t)", 1, 2, 3, ":t)"},
      {std::string(300, 'L') + "(1/2/3:t)", 1, 2, 3, ":t)"},
      {std::string(600, '/') + "(1/2/3:t)", 1, 2, 3, ":t)"},
      // Each field longer than 255 characters.
      {"(" + pad300 + "1/2/3:t)", 1, 2, 3, ":t)"},
      {"(1/" + std::string(255, ' ') + "2/3:t)", 1, 2, 3, ":t)"},
      {"(1/2/" + pad300 + "3" + pad300 + ":t)", 1, 2, 3, ":t)"},
      {"(1/2/3" + long_tail, 1, 2, 3, long_tail},
  };
  for (const WellFormed& c : cases) ExpectParsed(c);
}

struct BadField {
  std::string text;
  std::string field;  // as it stands in the message
  char separator = '.';
};

TEST_F(ParseFrameValueTest, RaisesForAFieldThatIsNoNumber) {
  const std::vector<BadField> cases = {
      {"(1,5/0/0:)", "1,5"},
      {"(1.5/0/0:)", "1.5", ','},
      {"(//0:)", ""},
      {"(1//3:)", ""},
      {"(1/2/:)", ""},
      {"(1/ x /3:)", " x "},
      {"( /0/0:)", " "},
      {"(+/0/0:)", "+"},
      {"(./0/0:)", "."},
      {"(1e/0/0:)", "1e"},
      {"(1 2/0/0:)", "1 2"},
      {"(1/2/3 4:)", "3 4"},
      {"(0x10/0/0:)", "0x10"},
      {"(inf/0/0:)", "inf"},
      {"(1/nan/0:)", "nan"},
      // A second "(" is no delimiter: it stays in the field.
      {"a(b)c(1/2/3:0)", "b)c(1"},
      {"((1/2/3:0)", "(1"},
      {"(" + std::string(300, 'a') + "/2/3:t)", std::string(300, 'a')},
  };
  for (const BadField& c : cases) {
    SCOPED_TRACE("text: " + c.text.substr(0, 80) + " separator " + c.separator);
    platform::SetDecimalSeparator(c.separator);
    Outputs out;
    try {
      Parse(c.text, out);
      ADD_FAILURE() << "no error raised";
    } catch (const platform::EConvertError& e) {
      EXPECT_EQ(e.kind(), "EConvertError");
      EXPECT_EQ(e.message(), NotAFloat(c.field));
    }
  }
}

TEST_F(ParseFrameValueTest, ConvertsInOrderAndStopsAtTheFirstBadField) {
  Outputs out;
  EXPECT_THROW(Parse("(a/b/c:t)", out), platform::EConvertError);
  EXPECT_EQ(out.x, kUntouched);

  try {
    Parse("(1/b/c:t)", out);
    ADD_FAILURE() << "no error raised";
  } catch (const platform::EConvertError& e) {
    EXPECT_EQ(e.message(), NotAFloat("b"));
  }
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, kUntouched);
  EXPECT_EQ(out.z, kUntouched);
  EXPECT_EQ(out.tail, kUntouchedTail);

  out = Outputs{};
  EXPECT_THROW(Parse("(1/2/c:t)", out), platform::EConvertError);
  EXPECT_EQ(out.y, 2);
  EXPECT_EQ(out.z, kUntouched);
  EXPECT_EQ(out.tail, kUntouchedTail);
}

// A text that lacks a delimiter is reported as incomplete; nothing is parsed
// into the outputs and no field is converted, however it reads.
TEST_F(ParseFrameValueTest, ReportsATextThatLacksADelimiter) {
  const std::vector<std::string> cases = {
      "",
      "7",
      // No "(": a ")" does not stand in for it.
      "1/2/3:0",
      ")1/2/3:0",
      // No first or second "/" after the "(".
      "(",
      "(1:2",
      "(1/2",
      "(1/2:3",
      // No ":" after the second "/"; one before it does not count.
      "(1/2/3",
      "(1/2/3)",
      "(1:2/3/4)",
      // The delimiters must follow the "(".
      "/1/2/3:0(",
      // Fields are not converted when a delimiter is missing.
      "(a/b",
      "(x/y/z",
      "(" + std::string(300, ' ') + "1/2/3",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE("text: " + text.substr(0, 80));
    Outputs out;
    EXPECT_FALSE(Parse(text, out));
    EXPECT_EQ(out.x, kUntouched);
    EXPECT_EQ(out.y, kUntouched);
    EXPECT_EQ(out.z, kUntouched);
    EXPECT_EQ(out.tail, kUntouchedTail);
  }
}

}  // namespace
