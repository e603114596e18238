/*
 * Tests how host values of each variant type become numbers and how they compare with constants,
 * which includes rounding, range limits and the errors for values that are no numbers. The tests
 * are mostly tables: a row holds a value and the outcome expected of each function, and
 * ExpectOutcome runs the function and checks either the number or the error. Constants for
 * CompareWithFixed count units of 0.0001, so 8500 stands for 0.85. The decimal separator belongs
 * to the whole process and affects how text is read, so the fixture sets it before each test and
 * restores it afterwards.
 */
#include "host/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "harness/fake_object.h"
#include "host/decimal.h"
#include "host/dispatch.h"
#include "platform/error.h"
#include "platform/number_text.h"

namespace host {
namespace {

// What a conversion or comparison gives: a number (or an order, as -1, 0,
// 1) or an error of a kind with a message.
struct Outcome {
  // Holds a number when success is expected. When it is empty an error is expected, and kind and
  // message say which.
  std::optional<std::int64_t> value;
  std::string kind;
  std::string message;
};

Outcome Is(std::int64_t value) { return {value, "", ""}; }
const Outcome kLess = Is(-1);
const Outcome kEqual = Is(0);
const Outcome kGreater = Is(1);
// Expected where a value has no number to give: null in a conversion, text such as "abc", an error
// code or an object.
const Outcome kTypeConversion = {std::nullopt, "EVariantError", "Invalid variant type conversion"};
// Expected when an empty value is compared, although converting the same value gives 0.
const Outcome kOperation = {std::nullopt, "EVariantError", "Invalid variant operation"};
// Expected where a value is numeric but the result cannot be held: NaN, a result outside 32 bits,
// or text beyond the range of a double.
const Outcome kInvalidOp = {std::nullopt, "EInvalidOp", "Invalid floating point operation"};

// The two overloads bring orders and converted numbers to one type, so that ExpectOutcome can
// check both kinds of function.
std::int64_t AsNumber(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }
std::int64_t AsNumber(std::int32_t value) { return value; }

// Fails in both directions: when a number comes where an error was expected, and when an error
// comes where a number was. Failures do not stop the test, so the remaining rows of a table still
// run.
template <class F>
void ExpectOutcome(F&& f, const Outcome& expected) {
  try {
    const std::int64_t value = AsNumber(f());
    if (expected.value) {
      EXPECT_EQ(value, *expected.value);
    } else {
      ADD_FAILURE() << "gave " << value << ", expected " << expected.kind << " "
                    << expected.message;
    }
  } catch (const platform::Error& error) {
    if (expected.value) {
      ADD_FAILURE() << "raised " << error.kind() << " " << error.message() << ", expected "
                    << *expected.value;
    } else {
      EXPECT_EQ(error.kind(), expected.kind);
      EXPECT_EQ(error.message(), expected.message);
      // A raised error must also know the code address it came from, whatever its kind.
      EXPECT_NE(error.address(), nullptr);
    }
  }
}

// A DECIMAL written as its digits, the places given being its scale.
Variant Dec(std::string_view text) {
  DecimalParts parts;
  // A mistyped literal fails the test but does not stop it, since the function still has to return
  // a value for the table.
  if (!DecimalFromText(text, parts)) ADD_FAILURE() << "no decimal text: " << text;
  return Variant::Decimal(parts);
}

// Each case runs under the "." separator and leaves the process's one as
// it found it.
class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::DecimalSeparator();
    platform::SetDecimalSeparator('.');
  }
  // GoogleTest calls this after a failed or skipped test too, so a "," set by one test does not
  // reach the next.
  void TearDown() override { platform::SetDecimalSeparator(saved_); }

 private:
  char saved_ = '.';
};

// One row of the conversion table. The orders are those of the value against the constant, so
// kLess means that the value is the smaller one.
struct ValueCase {
  const char* name;
  Variant value;
  Outcome to_int;
  Outcome against_two;   // CompareWithInt(value, 2)
  Outcome against_0_85;  // CompareWithFixed(value, 8500)
};

