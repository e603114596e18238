/*
 * Converts between JSON and the host's variants in both directions. ParseTypedValue takes plain
 * JSON values by their natural type and sends objects to ParseTyped, which checks which fields
 * suit the named type and passes the value on to ParseArray, ParseBstr or ParseTypedAs.
 * LayOutTypedValue goes the other way, using the natural form where it settles the type and {"vt":
 * ...} elsewhere. The two sides must change together, or written values no longer read back with
 * the same type; object references are the exception, as they are written but refused on reading.
 * Bad input ends in JsonAt's Fail, which the code relies on not to return.
 */
#include "standin/files/typed_value_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "host/utf16_text.h"
#include "standin/files/shown_text.h"
#include "standin/model/labelled_object.h"

namespace standin {
namespace {

using host::Variant;
using host::VarType;
using nlohmann::json;

// A currency is held as a whole number of ten-thousandths, so 12.34 is 123400 units.
constexpr std::int64_t kUnitsPerOne = 10000;

std::int64_t SignedIn(const JsonAt& at, std::int64_t min, std::int64_t max) {
  const std::int64_t value = at.Int64();
  if (value < min || value > max)
    at.Fail("integer " + std::to_string(value) + " beyond the range of the type");
  return value;
}

// Tries the unsigned form first, because a UI8 above the signed 64-bit maximum would not fit
// through Int64. The JSON parser stores integers without a minus sign as unsigned, so the integers
// left for the second test are the negative ones.
std::uint64_t UnsignedIn(const JsonAt& at, std::uint64_t max) {
  if (at.json().is_number_unsigned()) {
    const std::uint64_t value = at.json().get<std::uint64_t>();
    if (value > max) at.Fail("integer " + std::to_string(value) + " beyond the range of the type");
    return value;
  }
  if (at.json().is_number_integer()) at.Fail("expected an integer of 0 or more");
  at.Int64();  // fails with the type found
  return 0;
}

// Accepts a whole number, a fraction or a decimal text. Fractions go through their decimal text
// rather than a multiplication by 10000, so no binary rounding gets into the units: 1.0001 becomes
// "1.0001" and then 10001 units.
std::int64_t CurrencyUnits(const JsonAt& at) {
  std::int64_t units = 0;
  const json& value = at.json();
  if (value.is_number_integer()) {
    const std::int64_t whole = at.Int64();
    // Tested by division, before the product could overflow: 922337203685477 is the largest whole
    // amount that passes.
    if (whole > std::numeric_limits<std::int64_t>::max() / kUnitsPerOne ||
        whole < std::numeric_limits<std::int64_t>::min() / kUnitsPerOne)
      at.Fail("currency value beyond 64 bits of units");
    return whole * kUnitsPerOne;
  }
  if (value.is_number_float()) {
    // The shortest decimal that reads back as this double is the number
    // as the file wrote it.
    char buffer[400];
    // Fixed notation keeps an exponent out of the text, which ParseCurrencyText would refuse. The
    // longest doubles need about 330 characters, so the buffer holds them; an infinity or NaN
    // comes out as letters and is refused by the parser.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>(),
                                            std::chars_format::fixed);
    if (error != std::errc() || !ParseCurrencyText(std::string_view(buffer, end - buffer), units))
      at.Fail("currency value beyond 64 bits of units or with more than four decimals");
    return units;
  }
  if (value.is_string()) {
    if (!ParseCurrencyText(value.get_ref<const std::string&>(), units))
      at.Fail("expected a decimal number with at most four decimals");
    return units;
  }
  at.Fail("expected a number or a decimal text");
}

// Reads `v` as a plain value of the given type; `vt` is the field that named the type and is used
// only to report a type that cannot be read this way.
Variant ParseTypedAs(VarType type, const JsonAt& v, const JsonAt& vt);

// Only peeks: an object with a missing or odd "vt" gives false, and ParseTypedValue then reports
// what is wrong with it.
bool IsTypedArray(const json& value) {
  if (!value.is_object()) return false;
  const auto vt = value.find("vt");
  return vt != value.end() && vt->is_string() && *vt == host::TypeName(VarType::Array);
}

// A decimal text: an optional "-", digits, optionally "." and up to 28
// further digits; its scale is the number of digits after the point.
Variant ParseDecimal(const JsonAt& v) {
  // The digits before and after the point build one integer, and the scale records where the point
  // stood. "-12.3400" gives the mantissa 123400, scale 4 and the negative flag, so trailing zeros
  // survive.
  const std::string text = v.Text();
  host::DecimalParts parts;
  unsigned __int128 mantissa = 0;
  constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 96;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') parts.negative = true, ++i;
  bool point = false;
  int digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') v.Fail("expected a decimal text such as \"-12.3400\"");
    mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit is early enough: a mantissa below 2^96 times ten, plus nine, stays
    // far below 128 bits.
    if (mantissa >= kLimit) v.Fail("decimal beyond 96 bits");
    ++digits;
    if (point && ++parts.scale > 28) v.Fail("decimal with more than 28 decimals");
  }
  // Catches an empty text, "-" and ".", which pass the loop without a digit; "5." and ".5" are
  // accepted.
  if (digits == 0) v.Fail("expected a decimal text such as \"-12.3400\"");
  // The 96 bits are split into the upper 32 and the lower 64.
  parts.hi = static_cast<std::uint32_t>(mantissa >> 64);
  parts.lo = static_cast<std::uint64_t>(mantissa);
  return Variant::Decimal(parts);
}

