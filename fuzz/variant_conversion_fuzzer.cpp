// The conversions and comparisons of host values: a value of any type made
// from the input (the first byte its type, the next eight its payload, the
// rest its text; the low bit of the tenth byte the decimal separator),
// converted to int, to double and to a count's last index, and compared
// with an integer and with the version threshold.
//
// Each either gives its result or raises one of the named errors with one of
// the messages named for it; results agree with each other (an int within a
// half of the double, a comparison with the integer as the double compares,
// where the double holds the value exactly).
#include <cmath>
#include <compare>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "fuzz/fuzz_check.h"
#include "harness/fake_object.h"
#include "host/convert.h"
#include "host/dispatch.h"
#include "platform/error.h"
#include "platform/fpu.h"
#include "platform/number_text.h"

namespace {

using fuzz::Require;
using host::Variant;
using host::VarType;

Variant Make(std::uint8_t type, std::uint64_t bits, std::string text) {
  double real;
  std::memcpy(&real, &bits, sizeof real);
  switch (type % 20) {
    case 0:
      return Variant();
    case 1:
      return Variant::Null();
    case 2:
      return Variant::I2(static_cast<std::int16_t>(bits));
    case 3:
      return Variant(static_cast<std::int32_t>(bits));
    case 4:
      return Variant::R4(static_cast<float>(real));
    case 5:
      return Variant(real);
    case 6:
      return Variant::Currency(static_cast<std::int64_t>(bits));
    case 7:
      return Variant::Date(real);
    case 8:
      return Variant(std::move(text));
    case 9:
      return Variant(host::ObjectRef(std::make_shared<harness::FakeObject>()));
    case 10:
      return Variant::ErrorCode(static_cast<std::int32_t>(bits));
    case 11:
      return Variant((bits & 1) != 0);
    case 12:
      return Variant::I1(static_cast<std::int8_t>(bits));
    case 13:
      return Variant::UI1(static_cast<std::uint8_t>(bits));
    case 14:
      return Variant::UI2(static_cast<std::uint16_t>(bits));
    case 15:
      return Variant::UI4(static_cast<std::uint32_t>(bits));
    case 16:
      return Variant::I8(static_cast<std::int64_t>(bits));
    case 17:
      return Variant::UI8(bits);
    case 18: {
      // A decimal: the payload the low 64 bits, the text's first bytes the
      // high 32 bits, the scale and the sign.
      host::DecimalParts d;
      d.lo = bits;
      for (std::size_t i = 0; i < text.size() && i < 4; ++i) {
        d.hi = d.hi << 8 | static_cast<unsigned char>(text[i]);
      }
      d.scale = static_cast<std::uint8_t>(type / 20 % 29);
      d.negative = (type & 0x80) != 0;
      return Variant::Decimal(d);
    }
    default:
      return Variant::Int(static_cast<std::int32_t>(bits));
  }
}

// Runs one conversion; a failure must be a named error with a named message.
template <class F>
auto Try(const char* what, F&& f) -> std::optional<decltype(f())> {
  static const std::set<std::string> kMessages = {platform::kInvalidVariantTypeConversion,
                                                  platform::kInvalidVariantOperation,
                                                  platform::kInvalidFloatingPointOperation};
  try {
    return f();
  } catch (const platform::Error& e) {
    Require(e.kind() == "EVariantError" || e.kind() == "EInvalidOp",
            std::string(what) + " raised " + e.kind());
    Require(kMessages.count(e.message()) == 1, std::string(what) + ": " + e.message());
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  platform::SetUpFloatingPoint();
  platform::SetDecimalSeparator(data[9] & 1 ? ',' : '.');
  std::uint64_t bits;
  std::memcpy(&bits, data + 1, sizeof bits);
  const Variant value =
      Make(data[0], bits, std::string(reinterpret_cast<const char*>(data + 10), size - 10));
  const std::int32_t constant = static_cast<std::int32_t>(bits >> 13) % 16;

  const auto as_int = Try("ToInt", [&] { return host::ToInt(value); });
  const auto as_double = Try("ToDouble", [&] { return host::ToDouble(value); });
  const auto last = Try("LastIndex", [&] { return host::LastIndex(value); });
  const auto compared =
      Try("CompareWithInt", [&] { return host::CompareWithInt(value, constant); });
  Try("CompareWithFixed", [&] { return host::CompareWithFixed(value, 8500); });

  const bool exact = as_double && std::isfinite(*as_double) && std::fabs(*as_double) < 9e15;
  if (as_int && exact) {
    Require(std::fabs(*as_double - *as_int) <= 0.5, "ToInt is not the nearest integer");
  }
  if (last && exact && !value.IsEmpty()) {
    Require(std::fabs(*as_double - 1 - *last) <= 0.5, "LastIndex is not the count less one");
  }
  // A decimal with places compares by all of them, which its double may not hold.
  const bool places = value.type() == VarType::Decimal && value.decimal().scale > 0;
  if (compared && exact && !places && !value.IsNull()) {
    const auto expected = *as_double < constant   ? std::strong_ordering::less
                          : *as_double > constant ? std::strong_ordering::greater
                                                  : std::strong_ordering::equal;
    Require(*compared == expected, "CompareWithInt disagrees with the value as a double");
  }
  return 0;
}