// Conversion and comparison have different limits. 2^31 does not fit the 32-bit result of ToInt
// and raises, yet it compares as greater than 2. Null cannot be converted but sorts below both
// constants; an empty value converts to 0 but cannot be compared.
TEST_F(ConvertTest, EveryTypeConvertsAndCompares) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // Against 2 a value is compared unrounded, but against 0.85 it is first rounded to whole units
  // of 0.0001: 0.84996 is 8499.6 units, becomes 8500 and is equal. The double 0.84995 lies just
  // below 8499.5 and becomes 8499, while the decimal 0.84995 is exactly 8499.5 and goes to the
  // even 8500. At the edge of ToInt, 2147483647.5 rounds to 2^31 and raises, whereas -2147483648.5
  // rounds to -2^31 and fits.
  const ValueCase cases[] = {
      {"empty", Variant(), Is(0), kOperation, kOperation},
      {"null", Variant::Null(), kTypeConversion, kLess, kLess},
      {"I1 -5", Variant::I1(-5), Is(-5), kLess, kLess},
      {"I2 2", Variant::I2(2), Is(2), kEqual, kGreater},
      {"I4 0", Variant(0), Is(0), kLess, kLess},
      {"I4 min", Variant(std::numeric_limits<std::int32_t>::min()),
       Is(std::numeric_limits<std::int32_t>::min()), kLess, kLess},
      {"I8 2^31", Variant::I8(std::int64_t{1} << 31), kInvalidOp, kGreater, kGreater},
      {"I8 -2^31-1", Variant::I8(-(std::int64_t{1} << 31) - 1), kInvalidOp, kLess, kLess},
      {"I8 max", Variant::I8(std::numeric_limits<std::int64_t>::max()), kInvalidOp, kGreater,
       kGreater},
      {"INT 7", Variant::Int(7), Is(7), kGreater, kGreater},
      {"UI1 255", Variant::UI1(255), Is(255), kGreater, kGreater},
      {"UI2 2", Variant::UI2(2), Is(2), kEqual, kGreater},
      {"UI4 2^31", Variant::UI4(0x80000000u), kInvalidOp, kGreater, kGreater},
      {"UI8 max", Variant::UI8(std::numeric_limits<std::uint64_t>::max()), kInvalidOp, kGreater,
       kGreater},
      {"UINT 1", Variant::UInt(1), Is(1), kLess, kGreater},
      {"BOOL true", Variant(true), Is(-1), kLess, kLess},
      {"BOOL false", Variant(false), Is(0), kLess, kLess},
      // Floating values round halves to even, but compare unrounded.
      {"R8 2.5", Variant(2.5), Is(2), kGreater, kGreater},
      {"R8 3.5", Variant(3.5), Is(4), kGreater, kGreater},
      {"R8 -2.5", Variant(-2.5), Is(-2), kLess, kLess},
      {"R8 1.5", Variant(1.5), Is(2), kLess, kGreater},
      {"R8 2.0000001", Variant(2.0000001), Is(2), kGreater, kGreater},
      {"R8 1.9999999", Variant(1.9999999), Is(2), kLess, kGreater},
      {"R8 -0", Variant(-0.0), Is(0), kLess, kLess},
      {"R8 0.85", Variant(0.85), Is(1), kLess, kEqual},
      {"R8 0.8499", Variant(0.8499), Is(1), kLess, kLess},
      {"R8 0.84996", Variant(0.84996), Is(1), kLess, kEqual},
      {"R8 0.84995", Variant(0.84995), Is(1), kLess, kLess},  // 8499.4999...
      {"R8 8.5", Variant(8.5), Is(8), kGreater, kGreater},
      {"R8 just below 2^31", Variant(2147483647.4), Is(2147483647), kGreater, kGreater},
      {"R8 rounding to 2^31", Variant(2147483647.5), kInvalidOp, kGreater, kGreater},
      {"R8 -2^31 - 0.5", Variant(-2147483648.5), Is(std::numeric_limits<std::int32_t>::min()),
       kLess, kLess},
      {"R8 -2^31 - 1", Variant(-2147483649.0), kInvalidOp, kLess, kLess},
      {"R8 1e300", Variant(1e300), kInvalidOp, kGreater, kInvalidOp},
      {"R8 NaN", Variant(kNaN), kInvalidOp, kInvalidOp, kInvalidOp},
      {"R8 infinity", Variant(kInfinity), kInvalidOp, kGreater, kInvalidOp},
      {"R8 -infinity", Variant(-kInfinity), kInvalidOp, kLess, kInvalidOp},
      {"R4 2.5", Variant::R4(2.5f), Is(2), kGreater, kGreater},
      {"R4 0.85", Variant::R4(0.85f), Is(1), kLess, kEqual},
      {"DATE 2.5", Variant::Date(2.5), Is(2), kGreater, kGreater},
      {"DATE 1.75", Variant::Date(1.75), Is(2), kLess, kGreater},
      // Currency counts units of 0.0001, exactly.
      {"CY 0.85", Variant::Currency(8500), Is(1), kLess, kEqual},
      {"CY 0.8499", Variant::Currency(8499), Is(1), kLess, kLess},
      {"CY 2", Variant::Currency(20000), Is(2), kEqual, kGreater},
      {"CY 2.0001", Variant::Currency(20001), Is(2), kGreater, kGreater},
      {"CY 2.5", Variant::Currency(25000), Is(2), kGreater, kGreater},
      {"CY 3.5", Variant::Currency(35000), Is(4), kGreater, kGreater},
      {"CY -2.5", Variant::Currency(-25000), Is(-2), kLess, kLess},
      {"CY -3.5", Variant::Currency(-35000), Is(-4), kLess, kLess},
      {"CY -2.5001", Variant::Currency(-25001), Is(-3), kLess, kLess},
      {"CY max", Variant::Currency(std::numeric_limits<std::int64_t>::max()), kInvalidOp, kGreater,
       kGreater},
      {"CY min", Variant::Currency(std::numeric_limits<std::int64_t>::min()), kInvalidOp, kLess,
       kLess},
      // Decimals round exactly, every place read: a double would make
      // 2.50000000000000000001 a half and 2.0000000000000000000000000001 a 2.
      {"DECIMAL 2", Dec("2"), Is(2), kEqual, kGreater},
      {"DECIMAL 2.5", Dec("2.5"), Is(2), kGreater, kGreater},
      {"DECIMAL 3.5", Dec("3.5"), Is(4), kGreater, kGreater},
      {"DECIMAL -2.5", Dec("-2.5"), Is(-2), kLess, kLess},
      {"DECIMAL -3.50", Dec("-3.50"), Is(-4), kLess, kLess},
      {"DECIMAL 2.50000000000000000001", Dec("2.50000000000000000001"), Is(3), kGreater, kGreater},
      {"DECIMAL 2 + 10^-28", Dec("2.0000000000000000000000000001"), Is(2), kGreater, kGreater},
      {"DECIMAL 2 - 10^-28", Dec("1.9999999999999999999999999999"), Is(2), kLess, kGreater},
      {"DECIMAL 0.85", Dec("0.85"), Is(1), kLess, kEqual},
      {"DECIMAL 0.8499", Dec("0.8499"), Is(1), kLess, kLess},
      {"DECIMAL 0.84995", Dec("0.84995"), Is(1), kLess, kEqual},  // 8499.5 -> 8500
      {"DECIMAL 0.84985", Dec("0.84985"), Is(1), kLess, kLess},   // 8498.5 -> 8498
      {"DECIMAL 0.8499499999999999999999999999", Dec("0.8499499999999999999999999999"), Is(1),
       kLess, kLess},
      {"DECIMAL -0.5", Dec("-0.5"), Is(0), kLess, kLess},
      {"DECIMAL 2147483647.4999999999", Dec("2147483647.4999999999"), Is(2147483647), kGreater,
       kGreater},
      {"DECIMAL 2147483647.5", Dec("2147483647.5"), kInvalidOp, kGreater, kGreater},
      {"DECIMAL -2147483648.5", Dec("-2147483648.5"), Is(std::numeric_limits<std::int32_t>::min()),
       kLess, kLess},
      {"DECIMAL -2147483648.5000000001", Dec("-2147483648.5000000001"), kInvalidOp, kLess, kLess},
      {"DECIMAL 96 bits", Dec("79228162514264337593543950335"), kInvalidOp, kGreater, kGreater},
      {"DECIMAL -96 bits", Dec("-79228162514264337593543950335"), kInvalidOp, kLess, kLess},
      {"DECIMAL 96 bits, 28 places", Dec("7.9228162514264337593543950335"), Is(8), kGreater,
       kGreater},
      {"DECIMAL -0", Variant::Decimal({3, true, 0, 0}), Is(0), kLess, kLess},
      // Text is read as a number under the user's separator.
      {"BSTR 0.85", Variant("0.85"), Is(1), kLess, kEqual},
      {"BSTR 0.9", Variant("0.9"), Is(1), kLess, kGreater},
      {"BSTR 0.8499", Variant("0.8499"), Is(1), kLess, kLess},
      {"BSTR 2", Variant("2"), Is(2), kEqual, kGreater},
      {"BSTR ' 2.5 '", Variant(" 2.5 "), Is(2), kGreater, kGreater},
      {"BSTR 1e10", Variant("1e10"), kInvalidOp, kGreater, kGreater},
      // Beyond a double the system's conversion overflows.
      {"BSTR 1e400", Variant("1e400"), kInvalidOp, kInvalidOp, kInvalidOp},
      {"BSTR -1e400", Variant("-1e400"), kInvalidOp, kInvalidOp, kInvalidOp},
      {"BSTR 1e-400", Variant("1e-400"), Is(0), kLess, kLess},
#ifndef _WIN32  // Windows reads "," as a thousands separator
                // (tests/windows/system_conversion_test.cpp)
      {"BSTR 0,9", Variant("0,9"), kTypeConversion, kTypeConversion, kTypeConversion},
#endif
      {"BSTR abc", Variant("abc"), kTypeConversion, kTypeConversion, kTypeConversion},
      {"BSTR empty", Variant(""), kTypeConversion, kTypeConversion, kTypeConversion},
      {"ERROR", Variant::ErrorCode(static_cast<std::int32_t>(0x80020004)), kTypeConversion,
       kTypeConversion, kTypeConversion},
      {"DISPATCH", Variant(std::make_shared<harness::FakeObject>()), kTypeConversion,
       kTypeConversion, kTypeConversion},
  };
  for (const ValueCase& c : cases) {
    // Names the row in a failure message; the inner traces add which of the three functions
    // failed.
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("ToInt");
      ExpectOutcome([&] { return ToInt(c.value); }, c.to_int);
    }
    {
      SCOPED_TRACE("CompareWithInt 2");
      ExpectOutcome([&] { return CompareWithInt(c.value, 2); }, c.against_two);
    }
    {
      SCOPED_TRACE("CompareWithFixed 0.85");
      ExpectOutcome([&] { return CompareWithFixed(c.value, 8500); }, c.against_0_85);
    }
  }
}

