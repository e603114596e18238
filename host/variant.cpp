/*
 * Gives automation values their names, their comparison and their readable text. The type code
 * decides which payload field of a Variant counts, and the small predicates that group the codes
 * steer both operator== and Describe to that field. Type names come from one table, searched in
 * either direction. Describe recurses into arrays and leaves decimals, currency and BSTR forms to
 * their own formatters. A new type therefore needs a table entry and a place in a group or a case
 * of its own.
 */
#include "host/variant.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

#include "host/utf16_text.h"

namespace host {

namespace {

struct TypeNameEntry {
  VarType type;
  const char* name;
};

// The array's size has to match the number of entries: a spare element would have a null name,
// which FromTypeName would then compare with a string.
constexpr std::array<TypeNameEntry, 25> kTypeNames{{
    {VarType::Empty, "EMPTY"},     {VarType::Null, "NULL"},     {VarType::I2, "I2"},
    {VarType::I4, "I4"},           {VarType::R4, "R4"},         {VarType::R8, "R8"},
    {VarType::Currency, "CY"},     {VarType::Date, "DATE"},     {VarType::Text, "BSTR"},
    {VarType::Object, "DISPATCH"}, {VarType::Error, "ERROR"},   {VarType::Bool, "BOOL"},
    {VarType::I1, "I1"},           {VarType::UI1, "UI1"},       {VarType::UI2, "UI2"},
    {VarType::UI4, "UI4"},         {VarType::I8, "I8"},         {VarType::UI8, "UI8"},
    {VarType::Int, "INT"},         {VarType::UInt, "UINT"},     {VarType::Unknown, "UNKNOWN"},
    {VarType::Decimal, "DECIMAL"}, {VarType::Record, "RECORD"}, {VarType::Array, "ARRAY"},
    {VarType::Variant, "VARIANT"},
}};

// The shortest text that reads back as the same double.
std::string ShortestText(double value) {
  // The longest shortest form of a double has 24 characters, so 32 suffice. Were the conversion to
  // fail, the result would be an empty string.
  std::array<char, 32> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), ec == std::errc() ? end : buffer.data());
}

