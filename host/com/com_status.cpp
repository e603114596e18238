#include "host/com/com_status.h"

#include "host/com/unique_variant.h"
#include "host/dispatch.h"
#include "platform/windows/wide_text.h"

namespace host::com {

std::string SystemText(HRESULT status) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer ? buffer : L"", length);
  while (!text.empty() && text.back() <= L' ') text.remove_suffix(1);
  std::string narrow = platform::windows::Narrow(text);
  LocalFree(buffer);
  return narrow;
}

void RaiseComStatus(HRESULT status) { RaiseStatus(status, SystemText(status)); }

void RaiseExcepInfo(EXCEPINFO& info) {
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  const std::string description = BstrToUtf8(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  info.bstrSource = info.bstrDescription = info.bstrHelpFile = nullptr;
  RaiseHostException(description);
}

}  // namespace host::com
