#include "tests/windows/recorder.h"

#include <map>

namespace windows_test {

bool Recorder::Lookup(std::string_view name, host::MemberId& id) {
  static const std::map<std::string, host::MemberId, std::less<>> kMembers = {
      {"Echo", kEcho}, {"Bump", kBump}, {"Child", kChild}, {"Fail", kFail},
      {"Deny", kDeny}, {"Odd", kOdd},   {"Value", kValue}, {"Give", kGive}};
  ++lookups;
  const auto found = kMembers.find(name);
  if (found == kMembers.end()) return false;
  id = found->second;
  return true;
}

host::Variant Recorder::Invoke(host::MemberId id, host::CallForm form, std::span<host::Arg> args) {
  invocations.push_back({id, form, {args.begin(), args.end()}});
  switch (id) {
    case kEcho:
      return args.empty() ? host::Variant() : args[0].value;
    case kBump:
      for (host::Arg& arg : args) {
        if (arg.passing == host::Passing::ByRefAny) {
          arg.value = host::Variant::Currency(12345);
        } else if (arg.passing == host::Passing::ByRef) {
          const host::Variant& v = arg.value;
          if (v.type() == host::VarType::I4)
            arg.value = host::Variant(std::int32_t(v.signed_value() + 1));
          if (v.type() == host::VarType::R8) arg.value = host::Variant(v.real() * 2);
          if (v.type() == host::VarType::Text) arg.value = host::Variant(v.text() + "!");
        }
      }
      return host::Variant(static_cast<std::int32_t>(args.size()));
    case kChild:
      last_child = std::make_shared<Recorder>();
      last_child->type = child_type;
      return host::Variant(host::ObjectRef(last_child));
    case kFail:
      host::RaiseHostException("Sector index 7 out of range.\r\n");
    case kDeny:
      host::RaiseStatus(static_cast<std::int32_t>(0x80070005), "Access denied.");
    case kOdd:
      host::RaiseStatus(static_cast<std::int32_t>(0x8BADF00D), "");
    case kValue:
      if (form == host::CallForm::Write && !args.empty()) {
        value = args[0].value;
        return host::Variant();
      }
      return value;
    case kGive:
      for (host::Arg& arg : args) {
        if (arg.passing != host::Passing::ByValue) arg.value = value;
      }
      return host::Variant();
  }
  host::RaiseStatus(host::kStatusUnknownName, "");
}

}  // namespace windows_test
