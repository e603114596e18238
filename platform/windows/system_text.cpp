/*
 * Lets Windows allocate the message, trims a view of it and converts that to UTF-8 before the
 * buffer is freed.
 */
#include "platform/windows/system_text.h"

#include <string_view>

#include "platform/windows/unique_handles.h"
#include "platform/windows/wide_text.h"

namespace platform::windows {

std::string SystemText(DWORD code) {
  LocalText buffer;
  // No arguments are passed, so inserts such as %1 must stay unexpanded.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  std::wstring_view text(buffer ? buffer.get() : L"", buffer ? length : 0);
  while (!text.empty() && text.back() <= L' ') text.remove_suffix(1);
  return Narrow(text);
}

}  // namespace platform::windows
