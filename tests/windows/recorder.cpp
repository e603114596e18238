/*
 * Builds a fake host object whose members are lambdas, which answer through their return value or
 * by changing the arguments in place. Child, Value and Give read the object's fields at call time,
 * so a test can change those between calls.
 */
#include "tests/windows/recorder.h"

#include <cstdint>
#include <span>

#include "host/status.h"

namespace windows_test {

using host::Arg;
using host::CallForm;
using host::Variant;

Recorder::Recorder() {
  record = true;
  Add("Echo",
      [](CallForm, std::span<Arg> args) { return args.empty() ? Variant() : args[0].value; });
  Add("Bump", [](CallForm, std::span<Arg> args) {
    for (Arg& arg : args) {
      if (arg.passing == host::Passing::ByRefAny) {
        arg.value = Variant::Currency(12345);
      } else if (arg.passing == host::Passing::ByRef) {
        // This refers to arg.value itself, so the later tests see what was just stored; each
        // change keeps the type, so I4 7 becomes 8 and stops there.
        const Variant& v = arg.value;
        if (v.type() == host::VarType::I4) arg.value = Variant(std::int32_t(v.signed_value() + 1));
        if (v.type() == host::VarType::R8) arg.value = Variant(v.real() * 2);
        if (v.type() == host::VarType::Text) arg.value = Variant(v.text() + "!");
      }
    }
    return Variant(static_cast<std::int32_t>(args.size()));
  });
  Add("Child", [this](CallForm, std::span<Arg>) {
    // Held here too, so the child outlives the caller's reference until the next call replaces it.
    last_child = std::make_shared<Recorder>();
    last_child->type = child_type;
    return Variant(host::ObjectRef(last_child));
  });
  Add("Fail", [](CallForm, std::span<Arg>) -> Variant {
    host::RaiseHostException("Sector index 7 out of range.\r\n");
  });
  Add("Deny", [](CallForm, std::span<Arg>) -> Variant {
    host::RaiseStatus(static_cast<std::int32_t>(0x80070005), "Access denied.");
  });
  Add("Odd", [](CallForm, std::span<Arg>) -> Variant {
    host::RaiseStatus(static_cast<std::int32_t>(0x8BADF00D), "");
  });
  Add("Value", [this](CallForm form, std::span<Arg> args) {
    // A write without arguments falls through and answers like a read.
    if (form == CallForm::Write && !args.empty()) {
      value = args[0].value;
      return Variant();
    }
    return value;
  });
  Add("Give", [this](CallForm, std::span<Arg> args) {
    for (Arg& arg : args) {
      if (arg.passing != host::Passing::ByValue) arg.value = value;
    }
    return Variant();
  });
}

}  // namespace windows_test
