#include "host/dispatch.h"

#include <cstdio>
#include <string>

#include "platform/error.h"

namespace host {

namespace {

bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

}  // namespace

SharedMemberIds Dispatch::SharedIds() {
  std::call_once(own_ids_once_, [this] { own_ids_ = std::make_shared<MemberIds>(); });
  return own_ids_;
}

const char* CallFormName(CallForm form) {
  switch (form) {
    case CallForm::Read:
      return "read";
    case CallForm::Call:
    case CallForm::CallNoResult:
      return "call";
    case CallForm::Write:
      return "write";
  }
  return "unknown";
}

void RaiseHostException(std::string_view description) {
  // Hosts end their descriptions as sentences, often with a line break; the
  // report of an unhandled error adds its own full stop.
  while (!description.empty() &&
         (IsControlOrBlank(description.back()) || description.back() == '.')) {
    description.remove_suffix(1);
  }
  platform::Raise<platform::EOleException>(std::string(description));
}

void RaiseStatus(std::int32_t status, std::string_view system_text) {
  // The system's texts end with a line break, which is no part of the message.
  while (!system_text.empty() && IsControlOrBlank(system_text.back())) {
    system_text.remove_suffix(1);
  }
  std::string message(system_text);
  if (message.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "OLE error %.8x", static_cast<unsigned>(status));
    message = text;
  }
  platform::RaiseOleSysError(std::move(message), status);
}

}  // namespace host
