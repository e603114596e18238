// The system's variant conversion under the user's default locale: what
// every Windows program gets for a number given as text (spaces, thousands
// separators, the locale's decimal separator, an exponent).
#include "host/com/unique_variant.h"
#include "host/system_conversion.h"
#include "platform/error.h"

namespace host {

namespace {

// The value converted to `type`; an error of the conversion is raised as the
// kind that names it.
void ChangeType(const Variant& value, VARTYPE type, host::com::UniqueVariant& out) {
  if (value.type() != VarType::Text) {
    platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
  }
  host::com::UniqueVariant in;
  in->bstrVal = host::com::NewBstr(value.text());
  in->vt = VT_BSTR;
  const HRESULT status = VariantChangeTypeEx(out.get(), in.get(), LOCALE_USER_DEFAULT, 0, type);
  if (status == DISP_E_OVERFLOW) {
    platform::Raise<platform::EInvalidOp>(platform::kInvalidFloatingPointOperation);
  }
  if (FAILED(status)) {
    platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
  }
}

}  // namespace

double SystemToDouble(const Variant& value) {
  host::com::UniqueVariant out;
  ChangeType(value, VT_R8, out);
  return out->dblVal;
}

std::int64_t SystemToCurrency(const Variant& value) {
  host::com::UniqueVariant out;
  ChangeType(value, VT_CY, out);
  return out->cyVal.int64;
}

// The system's comparison is exact over all 96 bits and 28 places (its
// conversions of a decimal to an integer or to currency are not everywhere:
// under wine they go by way of a double, so host/decimal.h rounds).
std::strong_ordering SystemCompareDecimal(const DecimalParts& decimal, std::int32_t integer) {
  DECIMAL value{};
  value.scale = decimal.scale;
  value.sign = decimal.negative ? DECIMAL_NEG : 0;
  value.Hi32 = decimal.hi;
  value.Lo64 = decimal.lo;
  DECIMAL other{};
  if (FAILED(VarDecFromI4(integer, &other))) {
    platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
  }
  switch (VarDecCmp(&value, &other)) {
    case VARCMP_LT:
      return std::strong_ordering::less;
    case VARCMP_EQ:
      return std::strong_ordering::equal;
    case VARCMP_GT:
      return std::strong_ordering::greater;
    default:
      platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
  }
}

}  // namespace host