TEST_F(ConvertTest, TextFollowsTheUsersSeparator) {
#ifdef _WIN32
  GTEST_SKIP() << "the system's conversion reads the user's locale itself "
                  "(tests/windows/system_conversion_test.cpp)";
#endif
  platform::SetDecimalSeparator(',');
  ExpectOutcome([] { return CompareWithFixed(Variant("0,9"), 8500); }, kGreater);
  ExpectOutcome([] { return CompareWithFixed(Variant("0,85"), 8500); }, kEqual);
  // With "," as the separator, "0.9" is no longer a number and raises instead of being read under
  // the old rule.
  ExpectOutcome([] { return CompareWithFixed(Variant("0.9"), 8500); }, kTypeConversion);
  ExpectOutcome([] { return ToInt(Variant("2,5")); }, Is(2));
  ExpectOutcome([] { return CompareWithInt(Variant("1,5"), 1); }, kGreater);
}

TEST_F(ConvertTest, ComparesAgainstTheExtremeConstants) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  ExpectOutcome([] { return CompareWithInt(Variant(kMax), kMax); }, kEqual);
  // 2^31 is one above kMax. Narrowed to 32 signed bits it would turn negative and compare as less.
  ExpectOutcome([] { return CompareWithInt(Variant::UI4(0x80000000u), kMax); }, kGreater);
  // Compared unrounded, the value lies half below kMin, although ToInt rounds the same value to
  // kMin.
  ExpectOutcome([] { return CompareWithInt(Variant(-2147483648.5), kMin); }, kLess);
  ExpectOutcome([] { return CompareWithInt(Variant::Null(), kMin); }, kLess);
  // -21474836480000 units of 0.0001 are exactly -2147483648, which is kMin.
  ExpectOutcome([] { return CompareWithInt(Variant::Currency(-21474836480000), kMin); }, kEqual);
  ExpectOutcome([] { return CompareWithFixed(Variant::Null(), -1'000'000); }, kLess);
  // The left side is 2^64 - 1 whole numbers, the right side 2^63 - 1 units of 0.0001. Scaling the
  // left side to units would not fit 64 bits, and the order must still be right.
  ExpectOutcome([] { return CompareWithFixed(Variant::UI8(~0ull), 0x7fffffffffffffff); }, kGreater);
}

