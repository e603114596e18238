// POSIX has no variant conversion of its own: text is read by the number
// grammar under the user's decimal separator, and a fixed-point value is
// the double rounded to four decimals.
#include "host/convert.h"
#include "host/decimal.h"
#include "host/system_conversion.h"
#include "platform/error.h"
#include "platform/number_text.h"

namespace host {

// A number too large for a double overflows, as on Windows.
double SystemToDouble(const Variant& value) {
  double parsed = 0.0;
  const platform::TextNumber read = value.type() == VarType::Text
                                        ? platform::ReadTextNumber(value.text(), parsed)
                                        : platform::TextNumber::NoNumber;
  if (read == platform::TextNumber::TooLarge) {
    platform::Raise<platform::EInvalidOp>(platform::kInvalidFloatingPointOperation);
  }
  if (read != platform::TextNumber::Read) {
    platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
  }
  return parsed;
}

std::int64_t SystemToCurrency(const Variant& value) {
  return FloatingToUnits(SystemToDouble(value));
}

std::strong_ordering SystemCompareDecimal(const DecimalParts& decimal, std::int32_t integer) {
  return CompareDecimal(decimal, integer);
}

}  // namespace host
