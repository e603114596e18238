// Which loaded module holds a code address: the module whose image holds
// it, and the address's offset from the image's start.
#include <string>

#include "platform/report.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_api.h"

namespace platform {

void LocateCode(const void* address, std::string& module, std::uintptr_t& offset) {
  HMODULE handle = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &handle)) {
    module.clear();
    offset = reinterpret_cast<std::uintptr_t>(address);
    return;
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(handle, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  module = windows::Narrow(slash == std::wstring::npos ? path : path.substr(slash + 1));
  offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace platform