// An array of one dimension, counted from 0: {"vt": "ARRAY", "of": "I2",
// "value": [1, 2]}; each element is a value of that type (of "VARIANT":
// any value but an array), written in its natural form or as a typed value.
Variant ParseArray(const JsonAt& at, const JsonAt& vt) {
  const std::optional<JsonAt> of_at = at.Optional("of");
  if (!of_at) at.Fail("missing field 'of', the elements' type");
  VarType of;
  if (!host::FromTypeName(of_at->Text(), of) || of == VarType::Empty || of == VarType::Null ||
      of == VarType::Object || of == VarType::Array || of == VarType::Record) {
    of_at->Fail("no array has elements of type '" + QuotedStart(of_at->Text()) + "'");
  }
  const JsonAt list = at.Field("value");
  std::vector<Variant> elements;
  for (std::size_t i = 0; i < list.ArraySize(); ++i) {
    const JsonAt item = list.Item(i);
    // Refused before it is read, so that arrays nested ever deeper are
    // never followed down.
    if (IsTypedArray(item.json())) item.Fail("an array inside an array");
    // A plain item takes the array's element type, so 1 in an I2 array becomes an I2, where
    // ParseTypedValue alone would make it an I4. An object names its own type, and the check below
    // then holds it to the array's.
    Variant element = of == VarType::Variant || item.json().is_object()
                          ? ParseTypedValue(item)
                          : ParseTypedAs(of, item, vt);
    if (of != VarType::Variant && element.type() != of)
      item.Fail("an element of type " + std::string(host::TypeName(element.type())) +
                " in an array of " + host::TypeName(of));
    elements.push_back(std::move(element));
  }
  return Variant::Array(of, std::move(elements));
}