TEST_F(ConvertTest, ToDoubleReadsEveryNumericType) {
  EXPECT_EQ(ToDouble(Variant()), 0.0);
  EXPECT_EQ(ToDouble(Variant(true)), -1.0);
  EXPECT_EQ(ToDouble(Variant::I8(-7)), -7.0);
  // 2^63 is a power of two and so exact in a double; read as a signed number it would come out
  // negative.
  EXPECT_EQ(ToDouble(Variant::UI8(1ull << 63)), 9223372036854775808.0);
  EXPECT_EQ(ToDouble(Variant::R4(0.5f)), 0.5);
  EXPECT_EQ(ToDouble(Variant::Date(45000.25)), 45000.25);
  // The comparison is exact, so 8500 units must give the very double that the literal 0.85 stands
  // for.
  EXPECT_EQ(ToDouble(Variant::Currency(8500)), 0.85);
  EXPECT_EQ(ToDouble(Variant::Currency(-1)), -0.0001);
  EXPECT_EQ(ToDouble(Variant(" -1.5e2 ")), -150.0);
  ExpectOutcome([] { return static_cast<std::int32_t>(ToDouble(Variant::Null())); },
                kTypeConversion);
#ifndef _WIN32  // Windows reads "," as a thousands separator
  ExpectOutcome([] { return static_cast<std::int32_t>(ToDouble(Variant("1,5"))); },
                kTypeConversion);
#endif
}

