// Numbers given as text, converted as Windows converts them: by the
// system's variant conversion under the user's default locale, then
// rounded or compared as the plug-in's rules say. The program runs twice,
// under a locale with a decimal point and under one with a decimal comma
// (LC_ALL=de_DE.UTF-8, which wine takes for the user's locale); each row
// says which locale it belongs to.
#include "host/system_conversion.h"

#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/convert.h"
#include "host/decimal.h"
#include "platform/error.h"
#include "platform/windows/windows_api.h"

namespace {

using host::Variant;

// The decimal separator of the user's default locale, as the system has it.
char UserDecimal() {
  wchar_t text[4] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4);
  return static_cast<char>(text[0]);
}

constexpr std::int64_t kVersionThreshold = 8500;  // 0.85 in units of 0.0001

// What a conversion gives: a number, or the kind of the error it raises.
struct Outcome {
  std::optional<std::int64_t> value;
  const char* error = "";
};
Outcome Is(std::int64_t v) { return {v, ""}; }
const Outcome kNoNumber = {std::nullopt, "EVariantError"};
const Outcome kBeyond = {std::nullopt, "EInvalidOp"};

template <class F>
Outcome Convert(F convert) {
  try {
    return Is(convert());
  } catch (const platform::Error& e) {
    return {std::nullopt, e.kind() == "EVariantError" ? "EVariantError"
                          : e.kind() == "EInvalidOp"  ? "EInvalidOp"
                                                      : "other"};
  }
}

std::string Shown(const Outcome& o) {
  return o.value ? std::to_string(*o.value) : std::string(o.error);
}

struct Row {
  char decimal;  // the locale's decimal separator that the row is for
  const char* text;
  Outcome index;    // to int
  Outcome last;     // the last index of a count
  Outcome version;  // 1 when the version passes, 0 when it is below 0.85
};

const Outcome kPasses = Is(1);
const Outcome kBelow = Is(0);

std::vector<Row> Rows() {
  return {
      // Under a decimal point; "," groups thousands.
      {'.', "3", Is(3), Is(2), kPasses},
      {'.', " 3 ", Is(3), Is(2), kPasses},
      {'.', "+3", Is(3), Is(2), kPasses},
      {'.', "-3", Is(-3), Is(-4), kBelow},
      {'.', "1,000", Is(1000), Is(999), kPasses},
      {'.', "1,000.5", Is(1000), Is(1000), kPasses},
      {'.', "2.5", Is(2), Is(2), kPasses},
      {'.', "3.5", Is(4), Is(2), kPasses},
      {'.', "1e3", Is(1000), Is(999), kPasses},
      {'.', "2.5E-1", Is(0), Is(-1), kBelow},
      {'.', "0.85", Is(1), Is(0), kPasses},
      {'.', "0.8499", Is(1), Is(0), kBelow},
      {'.', "0,85", Is(85), Is(84), kPasses},
      {'.', "3000000000", kBeyond, kBeyond, kPasses},
      {'.', "abc", kNoNumber, kNoNumber, kNoNumber},
      {'.', "", kNoNumber, kNoNumber, kNoNumber},
      {'.', "3 4", kNoNumber, kNoNumber, kNoNumber},
      // Under a decimal comma; "." groups thousands.
      {',', "3", Is(3), Is(2), kPasses},
      {',', " 3 ", Is(3), Is(2), kPasses},
      {',', "2,5", Is(2), Is(2), kPasses},
      {',', "0,85", Is(1), Is(0), kPasses},
      {',', "0,8499", Is(1), Is(0), kBelow},
      {',', "1.000", Is(1000), Is(999), kPasses},
      {',', "1e3", Is(1000), Is(999), kPasses},
      {',', "abc", kNoNumber, kNoNumber, kNoNumber},
  };
}

TEST(SystemConversionTest, TextIsReadAsTheUsersLocaleReadsIt) {
  const char decimal = UserDecimal();
  // The run under the German locale has a decimal comma, so that it cannot
  // pass as a second run under a point.
  const char* locale = std::getenv("LC_ALL");
  const bool german = locale && std::string(locale).rfind("de_", 0) == 0;
  ASSERT_EQ(decimal, german ? ',' : '.');
  int rows = 0;
  for (const Row& row : Rows()) {
    if (row.decimal != decimal) continue;
    ++rows;
    const Variant text(row.text);
    SCOPED_TRACE(std::string("text \"") + row.text + "\" under \"" + decimal + "\"");
    EXPECT_EQ(Shown(Convert([&] { return host::ToInt(text); })), Shown(row.index));
    EXPECT_EQ(Shown(Convert([&] { return host::LastIndex(text); })), Shown(row.last));
    EXPECT_EQ(Shown(Convert([&] { return host::CompareWithFixed(text, kVersionThreshold) >= 0; })),
              Shown(row.version));
  }
  EXPECT_GT(rows, 0);
}

}  // namespace

// A decimal against an integer by the system's own comparison: exact in
// every one of its 96 bits and 28 places, where a double would make
// 2.0000000000000000000000000001 a 2. (To int and the version threshold
// round in host/decimal.h: the system's conversions of a decimal to an
// integer or to currency go by way of a double under wine.)
TEST(SystemConversionTest, DecimalsCompareWithAnIntegerExactly) {
  struct DecimalRow {
    const char* text;
    std::int32_t integer;
    int order;  // -1, 0, 1
  };
  const DecimalRow rows[] = {
      {"2", 2, 0},
      {"2.000", 2, 0},
      {"2.0000000000000000000000000001", 2, 1},
      {"1.9999999999999999999999999999", 2, -1},
      {"-2.5", -2, -1},
      {"-2.5", -3, 1},
      {"0.0000000000000000000000000000", 0, 0},
      {"-0", 0, 0},
      {"79228162514264337593543950335", 2147483647, 1},
      {"-79228162514264337593543950335", -2147483647 - 1, -1},
      {"-2147483648.0000000000000000001", -2147483647 - 1, -1},
      {"7.9228162514264337593543950335", 8, -1},
  };
  for (const DecimalRow& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " against " + std::to_string(row.integer));
    host::DecimalParts parts;
    ASSERT_TRUE(host::DecimalFromText(row.text, parts));
    const std::strong_ordering order = host::SystemCompareDecimal(parts, row.integer);
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, row.order);
    const std::strong_ordering compared =
        host::CompareWithInt(Variant::Decimal(parts), row.integer);
    EXPECT_EQ(compared < 0 ? -1 : compared > 0 ? 1 : 0, row.order);
  }
}
