#include "host/com/unique_variant.h"

#include "host/status.h"
#include "host/utf16_text.h"

namespace host::com {

Bstr::Bstr(std::string_view utf8) : b_(NewBstr(utf8)) {}

std::string BstrToUtf8(BSTR text) {
  if (!text) return {};
  static_assert(sizeof(OLECHAR) == sizeof(char16_t));
  return UnitsToText(std::u16string_view(reinterpret_cast<const char16_t*>(text), SysStringLen(text)));
}

BSTR NewBstr(std::string_view utf8) {
  const std::u16string units = TextToUnits(utf8);
  BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                             static_cast<UINT>(units.size()));
  if (!b) RaiseKnownStatus(kStatusOutOfMemory);
  return b;
}

}  // namespace host::com
