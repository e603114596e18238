// Windows message boxes: MessageBoxW with no owner window.
#include "platform/message_box.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_api.h"

namespace platform {

void ShowMessageBox(std::string_view caption, std::string_view text, std::uint32_t type) {
  if (ShowInMessageBoxSink(caption, text, type)) return;
  const std::wstring wide_caption = windows::Widen(caption);
  const std::wstring wide_text = windows::Widen(text);
  MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), type);
}

}  // namespace platform
