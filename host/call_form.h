// How a call reaches a host member and how its arguments are passed: what
// the traces, the recordings and the scenario's faults name without calling
// anything (host/dispatch.h has the interface that calls).
#pragma once

namespace host {

// The three call forms of the host's automation interface, and the call
// whose result is not used, which asks the host for none.
enum class CallForm {
  Read,          // no arguments, result taken: invoked as method or property get
  Call,          // invoked as method, result taken
  Write,         // property put of one value; no result asked
  CallNoResult,  // invoked as method, no result asked (on COM a null result pointer)
};

// "read", "call", "write"; a call without result is a "call" as well: the
// host sees one form, method, with or without a place for its result.
const char* CallFormName(CallForm form);

// Whether the host is asked for a result: every form but a write and a call
// without result.
inline bool ResultAsked(CallForm form) { return form == CallForm::Read || form == CallForm::Call; }

// The form as the host's member table knows it: a call without result is a
// call.
inline CallForm MemberForm(CallForm form) {
  return form == CallForm::CallNoResult ? CallForm::Call : form;
}

enum class Passing {
  ByValue,
  // By reference to a variable of the value's own type (I4, R8 or Text):
  // the host may replace the value, but only by one of the same type.
  ByRef,
  // By reference to a variable of any type: the host may store any value.
  ByRefAny,
};

}  // namespace host
