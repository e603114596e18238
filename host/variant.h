// A value of any automation type, as it crosses the door to the host.
// The type codes are the automation (VARTYPE) codes, so that a value copied
// "unchanged" from one host property to another keeps its type exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/object_ref.h"

namespace host {

// The value exactly as a backend received it from the host (on COM, the
// host's own VARIANT). A value that carries one is passed back to the host
// as that very value, whatever its type, so that a value copied "unchanged"
// reaches the setter bit for bit; the rest of Variant is the part that the
// conversions read.
class NativeValue {
 public:
  virtual ~NativeValue() = default;
};

enum class VarType : std::uint16_t {
  Empty = 0,
  Null = 1,
  I2 = 2,
  I4 = 3,
  R4 = 4,
  R8 = 5,
  Currency = 6,  // fixed point, a count of 0.0001
  Date = 7,      // days since 1899-12-30 as a double
  Text = 8,      // BSTR; held here as UTF-8
  Object = 9,    // IDispatch
  Error = 10,    // SCODE
  Bool = 11,     // VARIANT_BOOL: true is -1
  Variant = 12,  // as an array's element type only: elements of any type
  Unknown = 13,  // IUnknown: an object, which may also offer IDispatch
  Decimal = 14,  // DECIMAL: a 96-bit integer, a sign and a power of ten
  I1 = 16,
  UI1 = 17,
  UI2 = 18,
  UI4 = 19,
  I8 = 20,
  UI8 = 21,
  Int = 22,
  UInt = 23,
  Record = 36,     // a record of a type library; carried, never read
  Array = 0x2000,  // a flag: an array of the type in the low bits
};

inline constexpr std::uint16_t kArrayFlag = 0x2000;

// A DECIMAL's parts: the value is (-1 if negative) * (hi * 2^64 + lo) / 10^scale.
struct DecimalParts {
  std::uint8_t scale = 0;  // 0 to 28
  bool negative = false;
  std::uint32_t hi = 0;
  std::uint64_t lo = 0;
  friend bool operator==(const DecimalParts&, const DecimalParts&) = default;
};

// The automation name of a type ("I4", "BSTR", ...), and back; FromTypeName
// returns false for an unknown name. An array is named "ARRAY" whatever its
// elements.
const char* TypeName(VarType type);
bool FromTypeName(const std::string& name, VarType& type);

class Variant {
 public:
  Variant() = default;  // Empty
  // Copied, moved and destroyed out of line: a value has several parts to
  // let go of, and the plug-in's call lines make and drop many values, so
  // that code inlined at each of them would crowd the processor's
  // instruction cache.
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();
  Variant(std::int32_t value) : type_(VarType::I4), int_(value) {}
  Variant(double value) : type_(VarType::R8), real_(value) {}
  Variant(bool value) : type_(VarType::Bool), int_(value ? -1 : 0) {}
  Variant(std::string value) : type_(VarType::Text), text_(std::move(value)) {}
  Variant(const char* value) : type_(VarType::Text), text_(value) {}
  Variant(ObjectRef object) : type_(VarType::Object), object_(std::move(object)) {}

  static Variant Null() { return Of(VarType::Null); }
  static Variant I1(std::int8_t v) { return Signed(VarType::I1, v); }
  static Variant I2(std::int16_t v) { return Signed(VarType::I2, v); }
  static Variant I8(std::int64_t v) { return Signed(VarType::I8, v); }
  static Variant Int(std::int32_t v) { return Signed(VarType::Int, v); }
  static Variant UI1(std::uint8_t v) { return Unsigned(VarType::UI1, v); }
  static Variant UI2(std::uint16_t v) { return Unsigned(VarType::UI2, v); }
  static Variant UI4(std::uint32_t v) { return Unsigned(VarType::UI4, v); }
  static Variant UI8(std::uint64_t v) { return Unsigned(VarType::UI8, v); }
  static Variant UInt(std::uint32_t v) { return Unsigned(VarType::UInt, v); }
  static Variant R4(float v) {
    Variant r = Of(VarType::R4);
    r.real_ = v;
    return r;
  }
  static Variant Date(double v) {
    Variant r = Of(VarType::Date);
    r.real_ = v;
    return r;
  }
  // units: the value times 10000, e.g. 8500 for 0.85.
  static Variant Currency(std::int64_t units) { return Signed(VarType::Currency, units); }
  static Variant ErrorCode(std::int32_t scode) { return Signed(VarType::Error, scode); }
  static Variant Decimal(DecimalParts parts) {
    Variant r = Of(VarType::Decimal);
    r.decimal_ = parts;
    return r;
  }
  // An IUnknown that offers no IDispatch, named for the traces and the
  // stand-in host's files; or, with an object, one that offers it.
  static Variant Unknown(std::string name, ObjectRef object = nullptr) {
    Variant r = Of(VarType::Unknown);
    r.text_ = std::move(name);
    r.object_ = std::move(object);
    return r;
  }
  // A one-dimensional array counted from 0 of elements of one type (each
  // element a Variant of that type; VARIANT elements, of any type).
  static Variant Array(VarType element, std::vector<Variant> elements) {
    Variant r = Of(static_cast<VarType>(kArrayFlag | static_cast<std::uint16_t>(element)));
    r.elements_ = std::make_shared<const std::vector<Variant>>(std::move(elements));
    return r;
  }
  // A value of a type that only a backend holds (a record, an array of
  // several dimensions): its type code and the host's own value.
  static Variant Carried(std::uint16_t type, std::shared_ptr<const NativeValue> native) {
    Variant r = Of(static_cast<VarType>(type));
    r.native_ = std::move(native);
    return r;
  }