// A BSTR that plain text cannot give: by its UTF-16 units, for text that
// UTF-8 cannot hold (a lone surrogate), {"vt": "BSTR", "utf16": [55296, 65]};
// a null BSTR, {"vt": "BSTR", "null": true}; a byte length that is odd, its
// last byte after the text, {"vt": "BSTR", "value": "ab", "odd_byte": 67}.
Variant ParseBstr(const JsonAt& at) {
  const std::optional<JsonAt> units = at.Optional("utf16");
  const std::optional<JsonAt> value = at.Optional("value");
  const std::optional<JsonAt> null = at.Optional("null");
  const std::optional<JsonAt> odd = at.Optional("odd_byte");
  host::BstrContent content;
  // Handled first and on its own, since a null BSTR differs from an empty one: "value": "" or
  // "utf16": [] gives a BSTR that is empty but not null.
  if (null) {
    if (!null->Bool()) null->Fail("'null' is true or left out");
    if (units || value || odd) null->Fail("a null BSTR has no text");
    content.null = true;
    return Variant(host::TextOfBstr(content));
  }
  if (units && value) units->Fail("a BSTR takes either 'value' or 'utf16'");
  if (!units && !value) at.Fail("missing field 'value'");
  if (value) content.units = host::TextToUnits(value->Text());
  // Units are taken singly and surrogates are not paired or checked, which is what lets 55296
  // (0xD800) stand alone. Without "utf16" the loop does not run.
  for (std::size_t i = 0; units && i < units->ArraySize(); ++i) {
    const std::int64_t unit = units->Item(i).Int64();
    if (unit < 0 || unit > 0xFFFF) units->Item(i).Fail("a UTF-16 unit is 0 to 65535");
    content.units += static_cast<char16_t>(unit);
  }
  // The extra byte comes after whole two-byte units, so "ab" with 67 makes a BSTR of five bytes.
  if (odd) {
    const std::int64_t byte = odd->Int64();
    if (byte < 0 || byte > 0xFF) odd->Fail("a byte is 0 to 255");
    content.odd_byte = static_cast<std::uint8_t>(byte);
  }
  // TextOfBstr folds the units, the null mark and the odd byte into the one text a variant
  // carries; LayOutTypedValue unfolds it with BstrOfText.
  return Variant(host::TextOfBstr(content));
}

Variant ParseTyped(const JsonAt& at) {
  // These are the fields of all the types together; the checks below narrow them to the ones the
  // named type takes.
  at.ExpectObject({"vt", "value", "of", "utf16", "null", "odd_byte"});
  const JsonAt vt = at.Field("vt");
  VarType type;
  // VARIANT is a known name but only describes the elements of an array, so no single value may
  // claim it.
  if (!host::FromTypeName(vt.Text(), type) || type == VarType::Variant)
    vt.Fail("unknown type '" + QuotedStart(vt.Text()) + "'");
  // Arrays must branch off before "of" is refused, and BSTRs before "utf16", "null" and "odd_byte"
  // are.
  if (type == VarType::Array) return ParseArray(at, vt);
  if (at.Optional("of")) at.Field("of").Fail("only an array has an element type");
  if (type == VarType::Text) return ParseBstr(at);
  if (const std::optional<JsonAt> units = at.Optional("utf16")) {
    units->Fail("only a BSTR is given by its UTF-16 units");
  }
  for (const char* key : {"null", "odd_byte"}) {
    if (const std::optional<JsonAt> field = at.Optional(key)) {
      field->Fail(std::string("only a BSTR takes '") + key + "'");
    }
  }
  const std::optional<JsonAt> given = at.Optional("value");
  // Comes before the test for a missing value, because for these two types a missing value is the
  // correct form.
  if (type == VarType::Empty || type == VarType::Null) {
    if (given) given->Fail(std::string(host::TypeName(type)) + " takes no value");
    return type == VarType::Null ? Variant::Null() : Variant();
  }
  if (type == VarType::Object) vt.Fail("an object reference cannot stand in a file");
  if (type == VarType::Record)
    vt.Fail("a record needs a type library, which the stand-in has none of");
  if (!given) at.Fail("missing field 'value'");
  return ParseTypedAs(type, *given, vt);
}