struct CountCase {
  const char* name;
  Variant count;
  Outcome last;
};

// One is subtracted before rounding, and the order matters: 3.5 gives 2.5 and then 2, while
// rounding first would give 4 and then 3.
TEST_F(ConvertTest, LastIndexSubtractsOneInTheCountsOwnKind) {
  // A count may lie outside 32 bits as long as the result fits: 2^31 gives 2147483647. The
  // smallest 64-bit count raises instead of wrapping round to a large positive number. True counts
  // as -1 and so gives -2. The decimal 1.50000000000000000001 leaves slightly more than a half and
  // rounds up to 1, where an exact 1.5 would give 0.
  const CountCase cases[] = {
      {"empty", Variant(), Is(-1)},
      {"I4 5", Variant(5), Is(4)},
      {"I4 0", Variant(0), Is(-1)},
      {"I4 -1", Variant(-1), Is(-2)},
      {"I4 min", Variant(std::numeric_limits<std::int32_t>::min()), kInvalidOp},
      {"I8 2^31", Variant::I8(std::int64_t{1} << 31), Is(2147483647)},
      {"I8 min", Variant::I8(std::numeric_limits<std::int64_t>::min()), kInvalidOp},
      {"UI4 0", Variant::UI4(0), Is(-1)},
      {"UI8 max", Variant::UI8(std::numeric_limits<std::uint64_t>::max()), kInvalidOp},
      {"BOOL true", Variant(true), Is(-2)},
      {"BOOL false", Variant(false), Is(-1)},
      {"R8 5", Variant(5.0), Is(4)},
      {"R8 2.5", Variant(2.5), Is(2)},   // 1.5 -> 2
      {"R8 3.5", Variant(3.5), Is(2)},   // 2.5 -> 2
      {"R8 0.5", Variant(0.5), Is(0)},   // -0.5 -> 0
      {"R8 0.4", Variant(0.4), Is(-1)},  // -0.6 -> -1
      {"R8 2^31 + 0.4", Variant(2147483648.4), Is(2147483647)},
      {"R8 2^31 + 0.5", Variant(2147483648.5), kInvalidOp},
      {"R8 -1e10", Variant(-1e10), kInvalidOp},
      {"R8 NaN", Variant(std::numeric_limits<double>::quiet_NaN()), kInvalidOp},
      {"R4 3", Variant::R4(3.0f), Is(2)},
      {"DATE 1", Variant::Date(1.0), Is(0)},
      {"CY 5", Variant::Currency(50000), Is(4)},
      {"CY 2.5", Variant::Currency(25000), Is(2)},  // 1.5 -> 2
      {"CY 1.5", Variant::Currency(15000), Is(0)},  // 0.5 -> 0
      {"CY 0", Variant::Currency(0), Is(-1)},
      {"CY min", Variant::Currency(std::numeric_limits<std::int64_t>::min()), kInvalidOp},
      {"DECIMAL 5", Dec("5"), Is(4)},
      {"DECIMAL 2.5", Dec("2.5"), Is(2)},  // 1.5 -> 2
      {"DECIMAL 3.5", Dec("3.5"), Is(2)},  // 2.5 -> 2
      {"DECIMAL 0.5", Dec("0.5"), Is(0)},  // -0.5 -> 0
      {"DECIMAL 0", Dec("0.000"), Is(-1)},
      {"DECIMAL 1.50000000000000000001", Dec("1.50000000000000000001"), Is(1)},
      {"DECIMAL 96 bits, 28 places", Dec("7.9228162514264337593543950335"), Is(7)},
      {"DECIMAL 2^31 + 0.4999", Dec("2147483648.4999"), Is(2147483647)},
      {"DECIMAL 2^31 + 0.5", Dec("2147483648.5"), kInvalidOp},
      {"DECIMAL -96 bits", Dec("-79228162514264337593543950335"), kInvalidOp},
      {"BSTR 5", Variant("5"), Is(4)},
      {"BSTR 1e400", Variant("1e400"), kInvalidOp},
      {"BSTR 2.5", Variant("2.5"), Is(2)},
      {"BSTR x", Variant("x"), kTypeConversion},
      {"null", Variant::Null(), kTypeConversion},
      {"ERROR", Variant::ErrorCode(0), kTypeConversion},
      {"DISPATCH", Variant(std::make_shared<harness::FakeObject>()), kTypeConversion},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOutcome([&] { return LastIndex(c.count); }, c.last);
  }
}

}  // namespace
}  // namespace host
