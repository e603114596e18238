// host::Variant <-> VARIANT: types, payloads, text encoding, references and
// the types that a Variant cannot hold.
#include "host/com/variant_com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/com/com_dispatch.h"
#include "host/com/unique_variant.h"
#include "platform/error.h"
#include "tests/host/variant_printer.h"
#include "tests/windows/apartment_server.h"
#include "tests/windows/recorder.h"

namespace windows_test {
namespace {

using host::Variant;
using host::VarType;
using host::com::ClientBridge;
using host::com::FromVariant;
using host::com::ToVariant;
using host::com::UniqueVariant;

// These tests send values through ToVariant into a VARIANT and read them back with FromVariant,
// checking the type code and the payload after the crossing. BSTRs, arrays and references are also
// built by hand with the COM calls, so that the reading side is tested on input that ToVariant did
// not make. FromHostVariant is the second way in: it keeps values that FromVariant refuses. The
// object tests need a COM apartment and take it from a fixture.
struct TypedCase {
  Variant value;
  VARTYPE vt;
};

TEST(VariantComTest, EveryTypeKeepsItsVartypeAndPayloadBothWays) {
  const TypedCase cases[] = {
      {Variant(), VT_EMPTY},
      {Variant::Null(), VT_NULL},
      {Variant::I1(-5), VT_I1},
      {Variant::I2(-300), VT_I2},
      {Variant(std::int32_t{2147483647}), VT_I4},
      {Variant::Int(-7), VT_INT},
      {Variant::I8(std::int64_t{1} << 62), VT_I8},
      {Variant::UI1(200), VT_UI1},
      {Variant::UI2(60000), VT_UI2},
      {Variant::UI4(3000000000u), VT_UI4},
      {Variant::UInt(7u), VT_UINT},
      {Variant::UI8(~std::uint64_t{0}), VT_UI8},
      {Variant::R4(-1.5f), VT_R4},
      {Variant(0.1), VT_R8},
      {Variant::Currency(8500), VT_CY},
      {Variant::Date(2.25), VT_DATE},
      {Variant(true), VT_BOOL},
      {Variant(false), VT_BOOL},
      {Variant::ErrorCode(-2147352572), VT_ERROR},
      {Variant("dflt.cmp"), VT_BSTR},
  };
  // Several payloads fit only one width and sign, so a mix-up shows in the value too: 60000 read
  // as a signed 16-bit number would be -5536, and 200 as a signed byte -56.
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(host::Describe(c.value));
    UniqueVariant com;
    ToVariant(c.value, ClientBridge(), *com.get());
    EXPECT_EQ(com->vt, c.vt);
    EXPECT_EQ(FromVariant(*com.get(), ClientBridge()), c.value);
  }
}

TEST(VariantComTest, PayloadsSitWhereComReadsThem) {
  UniqueVariant com;
  // A CY counts ten-thousandths, so the raw 8500 is 0.85 and must reach int64 unscaled.
  ToVariant(Variant::Currency(8500), ClientBridge(), *com.get());
  EXPECT_EQ(com->cyVal.int64, 8500);
  com.reset();
  ToVariant(Variant(true), ClientBridge(), *com.get());
  // VARIANT_TRUE is -1, all 16 bits set, so a C++ true stored as 1 would fail here.
  EXPECT_EQ(com->boolVal, VARIANT_TRUE);
  com.reset();
  ToVariant(Variant::R4(0.1f), ClientBridge(), *com.get());
  EXPECT_EQ(com->fltVal, 0.1f);
}

TEST(VariantComTest, TextIsUtf16InTheBstrAndUtf8InTheVariant) {
  // "Ä€😀": one BMP letter, one BMP symbol, one surrogate pair.
  const std::string utf8 = "\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80";
  UniqueVariant com;
  ToVariant(Variant(utf8), ClientBridge(), *com.get());
  ASSERT_EQ(com->vt, VT_BSTR);
  // The nine UTF-8 bytes become four UTF-16 units: 00C4, 20AC and the pair D83D DE00. SysStringLen
  // counts units, not characters.
  EXPECT_EQ(std::wstring(com->bstrVal, SysStringLen(com->bstrVal)), L"\u00C4\u20AC\U0001F600");
  EXPECT_EQ(FromVariant(*com.get(), ClientBridge()).text(), utf8);
}

// A BSTR read and made again is the very BSTR: null stays null, empty
// stays empty, an odd byte length keeps its last byte.
TEST(VariantComTest, EveryBstrComesBackExactly) {
  const struct {
    const char* name;
    BSTR bstr;
  } cases[] = {
      {"null", nullptr},
      {"empty", SysAllocStringLen(L"", 0)},
      {"odd byte length", SysAllocStringByteLen("abc", 3)},
      {"one byte", SysAllocStringByteLen("\xFF", 1)},
      {"a lone surrogate", SysAllocStringLen(L"a\xD800", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueVariant from_host;
    from_host->vt = VT_BSTR;
    // The pointer is shared, not copied; the comparisons below read c.bstr while from_host is
    // still in scope.
    from_host->bstrVal = c.bstr;
    UniqueVariant again;
    ToVariant(FromVariant(*from_host.get(), ClientBridge()), ClientBridge(), *again.get());
    ASSERT_EQ(again->vt, VT_BSTR);
    // SysStringLen gives 0 for a null BSTR as well as for an empty one, so only the pointers tell
    // the two apart.
    ASSERT_EQ(again->bstrVal == nullptr, c.bstr == nullptr);
    if (!c.bstr) continue;
    // The length is taken in bytes because SysStringLen rounds down: for the 3-byte case it gives
    // 1 unit, and a lost last byte would go unnoticed.
    const UINT bytes = SysStringByteLen(c.bstr);
    ASSERT_EQ(SysStringByteLen(again->bstrVal), bytes);
    EXPECT_EQ(std::memcmp(again->bstrVal, c.bstr, bytes), 0);
  }
}

TEST(VariantComTest, ReferencesAreReadThroughToTheirValues) {
  LONG number = 42;
  VARIANT by_ref;
  VariantInit(&by_ref);
  by_ref.vt = VT_BYREF | VT_I4;
  // The VARIANT only points at the local number and owns nothing, so it needs no VariantClear.
  by_ref.plVal = &number;
  EXPECT_EQ(FromVariant(by_ref, ClientBridge()), Variant(42));

  UniqueVariant inner;
  ToVariant(Variant::Currency(-1), ClientBridge(), *inner.get());
  VARIANT any;
  VariantInit(&any);
  any.vt = VT_BYREF | VT_VARIANT;
  // Two steps lead to the value here: the reference to inner, then the currency inside it. The
  // result must have inner's type, not VT_VARIANT.
  any.pvarVal = inner.get();
  EXPECT_EQ(FromVariant(any, ClientBridge()), Variant::Currency(-1));
}

TEST(VariantComTest, TypesWithoutAVariantKindAreRefused) {
  VARIANT pointer;
  VariantInit(&pointer);
  pointer.vt = VT_PTR;
  // Each bound is an element count followed by a lower bound, so this is a 2 by 2 array with both
  // indexes starting at 0.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  UniqueVariant square;
  square->parray = SafeArrayCreate(VT_I4, 2, bounds);
  square->vt = VT_ARRAY | VT_I4;
  // Two elements with indexes 1 and 2: one dimension, refused only for its lower bound.
  SAFEARRAYBOUND from_one = {2, 1};
  UniqueVariant counted_from_one;
  counted_from_one->parray = SafeArrayCreate(VT_I4, 1, &from_one);
  counted_from_one->vt = VT_ARRAY | VT_I4;
  for (const VARIANT* value : {&pointer, square.get(), counted_from_one.get()}) {
    SCOPED_TRACE(value->vt);
    try {
      FromVariant(*value, ClientBridge());
      // Reached only when FromVariant returns. FAIL leaves the test at once, so later values are
      // not tried.
      FAIL() << "no error";
    } catch (const platform::EVariantError& e) {
      EXPECT_STREQ(e.what(), "Invalid variant type conversion");
    }
  }
}

// Decimals, arrays and text with a lone surrogate have a Variant form, and
// come back as the same VARIANT.
TEST(VariantComTest, DecimalsArraysAndLoneSurrogatesCrossAndComeBack) {
  const Variant values[] = {
      Variant::Decimal({28, true, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu}),
      Variant::Decimal({2, false, 0, 1234}),
      Variant::Array(VarType::I4, {Variant(1), Variant(-2), Variant(3)}),
      Variant::Array(VarType::Text, {Variant("a"), Variant("b\xED\xA0\x80")}),
      Variant::Array(VarType::Variant, {Variant(7), Variant::Decimal({1, false, 0, 5}), Variant()}),
      Variant::Array(VarType::R8, {}),
      Variant("x\xED\xB0\x80y"),
  };
  for (const Variant& value : values) {
    SCOPED_TRACE(host::Describe(value));
    UniqueVariant com;
    ToVariant(value, ClientBridge(), *com.get());
    // The cast works without a table because the numbers of VarType are expected to equal the
    // VARTYPE codes, arrays included.
    EXPECT_EQ(com->vt, static_cast<VARTYPE>(value.type()));
    EXPECT_EQ(FromVariant(*com.get(), ClientBridge()), value);
  }
  UniqueVariant lone;
  // ED A0 80 is the three-byte UTF-8 pattern for D800, which strict UTF-8 forbids; it must become
  // one unit, not a replacement character.
  ToVariant(Variant("\xED\xA0\x80"), ClientBridge(), *lone.get());
  ASSERT_EQ(SysStringLen(lone->bstrVal), 1u);
  EXPECT_EQ(lone->bstrVal[0], 0xD800);
}

// What the host gives is held as its own VARIANT and goes back as a copy of
// it, byte for byte, whatever its type; a type without a Variant form keeps
// its type code.
TEST(VariantComTest, AHostsValueGoesBackAsItCame) {
  // Two by one elements make two doubles, which is the size that the memcmp below relies on.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {1, 0}};
  UniqueVariant square;
  square->parray = SafeArrayCreate(VT_R8, 2, bounds);
  square->vt = VT_ARRAY | VT_R8;
  LONG at[2] = {1, 0};
  double seven = 7.0;
  SafeArrayPutElement(square->parray, at, &seven);
  UniqueVariant decimal;
  // A DECIMAL covers the whole VARIANT and its reserved first word lies over vt, so the fields are
  // set singly and vt last. 123456 with scale 3 is 123.456.
  decimal->decVal.scale = 3;
  decimal->decVal.Lo64 = 123456;
  decimal->vt = VT_DECIMAL;
  UniqueVariant text;
  // The 0 ends the string for SysAllocString, leaving two units; DC01 is a low surrogate with no
  // high one before it.
  const wchar_t units[] = {L'a', 0xDC01, 0};
  text->bstrVal = SysAllocString(units);
  text->vt = VT_BSTR;
  for (const VARIANT* value : {square.get(), decimal.get(), text.get()}) {
    SCOPED_TRACE(value->vt);
    // FromVariant refuses arrays of two dimensions, so square can pass only by being held as the
    // host's own VARIANT.
    const Variant held = host::com::FromHostVariant(*value, ClientBridge());
    EXPECT_EQ(static_cast<VARTYPE>(held.type()), value->vt);
    UniqueVariant back;
    ToVariant(held, ClientBridge(), *back.get());
    ASSERT_EQ(back->vt, value->vt);
    // VarCmp knows no arrays; their data is compared instead.
    if (value->vt & VT_ARRAY) {
      ASSERT_EQ(SafeArrayGetDim(back->parray), 2u);
      void* mine = nullptr;
      void* theirs = nullptr;
      // Access locks the array and yields its data; each lock is undone below, since a locked
      // array cannot be destroyed.
      SafeArrayAccessData(value->parray, &theirs);
      SafeArrayAccessData(back->parray, &mine);
      EXPECT_EQ(std::memcmp(mine, theirs, 2 * sizeof(double)), 0);
      SafeArrayUnaccessData(back->parray);
      SafeArrayUnaccessData(value->parray);
    } else {
      // Equality is VARCMP_EQ, which is 1; a result of 0 equals S_OK but means less than, so a
      // success test would not do.
      EXPECT_EQ(VarCmp(back.get(), const_cast<VARIANT*>(value), LOCALE_USER_DEFAULT, 0),
                static_cast<HRESULT>(VARCMP_EQ));
    }
  }
  const Variant back_text = host::com::FromHostVariant(*text.get(), ClientBridge());
  UniqueVariant again;
  ToVariant(back_text, ClientBridge(), *again.get());
  // VarCmp compares text by locale rules, so the units themselves are checked here, lone surrogate
  // included.
  EXPECT_EQ(std::wstring(again->bstrVal, SysStringLen(again->bstrVal)), std::wstring(units, 2));
}

// Each test runs in its own single-threaded apartment. The locals of a test body are destroyed
// before TearDown, so the COM references they hold are released while COM is still initialised.
class VariantObjectTest : public testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(VariantObjectTest, ObjectsCrossAsTheirOwnIDispatch) {
  auto dispatch = Direct(std::make_shared<Recorder>());
  const auto object = std::make_shared<host::com::ComDispatch>(dispatch);
  {
    UniqueVariant com;
    ToVariant(Variant(host::ObjectRef(object)), ClientBridge(), *com.get());
    ASSERT_EQ(com->vt, VT_DISPATCH);
    // The very pointer must cross, not a new wrapper around it.
    EXPECT_EQ(com->pdispVal, dispatch.get());
    const Variant back = FromVariant(*com.get(), ClientBridge());
    ASSERT_EQ(back.type(), VarType::Object);
    auto* wrapped = dynamic_cast<host::com::ComDispatch*>(back.object().get());
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->dispatch(), dispatch.get());
  }
  {
    // An IUnknown that offers IDispatch stays an IUnknown, and holds the
    // object that member calls go to.
    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    // The pointer is borrowed without AddRef, and unknown is never cleared, so the count stays
    // with dispatch.
    unknown.punkVal = dispatch.get();
    const Variant read = FromVariant(unknown, ClientBridge());
    EXPECT_EQ(read.type(), VarType::Unknown);
    ASSERT_NE(read.object(), nullptr);
    const Variant held = host::com::FromHostVariant(unknown, ClientBridge());
    UniqueVariant back;
    ToVariant(held, ClientBridge(), *back.get());
    EXPECT_EQ(back->vt, VT_UNKNOWN);
    EXPECT_EQ(back->punkVal, unknown.punkVal);
  }
  {
    // Only objects that COM can carry can be sent to a host.
    const Variant foreign(host::ObjectRef(std::make_shared<Recorder>()));
    VARIANT out;
    // The same Recorder class crossed above, but inside a ComDispatch; given bare, it has no
    // IDispatch to send, and the conversion throws instead of writing an empty value.
    EXPECT_THROW(ToVariant(foreign, ClientBridge(), out), platform::EOleError);
  }
}

}  // namespace
}  // namespace windows_test