  VarType type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsNull() const { return type_ == VarType::Null; }
  bool IsArray() const { return (static_cast<std::uint16_t>(type_) & kArrayFlag) != 0; }
  VarType element_type() const {
    return static_cast<VarType>(static_cast<std::uint16_t>(type_) & ~kArrayFlag);
  }

  // Raw payloads; each is meaningful only for the types named.
  // I1 I2 I4 I8 Int Currency(units) Error Bool(-1/0):
  std::int64_t signed_value() const { return int_; }
  // UI1 UI2 UI4 UI8 UInt:
  std::uint64_t unsigned_value() const { return uint_; }
  // R4 R8 Date:
  double real() const { return real_; }
  // Text (UTF-8; a UTF-16 unit that pairs with none, a null BSTR and the
  // last byte of an odd byte length each have a form of their own, so that
  // every BSTR has one: host/utf16_text.h); Unknown: its name.
  const std::string& text() const { return text_; }
  // Object, and Unknown when it offers IDispatch:
  const ObjectRef& object() const { return object_; }
  // The same, handed over: the value holds no object afterwards.
  ObjectRef TakeObject() { return std::move(object_); }
  // Decimal:
  const DecimalParts& decimal() const { return decimal_; }
  // Array:
  const std::vector<Variant>& elements() const {
    static const std::vector<Variant> kNone;
    return elements_ ? *elements_ : kNone;
  }

  // The host's own value, when a backend kept it (see NativeValue).
  const std::shared_ptr<const NativeValue>& native() const { return native_; }
  void set_native(std::shared_ptr<const NativeValue> native) { native_ = std::move(native); }

  // Same type and same payload (objects: the same reference; reals: bitwise
  // equal or both NaN is not required, plain ==; arrays: element by
  // element). The host's own value, if any, is not compared.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  static Variant Of(VarType type) {
    Variant r;
    r.type_ = type;
    return r;
  }
  static Variant Signed(VarType type, std::int64_t v) {
    Variant r = Of(type);
    r.int_ = v;
    return r;
  }
  static Variant Unsigned(VarType type, std::uint64_t v) {
    Variant r = Of(type);
    r.uint_ = v;
    return r;
  }

  VarType type_ = VarType::Empty;
  std::int64_t int_ = 0;
  std::uint64_t uint_ = 0;
  double real_ = 0.0;
  std::string text_;
  ObjectRef object_;
  DecimalParts decimal_;
  std::shared_ptr<const std::vector<Variant>> elements_;
  std::shared_ptr<const NativeValue> native_;
};

// A decimal's value in plain digits, its scale kept: scale 4, 123400 ->
// "12.3400".
std::string DecimalText(const DecimalParts& decimal);

// A readable form for traces and test messages, e.g. I4 42, BSTR "x".
std::string Describe(const Variant& value);

// The groups of types, each spelled out once: the signed integers (I1 I2
// I4 I8 Int), the unsigned ones (UI1 UI2 UI4 UI8 UInt, which carry the
// unsigned payload) and the floating values (R4 R8, and Date, a count of
// days; they carry the double).
bool IsSignedInteger(VarType type);
bool IsUnsignedInteger(VarType type);
bool IsFloating(VarType type);
// Whether values of the type are numbers: the integer types, the floating
// ones and currency (not Bool, Date or an error code).
bool IsNumberType(VarType type);
// Whether a value of the type carries the signed payload: the signed
// integers, Currency, Error and Bool.
bool IsSignedPayload(VarType type);

// Currency units as a decimal with up to four places and no trailing
// zeros: 8500 -> "0.85", -5 -> "-0.0005", 20000 -> "2".
std::string CurrencyText(std::int64_t units, char separator = '.');

}  // namespace host
