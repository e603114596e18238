/*
 * Checks the conversion between doubles and text in both directions. DoubleToText writes at most
 * fifteen significant digits, so reading its text may give a neighbour of the number written, and
 * the tests compare against that neighbour or a tolerance. TryTextToDouble reports bad input by
 * returning false, while TextToDouble raises EConvertError for it. Both directions obey one
 * decimal separator held for the whole process, which is why the cases share a fixture that sets
 * and restores it.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/error.h"

namespace platform {
namespace {

// Every case runs under a known separator and leaves the process's one as
// it found it.
class NumberTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old separator has to be read before the next line replaces it. In the other order
    // TearDown would put back '.' whatever the process had used before.
    saved_ = DecimalSeparator();
    SetDecimalSeparator('.');
  }
  void TearDown() override { SetDecimalSeparator(saved_); }

 private:
  char saved_ = '.';
};

// The number and the value read back are kept apart because fifteen digits can lose information:
// 1.0 / 3.0 is written 0.333333333333333, and that text reads as a slightly smaller double.
struct WrittenNumber {
  double number;
  const char* text;
  // The number that the text stands for, as the compiler reads the literal.
  double read_back;
};

// Plain form covers magnitudes from 0.0001 up to fifteen whole digits; 0.000099 and 1e15 fall just
// outside and take an exponent. The form is chosen after rounding, so 0.00009999999999999995
// becomes 0.0001 and stays plain.
TEST_F(NumberTextTest, WritesFifteenSignificantDigitsInPlainOrExponentForm) {
  const WrittenNumber cases[] = {
      {2.5, "2.5", 2.5},
      {-1.0, "-1", -1.0},
      {1.0 / 3.0, "0.333333333333333", 0.333333333333333},
      {2.0 / 3.0, "0.666666666666667", 0.666666666666667},
      {0.1 + 0.2, "0.3", 0.3},
      {0.0001, "0.0001", 0.0001},
      {0.000099, "9.9E-5", 9.9E-5},
      {-0.000099, "-9.9E-5", -9.9E-5},
      {999999999999999.0, "999999999999999", 999999999999999.0},
      {1e15, "1E15", 1E15},
      {1.5e-7, "1.5E-7", 1.5E-7},
      {100.0, "100", 100.0},
      {1e14, "100000000000000", 1e14},
      {123.456, "123.456", 123.456},
      {-0.001234, "-0.001234", -0.001234},
      {123456789012345678.0, "1.23456789012346E17", 1.23456789012346E17},
      {-2.5e-300, "-2.5E-300", -2.5E-300},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324", 4.94065645841247E-324},
      // Rounding up carries through every digit into the exponent.
      {999999999999999.5, "1E15", 1E15},
      {0.00009999999999999995, "0.0001", 0.0001},
      // The 18-digit rounding comes first: 2.421072493769444999855...
      // becomes ...4445 at 18 digits, and its 16th digit rounds up.
      {2.421072493769445, "2.42107249376945", 2.42107249376945},
      // ... and decides: 1.59625524693847498... at 18 digits rounds down,
      // where 17 digits (1.5962552469384750) would round it up to ...848.
      {1.596255246938475, "1.59625524693847", 1.59625524693847},
  };
  for (const WrittenNumber& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DoubleToText(c.number), c.text);
    // Equality is exact here: the reader must arrive at the same double as the compiler does for
    // the same digits, not merely a close one.
    EXPECT_EQ(TextToDouble(c.text), c.read_back);
  }
}

TEST_F(NumberTextTest, TheLargestDoubleIsWrittenRoundedUpBeyondTheRangeOfADouble) {
  // Fifteen digits round the largest double up, past what a double holds,
  // so its text no longer reads back.
  EXPECT_EQ(DoubleToText(std::numeric_limits<double>::max()), "1.79769313486232E308");
  EXPECT_EQ(DoubleToText(-std::numeric_limits<double>::max()), "-1.79769313486232E308");
  double value = 0.0;
  EXPECT_FALSE(TryTextToDouble("1.79769313486232E308", value));
  // One unit less in the fifteenth digit lies below the largest double, about
  // 1.7976931348623157E308, so this text still fits.
  EXPECT_TRUE(TryTextToDouble("1.79769313486231E308", value));
}

TEST_F(NumberTextTest, WritesZeroOfEitherSignAsZeroAndTheSpecialValuesByName) {
  EXPECT_EQ(DoubleToText(0.0), "0");
  // Writing drops the sign of a zero, although reading "-0" keeps it, as the underflow test shows.
  EXPECT_EQ(DoubleToText(-0.0), "0");
  EXPECT_EQ(DoubleToText(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(DoubleToText(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(DoubleToText(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST_F(NumberTextTest, WritesAndReadsUnderTheUsersSeparator) {
  // TearDown undoes this change, so the comma does not reach the next test.
  SetDecimalSeparator(',');
  EXPECT_EQ(DoubleToText(2.5), "2,5");
  EXPECT_EQ(DoubleToText(0.0001), "0,0001");
  EXPECT_EQ(DoubleToText(1.5e-7), "1,5E-7");
  EXPECT_EQ(DoubleToText(-1.0), "-1");
  EXPECT_EQ(TextToDouble("2,5"), 2.5);
  // The spaces are trimmed and the whole part may be missing: -0.5 times ten gives -5.
  EXPECT_EQ(TextToDouble(" -,5e1 "), -5.0);
  double value = 0.0;
  // Under a comma the full stop is no separator at all, so it is not accepted as a second
  // spelling.
  EXPECT_FALSE(TryTextToDouble("1.5", value));
}

struct ReadCase {
  const char* text;
  bool valid;
  double value;  // when valid
};

// Spaces may surround the number but not split it, and tabs and line ends are not trimmed. At
// least one digit must stand beside the separator, and an exponent needs digits of its own. A
// value too large fails, yet a zero with a huge exponent is still zero.
TEST_F(NumberTextTest, ReadsExactlyTheNumberGrammar) {
  const ReadCase cases[] = {
      {"1.5", true, 1.5},
      {"   1.5   ", true, 1.5},
      {"+1.5", true, 1.5},
      {"-1.5", true, -1.5},
      {".5", true, 0.5},
      {"-.5", true, -0.5},
      {"5.", true, 5.0},
      {"007", true, 7.0},
      {"1e3", true, 1000.0},
      {"1E3", true, 1000.0},
      {"1e+3", true, 1000.0},
      {"1e-3", true, 0.001},
      {" -2.5E-3 ", true, -0.0025},
      {".5e1", true, 5.0},
      {"5.e1", true, 50.0},
      {"0e999999999999999999999", true, 0.0},
      {"1e-310", true, 1e-310},
      {"", false, 0},
      {" ", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"e5", false, 0},
      {".e5", false, 0},
      {"+-1", false, 0},
      {"--1", false, 0},
      {"+ 1", false, 0},
      {"1 5", false, 0},
      {"1e 5", false, 0},
      {"1.5.", false, 0},
      {"1..5", false, 0},
      {"1e5.5", false, 0},
      {"1.5x", false, 0},
      {"0x10", false, 0},
      {"inf", false, 0},
      {"-infinity", false, 0},
      {"nan", false, 0},
      {"1,5", false, 0},
      {"\t1", false, 0},
      {"1\n", false, 0},
      {"1e999", false, 0},
      {"-1e999", false, 0},
      {"1e400000000000000000000", false, 0},
      {"99999999999999999999999999999999999999999999999999e300", false, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // No case in the table expects 12345, so finding it afterwards proves that a failed read wrote
    // nothing.
    double value = 12345.0;
    ASSERT_EQ(TryTextToDouble(c.text, value), c.valid);
    if (c.valid) {
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_EQ(value, 12345.0) << "a failed read leaves the output alone";
    }
  }
}

TEST_F(NumberTextTest, UnderflowGivesZeroWithTheNumbersSign) {
  // The second text amounts to 1e-326, less than half the smallest denormal of about 4.94e-324, so
  // it rounds to zero. The exponent of the third is too long even for a 64-bit integer.
  const char* tiny[] = {"1e-400", "0.000001e-320", "1e-999999999999999999999"};
  for (const char* text : tiny) {
    SCOPED_TRACE(text);
    double value = 1.0;
    ASSERT_TRUE(TryTextToDouble(text, value));
    EXPECT_EQ(value, 0.0);
    // Positive and negative zero compare equal, so the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(value));
    ASSERT_TRUE(TryTextToDouble(std::string("-") + text, value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
  }
  double value = 0.0;
  ASSERT_TRUE(TryTextToDouble("-0", value));
  EXPECT_TRUE(std::signbit(value));
}

TEST_F(NumberTextTest, ANonNumberRaisesAConvertErrorQuotingTheTextAsGiven) {
  using namespace std::string_literals;
  const struct {
    // A std::string carries its length, so the case with a null inside keeps its last character; a
    // plain C string would end at the null.
    std::string text;
    std::string message;
  } cases[] = {
      {"1,5", "'1,5' is not a valid floating point value"},
      {" 1,5 ", "' 1,5 ' is not a valid floating point value"},
      {"", "'' is not a valid floating point value"},
      {"abc", "'abc' is not a valid floating point value"},
      // A null character inside the text: the message keeps what follows it.
      {"1\0x"s, "'1\0x' is not a valid floating point value"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      TextToDouble(c.text);
      // This records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.kind(), "EConvertError");
      EXPECT_EQ(error.message(), c.message);
      EXPECT_NE(error.address(), nullptr);
    }
  }
}

TEST_F(NumberTextTest, WrittenNumbersReadBackToFifteenDigits) {
  // Whatever a number is, its text reads back as a number within half a
  // unit of its 15th digit.
  const double numbers[] = {
      3.141592653589793, -271828.18284590452, 6.02214076e23, 1.602176634e-19, 0.1, 123456.789e-10};
  for (double number : numbers) {
    const std::string text = DoubleToText(number);
    SCOPED_TRACE(text);
    const double back = TextToDouble(text);
    // With fifteen digits, half a unit of the last is 5e-15 when the leading part is 1, the worst
    // relative case. The bound of 5.1e-15 leaves a little room for binary rounding.
    EXPECT_LE(std::fabs(back - number), std::fabs(number) * 5.1e-15);
  }
}

}  // namespace
}  // namespace platform
