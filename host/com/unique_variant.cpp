#include "host/com/unique_variant.h"

#include "host/status.h"
#include "platform/windows/wide_text.h"

namespace host::com {

Bstr::Bstr(std::string_view utf8) : b_(NewBstr(utf8)) {}

std::string BstrToUtf8(BSTR text) {
  if (!text) return {};
  return platform::windows::Narrow(std::wstring_view(text, SysStringLen(text)));
}

BSTR NewBstr(std::string_view utf8) {
  const std::wstring wide = platform::windows::Widen(utf8);
  BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!b) RaiseKnownStatus(kStatusOutOfMemory);
  return b;
}

}  // namespace host::com