Variant ParseTypedAs(VarType type, const JsonAt& v, const JsonAt& vt) {
  using L8 = std::numeric_limits<std::int8_t>;
  using L16 = std::numeric_limits<std::int16_t>;
  using L32 = std::numeric_limits<std::int32_t>;
  using L64 = std::numeric_limits<std::int64_t>;
  switch (type) {
    case VarType::I1:
      return Variant::I1(static_cast<std::int8_t>(SignedIn(v, L8::min(), L8::max())));
    case VarType::I2:
      return Variant::I2(static_cast<std::int16_t>(SignedIn(v, L16::min(), L16::max())));
    case VarType::I4:
      return Variant(static_cast<std::int32_t>(SignedIn(v, L32::min(), L32::max())));
    case VarType::Int:
      return Variant::Int(static_cast<std::int32_t>(SignedIn(v, L32::min(), L32::max())));
    case VarType::I8:
      return Variant::I8(SignedIn(v, L64::min(), L64::max()));
    case VarType::UI1:
      return Variant::UI1(static_cast<std::uint8_t>(UnsignedIn(v, 0xFF)));
    case VarType::UI2:
      return Variant::UI2(static_cast<std::uint16_t>(UnsignedIn(v, 0xFFFF)));
    case VarType::UI4:
      return Variant::UI4(static_cast<std::uint32_t>(UnsignedIn(v, 0xFFFFFFFF)));
    case VarType::UInt:
      return Variant::UInt(static_cast<std::uint32_t>(UnsignedIn(v, 0xFFFFFFFF)));
    case VarType::UI8:
      return Variant::UI8(UnsignedIn(v, std::numeric_limits<std::uint64_t>::max()));
    // Converting a finite double beyond float's range is undefined in C++, so 1e39 is refused
    // first. An infinity or NaN passes, as a float can hold it too.
    case VarType::R4: {
      const double real = v.Double();
      if (std::isfinite(real) && std::fabs(real) > std::numeric_limits<float>::max())
        v.Fail("number beyond the range of R4");
      return Variant::R4(static_cast<float>(real));
    }
    case VarType::R8:
      return Variant(v.Double());
    case VarType::Date:
      return Variant::Date(v.Double());
    case VarType::Currency:
      return Variant::Currency(CurrencyUnits(v));
    // Reached only for plain strings in an array of BSTR; a single typed BSTR goes to ParseBstr.
    case VarType::Text:
      return Variant(v.Text());
    // Numbers are not taken as truth values: 0 and 1 fail here.
    case VarType::Bool:
      if (!v.json().is_boolean()) v.Fail("expected true or false");
      return Variant(v.json().get<bool>());
    case VarType::Error:
      return Variant::ErrorCode(ParseStatusCode(v));
    case VarType::Decimal:
      return ParseDecimal(v);
    case VarType::Unknown:
      return Variant::Unknown(v.Text());
    default:
      vt.Fail("type '" + QuotedStart(vt.Text()) + "' cannot stand in a file");
  }
}

}  // namespace

// Gathers the digits as if there were no point, then pads to four decimals: "-12.34" collects
// -1234, and two zeros make it -123400. A leading "+" is allowed. On failure it returns false and
// leaves `units` as it was.
bool ParseCurrencyText(std::string_view text, std::int64_t& units) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Accumulate the magnitude negatively: the most negative value fits.
  std::int64_t value = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  auto push = [&](int digit) {
    // The first test keeps value * 10 from overflowing, and the second keeps the subtraction in
    // range. At -922337203685477580 a final digit of 8 just fits and 9 is refused.
    if (value < kMin / 10 || value * 10 < kMin + digit) return false;
    value = value * 10 - digit;
    return true;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    ++digits;
    // Digits past the fourth decimal must be zeros and are dropped: "1.50000" gives 15000, while
    // "1.00001" is refused rather than rounded.
    if (point && ++decimals > 4) {
      if (c != '0') return false;
      continue;
    }
    if (!push(c - '0')) return false;
  }
  if (digits == 0) return false;
  for (; decimals < 4; ++decimals)
    if (!push(0)) return false;
  // The lowest 64-bit value has no positive counterpart, so negating it below would overflow.
  if (!negative && value == kMin) return false;
  units = negative ? value : -value;
  return true;
}