// A text in double quotes, with quotes, backslashes and control characters
// escaped so that a trace line stays one line.
std::string QuotedText(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned, so that the bytes of UTF-8 characters are not below 0x20 and pass through
  // unescaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Backslash, x, two digits and the closing zero fill the five bytes exactly.
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

bool IsSignedInteger(VarType type) {
  switch (type) {
    case VarType::I1:
    case VarType::I2:
    case VarType::I4:
    case VarType::I8:
    case VarType::Int:
      return true;
    default:
      return false;
  }
}

bool IsUnsignedInteger(VarType type) {
  switch (type) {
    case VarType::UI1:
    case VarType::UI2:
    case VarType::UI4:
    case VarType::UI8:
    case VarType::UInt:
      return true;
    default:
      return false;
  }
}

bool IsFloating(VarType type) {
  return type == VarType::R4 || type == VarType::R8 || type == VarType::Date;
}

bool IsSignedPayload(VarType type) {
  return IsSignedInteger(type) || type == VarType::Currency || type == VarType::Error ||
         type == VarType::Bool;
}

const char* TypeName(VarType type) {
  // An array's code is the flag plus its element type, 0x2008 for an array of BSTR, which no table
  // entry equals; it is reduced to the bare flag before the search.
  if (static_cast<std::uint16_t>(type) & kArrayFlag) type = VarType::Array;
  for (const TypeNameEntry& entry : kTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return "?";
}

// On an unknown name the output argument is left as it was.
bool FromTypeName(const std::string& name, VarType& type) {
  for (const TypeNameEntry& entry : kTypeNames) {
    if (name == entry.name) {
      type = entry.type;
      return true;
    }
  }
  return false;
}

std::string DecimalText(const DecimalParts& d) {
  // The 96-bit integer fits in 128 bits, so the division by ten below is exact.
  unsigned __int128 magnitude = (static_cast<unsigned __int128>(d.hi) << 64) | d.lo;
  std::string reversed;  // the digits, the last first, at least one before the point
  // A do loop, so that zero still yields one digit.
  do {
    reversed.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  while (reversed.size() <= d.scale) reversed.push_back('0');
  std::string text;
  if (d.negative) text.push_back('-');
  // Index i counts decimal places from the right, so the point follows the digit at index scale.
  // With scale 4 and the integer 5, the single digit was padded to five, and the output is
  // "0.0005".
  for (std::size_t i = reversed.size(); i-- > 0;) {
    text.push_back(reversed[i]);
    if (i == d.scale && d.scale > 0) text.push_back('.');
  }
  return text;
}

// A copy shares the array elements and the host's own value with its source through shared
// pointers; both are const, so neither copy can change them for the other.
Variant::Variant(const Variant& other) = default;
Variant::Variant(Variant&& other) noexcept = default;
Variant& Variant::operator=(const Variant& other) = default;
Variant& Variant::operator=(Variant&& other) noexcept = default;
Variant::~Variant() = default;

bool operator==(const Variant& a, const Variant& b) {
  // Equal numbers of different types are unequal: I4 1 is not I8 1.
  if (a.type_ != b.type_) return false;
  // Tested before the groups, since a code with the array flag belongs to none of them and would
  // reach the final return as equal.
  if (a.IsArray()) return a.elements() == b.elements();
  if (a.type_ == VarType::Decimal) return a.decimal_ == b.decimal_;
  if (a.type_ == VarType::Unknown) return a.text_ == b.text_ && a.object_ == b.object_;
  if (IsSignedPayload(a.type_)) return a.int_ == b.int_;
  if (IsUnsignedInteger(a.type_)) return a.uint_ == b.uint_;
  if (IsFloating(a.type_)) return a.real_ == b.real_;
  if (a.type_ == VarType::Text) return a.text_ == b.text_;
  if (a.type_ == VarType::Object) return a.object_ == b.object_;
  return true;  // Empty, Null and the codes that only a backend holds carry no payload
}

std::string Describe(const Variant& value) {
  const std::string name = TypeName(value.type());
  // Types that need a form of their own come first. Currency, Error and Bool also carry the signed
  // payload and would otherwise print as raw counts: 8500 units must read "CY 0.85", not "CY
  // 8500".
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
      return name;
    case VarType::Bool:
      return name + (value.signed_value() != 0 ? " true" : " false");
    case VarType::Currency:
      return name + " " + CurrencyText(value.signed_value());
    case VarType::Error: {
      char code[16];
      // Narrowing to 32 bits first drops the sign extension of the 64-bit payload, so a negative
      // code prints as eight digits, such as 0x80004005.
      std::snprintf(code, sizeof code, "0x%08X",
                    static_cast<unsigned>(static_cast<std::uint32_t>(value.signed_value())));
      return name + " " + code;
    }
    case VarType::Text: {
      // Unpacked first so that the marker bytes for a null or odd-length BSTR appear as words and
      // not inside the quotes.
      const BstrContent content = BstrOfText(value.text());
      if (content.null) return name + " null";
      if (!content.odd_byte) return name + " " + QuotedText(value.text());
      char odd[24];
      std::snprintf(odd, sizeof odd, " and the odd byte 0x%02X", *content.odd_byte);
      return name + " " + QuotedText(UnitsToText(content.units)) + odd;
    }
    case VarType::Object:
      return name + (value.object() ? " object" : " nothing");
    case VarType::Unknown:
      return name + " " + QuotedText(value.text());
    case VarType::Decimal:
      return name + " " + DecimalText(value.decimal());
    default:
      break;
  }
  // Handled after the switch because the element type is part of the code, so no single case could
  // match every array. Each element is described with its own type: "ARRAY I4 [I4 1, I4 2]".
  if (value.IsArray()) {
    std::string out = name + " " + TypeName(value.element_type()) + " [";
    for (std::size_t i = 0; i < value.elements().size(); ++i) {
      out += (i ? ", " : "") + Describe(value.elements()[i]);
    }
    return out + "]";
  }
  if (IsSignedPayload(value.type())) return name + " " + std::to_string(value.signed_value());
  if (IsUnsignedInteger(value.type())) return name + " " + std::to_string(value.unsigned_value());
  if (IsFloating(value.type())) return name + " " + ShortestText(value.real());
  // What remains has no payload to show, so the code itself is given: a record reads "RECORD 36",
  // and a code without a name starts with "?".
  return name + " " + std::to_string(static_cast<unsigned>(value.type()));
}

bool IsNumberType(VarType type) {
  // R4 and R8 are named singly because IsFloating would let Date in as well.
  return IsSignedInteger(type) || IsUnsignedInteger(type) || type == VarType::R4 ||
         type == VarType::R8 || type == VarType::Currency;
}

std::string CurrencyText(std::int64_t units, char separator) {
  const bool negative = units < 0;
  // Magnitude in unsigned arithmetic so that the smallest value works too.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  // The sign is written apart from the digits: for -5 units the whole part is 0 and could not
  // carry it.
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 10000);
  // Adding 10000 always makes five digits, and dropping the first keeps the leading zeros: 5
  // becomes "10005" and then "0005".
  std::string places = std::to_string(10000 + magnitude % 10000).substr(1);
  // For "0000" the search finds nothing and returns npos; adding 1 wraps to 0, so all places are
  // erased and 20000 units read "2" without a separator.
  places.erase(places.find_last_not_of('0') + 1);
  if (!places.empty()) text += separator + places;
  return text;
}

}  // namespace host
