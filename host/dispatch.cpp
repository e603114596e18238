/*
 * Makes a Dispatch's own member-id table on the first request, once even under concurrent calls,
 * and turns call forms into words.
 */
#include "host/dispatch.h"

namespace host {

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

}  // namespace host
