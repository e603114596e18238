// POSIX has no variant conversion of its own: text is read by the number
// grammar under the user's decimal separator, and a fixed-point value is
// the double rounded to four decimals.
#include "host/system_conversion.h"

#include "host/convert.h"
#include "platform/error.h"
#include "platform/number_text.h"

namespace host {

double SystemToDouble(const Variant& value) {
  double parsed = 0.0;
  if (value.type() != VarType::Text || !platform::TryTextToDouble(value.text(), parsed)) {
    platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
  }
  return parsed;
}

std::int64_t SystemToCurrency(const Variant& value) {
  return FloatingToUnits(SystemToDouble(value));
}

}  // namespace host
