/*
 * Pins what callers can rely on in Variant: the numeric codes and names of its types, the groups
 * those types belong to, equality, and the one-line text from Describe. Names are checked in both
 * directions, and equality over every pairing of the sample values. Currency values are counts of
 * ten-thousandths throughout, which both Describe and CurrencyText have to turn into decimal
 * places.
 */
#include "host/variant.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/fake_object.h"
#include "host/dispatch.h"

namespace host {
namespace {

TEST(VariantTypeNames, NameEveryTypeByItsAutomationCode) {
  const struct {
    VarType type;
    std::uint16_t code;
    const char* name;
  } cases[] = {
      {VarType::Empty, 0, "EMPTY"},     {VarType::Null, 1, "NULL"},    {VarType::I2, 2, "I2"},
      {VarType::I4, 3, "I4"},           {VarType::R4, 4, "R4"},        {VarType::R8, 5, "R8"},
      {VarType::Currency, 6, "CY"},     {VarType::Date, 7, "DATE"},    {VarType::Text, 8, "BSTR"},
      {VarType::Object, 9, "DISPATCH"}, {VarType::Error, 10, "ERROR"}, {VarType::Bool, 11, "BOOL"},
      {VarType::I1, 16, "I1"},          {VarType::UI1, 17, "UI1"},     {VarType::UI2, 18, "UI2"},
      {VarType::UI4, 19, "UI4"},        {VarType::I8, 20, "I8"},       {VarType::UI8, 21, "UI8"},
      {VarType::Int, 22, "INT"},        {VarType::UInt, 23, "UINT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<std::uint16_t>(c.type), c.code);
    EXPECT_STREQ(TypeName(c.type), c.name);
    VarType back = VarType::Empty;
    // Stops the test on a refused name, since the type read back would then say nothing.
    ASSERT_TRUE(FromTypeName(c.name, back));
    EXPECT_EQ(back, c.type);
  }
}

TEST(VariantTypeNames, RefuseUnknownNames) {
  // Starts from a type other than Empty, so that a refused name can be seen to leave the output
  // untouched. The names show that matching is exact: case, a "VT_" prefix and a trailing blank
  // each count.
  VarType type = VarType::I4;
  for (const char* name : {"", "i4", "R16", "VT_I4", "BSTR "}) {
    EXPECT_FALSE(FromTypeName(name, type)) << name;
    EXPECT_EQ(type, VarType::I4);
  }
}

// The groups overlap without following from each other. Currency is a number with a signed payload
// but neither integer nor floating; Date is floating but no number; Error and Bool have signed
// payloads without being numbers.
TEST(VariantTypeGroups, PlaceEveryTypeInItsGroups) {
  // S signed integer, U unsigned integer, F floating, N number, P signed payload.
  const struct {
    VarType type;
    const char* groups;
  } cases[] = {
      {VarType::Empty, ""},      {VarType::Null, ""},    {VarType::I1, "SNP"},
      {VarType::I2, "SNP"},      {VarType::I4, "SNP"},   {VarType::I8, "SNP"},
      {VarType::Int, "SNP"},     {VarType::UI1, "UN"},   {VarType::UI2, "UN"},
      {VarType::UI4, "UN"},      {VarType::UI8, "UN"},   {VarType::UInt, "UN"},
      {VarType::R4, "FN"},       {VarType::R8, "FN"},    {VarType::Date, "F"},
      {VarType::Currency, "NP"}, {VarType::Error, "P"},  {VarType::Bool, "P"},
      {VarType::Text, ""},       {VarType::Object, ""},  {VarType::Unknown, ""},
      {VarType::Decimal, ""},    {VarType::Variant, ""}, {VarType::Record, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TypeName(c.type));
    // An empty string finds no letter, so such a type must be refused by all five predicates.
    const std::string groups = c.groups;
    EXPECT_EQ(IsSignedInteger(c.type), groups.find('S') != std::string::npos);
    EXPECT_EQ(IsUnsignedInteger(c.type), groups.find('U') != std::string::npos);
    EXPECT_EQ(IsFloating(c.type), groups.find('F') != std::string::npos);
    EXPECT_EQ(IsNumberType(c.type), groups.find('N') != std::string::npos);
    EXPECT_EQ(IsSignedPayload(c.type), groups.find('P') != std::string::npos);
  }
}

// No conversion takes place in a comparison: 1 as I4 differs from 1 as I2 or Int, and 1.5 as R8
// differs from the same value as R4 or Date. Objects compare by identity, so two separately made
// fakes are unequal.
TEST(VariantEquality, NeedsTheSameTypeAndTheSamePayload) {
  const ObjectRef one = std::make_shared<harness::FakeObject>();
  const ObjectRef other = std::make_shared<harness::FakeObject>();
  // Each group holds values equal to each other; every two groups differ.
  const std::vector<std::vector<Variant>> groups = {
      {Variant(), Variant()},
      {Variant::Null(), Variant::Null()},
      {Variant(1), Variant(1)},
      {Variant(2)},
      {Variant::I2(1)},
      {Variant::Int(1)},
      {Variant::UI4(1), Variant::UI4(1)},
      {Variant::UI8(1)},
      {Variant(true), Variant(true)},
      {Variant(false)},
      {Variant(1.5), Variant(1.5)},
      {Variant::R4(1.5f)},
      {Variant::Date(1.5)},
      {Variant::Currency(15000), Variant::Currency(15000)},
      {Variant::ErrorCode(1)},
      {Variant("1.5"), Variant(std::string("1.5"))},
      {Variant("")},
      {Variant(one), Variant(one)},
      {Variant(other)},
  };
  // Runs over both orders of each pair and over each value with itself, so a comparison that
  // worked only one way round would show.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t h = 0; h < groups.size(); ++h) {
      for (const Variant& a : groups[g]) {
        for (const Variant& b : groups[h]) {
          EXPECT_EQ(a == b, g == h) << Describe(a) << " vs " << Describe(b);
        }
      }
    }
  }
}

// An R4 is shown with the digits of its value widened to double, hence 0.10000000149011612 for
// 0.1f, where the R8 0.1 stays short. Currency drops trailing zeros: 8500 is 0.85 and 30000 is 3.
// The smallest 64-bit value is included because it has no positive counterpart, so its sign cannot
// simply be stripped by negating it.
TEST(VariantDescribe, GivesTypeAndValueOnOneLine) {
  const struct {
    Variant value;
    const char* text;
  } cases[] = {
      {Variant(), "EMPTY"},
      {Variant::Null(), "NULL"},
      {Variant(42), "I4 42"},
      {Variant::I8(-9000000000), "I8 -9000000000"},
      {Variant::UI8(18446744073709551615ull), "UI8 18446744073709551615"},
      {Variant(2.5), "R8 2.5"},
      {Variant(0.1), "R8 0.1"},
      {Variant::R4(0.1f), "R4 0.10000000149011612"},
      {Variant::Date(45000.5), "DATE 45000.5"},
      {Variant::Currency(8500), "CY 0.85"},
      {Variant::Currency(-25001), "CY -2.5001"},
      {Variant::Currency(30000), "CY 3"},
      {Variant::Currency(std::numeric_limits<std::int64_t>::min()), "CY -922337203685477.5808"},
      {Variant(true), "BOOL true"},
      {Variant(false), "BOOL false"},
      {Variant::ErrorCode(static_cast<std::int32_t>(0x80020004)), "ERROR 0x80020004"},
      {Variant("x"), "BSTR \"x\""},
      {Variant("a \"b\" \\ c\r\n\t\x01"), "BSTR \"a \\\"b\\\" \\\\ c\\r\\n\\t\\x01\""},
      {Variant(ObjectRef()), "DISPATCH nothing"},
      {Variant(std::make_shared<harness::FakeObject>()), "DISPATCH object"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.value), c.text);
}

// Automation's text of a currency value stands under the user's separator.
TEST(CurrencyText, PutsTheSeparatorGivenBeforeThePlacesThatAreNotZero) {
  EXPECT_EQ(CurrencyText(15000, ','), "1,5");
  // The whole part of -5 ten-thousandths is zero and carries no sign, so the minus has to come
  // from the value itself; the zeros before the 5 must be kept.
  EXPECT_EQ(CurrencyText(-5, ','), "-0,0005");
  // With no places left, the separator goes too.
  EXPECT_EQ(CurrencyText(-20000, ','), "-2");
}

}  // namespace
}  // namespace host