// The way a number is written decides its type: 1 is an I4, 1.0 an R8, and 3000000000, too big for
// 32 bits, an I8. Any other type has to be named in an object.
Variant ParseTypedValue(const JsonAt& at) {
  const json& value = at.json();
  if (value.is_object()) return ParseTyped(at);
  if (value.is_boolean()) return Variant(value.get<bool>());
  if (value.is_string()) return Variant(value.get<std::string>());
  if (value.is_number_float()) return Variant(value.get<double>());
  if (value.is_number_integer()) {
    const std::int64_t whole = at.Int64();
    if (whole >= std::numeric_limits<std::int32_t>::min() &&
        whole <= std::numeric_limits<std::int32_t>::max())
      return Variant(static_cast<std::int32_t>(whole));
    return Variant::I8(whole);
  }
  at.Fail(value.is_null() ? "expected a value; write a null as {\"vt\": \"NULL\"}"
                          : "expected a value: a number, text, true/false or {\"vt\": ...}");
}

namespace {

// {"vt": "R4", "value": ...}: the type, and the value that `value` lays out.
template <class Value>
void Typed(JsonLayout& layout, VarType type, Value value) {
  layout.BeginObject();
  layout.Key("vt"), layout.String(host::TypeName(type));
  // The callback has to lay out exactly one value, since its key has just been written.
  layout.Key("value"), value();
  layout.End();
}

std::string StatusCodeText(std::int32_t status) {
  char text[16];
  // The cast shows a negative status by its bits: -2147467259 prints as 0x80004005.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

}  // namespace

// Writes a value so that ParseTypedValue finds the same type again. I4, finite R8, proper text and
// booleans go out bare because their JSON form already implies the type; the rest carry a "vt".
void LayOutTypedValue(JsonLayout& layout, const Variant& value) {
  const VarType type = value.type();
  if (value.IsArray()) {
    layout.BeginObject();
    layout.Key("vt"), layout.String("ARRAY");
    layout.Key("of"), layout.String(host::TypeName(value.element_type()));
    layout.Key("value"), layout.BeginArray();
    // Elements are laid out like single values, so those of an I2 array each carry their own "vt",
    // a form ParseArray also accepts.
    for (const Variant& element : value.elements()) LayOutTypedValue(layout, element);
    layout.End();
    return layout.End();
  }
  switch (type) {
    case VarType::I4:
      return layout.Integer(value.signed_value());
    case VarType::R8:
      // JSON has no number for an infinity or NaN, so such a value names its type instead of
      // relying on its form.
      if (std::isfinite(value.real())) return layout.Double(value.real());
      return Typed(layout, type, [&] { layout.Double(value.real()); });
    case VarType::Text: {
      // Text that is not proper UTF-8 may stand for a null BSTR, an odd byte or lone surrogates,
      // so it is unpacked before a form is chosen.
      if (host::IsProperUtf8(value.text())) return layout.String(value.text());
      const host::BstrContent content = host::BstrOfText(value.text());
      layout.BeginObject();
      layout.Key("vt"), layout.String("BSTR");
      if (content.null) {
        layout.Key("null"), layout.Bool(true);
        return layout.End();
      }
      // Tested again without the odd byte, which alone may have ruled out the plain form; "utf16"
      // is then needed only for units that UTF-8 cannot hold.
      const std::string text = host::UnitsToText(content.units);
      if (host::IsProperUtf8(text)) {
        layout.Key("value"), layout.String(text);
      } else {
        layout.Key("utf16"), layout.BeginArray();
        for (char16_t unit : content.units) layout.Integer(unit);
        layout.End();
      }
      if (content.odd_byte) layout.Key("odd_byte"), layout.Integer(*content.odd_byte);
      return layout.End();
    }
    case VarType::Decimal:
      return Typed(layout, type, [&] { layout.String(host::DecimalText(value.decimal())); });
    case VarType::Unknown:
      return Typed(layout, type, [&] { layout.String(value.text()); });
    case VarType::Bool:
      return layout.Bool(value.signed_value() != 0);
    case VarType::I1:
    case VarType::I2:
    case VarType::I8:
    case VarType::Int:
      return Typed(layout, type, [&] { layout.Integer(value.signed_value()); });
    case VarType::UI1:
    case VarType::UI2:
    case VarType::UI4:
    case VarType::UI8:
    case VarType::UInt:
      return Typed(layout, type, [&] { layout.Unsigned(value.unsigned_value()); });
    case VarType::R4:
    case VarType::Date:
      return Typed(layout, type, [&] { layout.Double(value.real()); });
    case VarType::Currency: {
      const std::int64_t units = value.signed_value();
      constexpr std::int64_t kExact = 1'000'000'000'000'000;  // 15 digits: a double holds them
      // Within 15 digits the double's shortest decimal is the amount itself, so 123400 units
      // become 12.34 and CurrencyUnits reads 123400 back. Larger amounts go out as text, which it
      // reads digit by digit.
      if (units > -kExact && units < kExact) {
        return Typed(layout, type,
                     [&] { layout.Double(static_cast<double>(units) / kUnitsPerOne); });
      }
      return Typed(layout, type, [&] { layout.String(host::CurrencyText(units)); });
    }
    case VarType::Error:
      return Typed(layout, type, [&] {
        layout.String(StatusCodeText(static_cast<std::int32_t>(value.signed_value())));
      });
    case VarType::Object: {
      // The label is for the reader of the file: ParseTyped refuses object references, so this
      // form is not read back.
      if (const std::string* label = LabelOf(value)) {
        return Typed(layout, type, [&] { layout.String(*label); });
      }
      break;
    }
    case VarType::Empty:
    case VarType::Null:
      break;
    case VarType::Variant:
    case VarType::Record:
    case VarType::Array:
      break;  // a record is only carried; arrays are written above
  }
  // A type that takes no value, or an object that is none of the host's.
  layout.BeginObject();
  layout.Key("vt"), layout.String(host::TypeName(type));
  layout.End();
}

nlohmann::ordered_json TypedValueToJson(const Variant& value) {
  return JsonOf(value, LayOutTypedValue);
}

// Takes "0x" with one to eight hex digits, or an integer in either signed or unsigned form:
// "0x80004005", 2147500037 and -2147467259 all give the same status.
std::int32_t ParseStatusCode(const JsonAt& at) {
  const json& value = at.json();
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    std::uint32_t code = 0;
    const bool hex = text.size() > 2 && text.size() <= 10 && text[0] == '0' &&
                     (text[1] == 'x' || text[1] == 'X');
    const char* end = text.data() + text.size();
    // Parsing has to stop exactly at the end of the text, so a stray character anywhere after "0x"
    // fails; eight digits at most cannot overflow 32 bits.
    if (!hex || std::from_chars(text.data() + 2, end, code, 16).ptr != end)
      at.Fail("expected a status code such as \"0x80004005\"");
    return static_cast<std::int32_t>(code);
  }
  if (value.is_number_integer()) {
    const std::int64_t code = at.Int64();
    if (code < std::numeric_limits<std::int32_t>::min() || code > 0xFFFFFFFFll)
      at.Fail("status code beyond 32 bits");
    // Going through the unsigned type keeps the low 32 bits, which maps both accepted forms to one
    // signed value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(code));
  }
  at.Fail("expected a status code such as \"0x80004005\"");
}

nlohmann::ordered_json StatusCodeToJson(std::int32_t status) { return StatusCodeText(status); }

}  // namespace standin
