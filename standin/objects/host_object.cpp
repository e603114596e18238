#include "standin/objects/host_object.h"

#include <exception>
#include <utility>

#include "host/convert.h"
#include "platform/ascii_case.h"
#include "platform/error.h"

namespace standin {
namespace {

// Whether an answer's argument stands for the argument passed: numbers by
// value, everything else by type and value.
bool SameArgument(const Variant& wanted, const Variant& passed) {
  if (wanted == passed) return true;
  if (!host::IsNumberType(wanted.type()) || !host::IsNumberType(passed.type())) return false;
  return host::ToDouble(wanted) == host::ToDouble(passed);
}

// The text that a failure leaves in the trace.
std::string FailureText() {
  try {
    throw;
  } catch (const platform::Error& e) {
    return e.kind() + ": " + e.message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

bool Supports(Shape shape, bool writable, host::CallForm form) {
  switch (form) {
    case host::CallForm::Read:
      return true;
    case host::CallForm::Call:
    case host::CallForm::CallNoResult:
      return shape == Shape::Method;
    case host::CallForm::Write:
      return writable;
  }
  return false;
}

// The checks that the system's dispatch makes against a member's
// declaration: an object is put (by reference) only into a property of any
// type; an argument passed by reference to a by-reference parameter has
// exactly the parameter's type. An argument passed by value is converted.
void CheckDeclared(const HostObject::MemberInfo& info, host::CallForm form,
                   std::span<const host::Arg> args) {
  if (form == host::CallForm::Write) {
    const host::VarType type = args[0].value.type();
    if ((type == host::VarType::Object || type == host::VarType::Unknown) && info.params != "v") {
      host::RaiseKnownStatus(host::kStatusMemberNotFound);
    }
  }
  for (std::size_t i = 0; i < args.size() && i < info.params.size(); ++i) {
    const char declared = info.params[i];
    if (args[i].passing == host::Passing::ByValue) continue;
    const host::VarType wanted = declared == 'I'   ? host::VarType::I4
                                 : declared == 'D' ? host::VarType::R8
                                 : declared == 'S' ? host::VarType::Text
                                                   : host::VarType::Empty;
    if (wanted == host::VarType::Empty) continue;  // taken as it comes
    if (args[i].passing == host::Passing::ByRefAny || args[i].value.type() != wanted) {
      host::RaiseKnownStatus(host::kStatusTypeMismatch);
    }
  }
}

}  // namespace

HostObject::HostObject(std::weak_ptr<HostState> state, std::string kind, std::string label)
    : host_state_(std::move(state)), kind_(std::move(kind)), label_(std::move(label)) {}

HostObject::~HostObject() {
  // The label's slot goes with its object (not with a duplicate that
  // HandOut made and dropped while the first is still held).
  if (const std::shared_ptr<HostState> state = host_state_.lock()) {
    const auto slot = state->handed.find(label_);
    if (slot != state->handed.end() && slot->second.expired()) state->handed.erase(slot);
  }
}

// Whether a missing-member fault names the kind or one of its objects: its
// members come and go from one look-up to the next.
bool HostObject::MembersVary(const HostState& state) const {
  for (const Fault& fault : state.scenario.faults) {
    if (fault.kind == Fault::Kind::Missing &&
        (fault.object == kind_ || fault.object.starts_with(kind_ + "[")))
      return true;
  }
  return false;
}

bool HostObject::TypeDeclared(const HostState& state) const {
  return state.declare_types && !MembersVary(state);
}

host::SharedMemberIds HostObject::SharedIds() {
  const std::shared_ptr<HostState> state = host_state_.lock();
  if (!state) return Dispatch::SharedIds();
  // Members that vary are looked up again by every reference.
  if (MembersVary(*state)) return std::make_shared<host::MemberIds>();
  if (!state->declare_types) return Dispatch::SharedIds();
  host::SharedMemberIds& ids = state->kind_ids[kind_];
  if (!ids) ids = std::make_shared<host::MemberIds>();
  return ids;
}

std::string HostObject::DeclaredType() const {
  const std::shared_ptr<HostState> state = host_state_.lock();
  return state && TypeDeclared(*state) ? kind_ : std::string();
}

HostState& HostObject::host_state() const {
  std::shared_ptr<HostState> state = host_state_.lock();
  if (!state) host::RaiseKnownStatus(host::kStatusServerUnavailable);
  return *state;  // the session owns it for as long as it serves calls
}

bool HostObject::Lookup(std::string_view name, host::MemberId& id) {
  HostState& host = host_state();
  ++host.lookups;
  host.fault_matches.resize(host.scenario.faults.size());
  for (std::size_t i = 0; i < MemberCount(); ++i) {
    const std::string_view member = Info(i).name;
    if (!platform::SameIgnoringAsciiCase(name, member)) continue;
    bool missing = false;
    const auto& faults = host.scenario.faults;
    for (std::size_t f = 0; f < faults.size(); ++f) {
      if (faults[f].kind != Fault::Kind::Missing || faults[f].member != member ||
          !Names(faults[f].object))
        continue;
      const int matches = ++host.fault_matches[f];
      if (faults[f].call == 0 || faults[f].call == matches) missing = true;
    }
    if (missing) return false;
    id = static_cast<host::MemberId>(i + 1);
    return true;
  }
  return false;
}

std::optional<host::MemberId> HostObject::MemberIdOf(std::string_view name) const {
  for (std::size_t i = 0; i < MemberCount(); ++i) {
    if (platform::SameIgnoringAsciiCase(name, Info(i).name))
      return static_cast<host::MemberId>(i + 1);
  }
  return std::nullopt;
}

std::vector<HostObject::MemberInfo> HostObject::Members() const {
  std::vector<MemberInfo> members;
  for (std::size_t i = 0; i < MemberCount(); ++i) members.push_back(Info(i));
  return members;
}

void HostObject::ApplyFaults(HostState& host, std::string_view member, host::CallForm form) const {
  const Fault* firing = nullptr;
  host.fault_matches.resize(host.scenario.faults.size());
  const auto& faults = host.scenario.faults;
  for (std::size_t f = 0; f < faults.size(); ++f) {
    const Fault& fault = faults[f];
    if (fault.kind == Fault::Kind::Missing || fault.member != member || !Names(fault.object) ||
        (fault.form && *fault.form != form))
      continue;
    const int matches = ++host.fault_matches[f];
    if (!firing && (fault.call == 0 || fault.call == matches)) firing = &fault;
  }
  if (!firing) return;
  if (firing->kind == Fault::Kind::Status) host::RaiseStatus(firing->status, firing->description);
  host::RaiseHostException(firing->description);
}

const Answer* HostObject::FindAnswer(const HostState& host, std::string_view member,
                                     std::span<const host::Arg> args) const {
  for (const Answer& answer : host.scenario.answers) {
    if (answer.member != member || !Names(answer.object)) continue;
    if (!answer.args) return &answer;
    if (answer.args->size() != args.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < args.size() && same; ++i)
      same = SameArgument((*answer.args)[i], args[i].value);
    if (same) return &answer;
  }
  return nullptr;
}

Variant HostObject::Invoke(host::MemberId id, host::CallForm form, std::span<host::Arg> args) {
  std::shared_ptr<HostState> host = host_state_.lock();
  if (!host) host::RaiseKnownStatus(host::kStatusServerUnavailable);

  const bool known = id >= 1 && static_cast<std::size_t>(id) <= MemberCount();
  const std::size_t index = known ? static_cast<std::size_t>(id) - 1 : 0;
  const std::string unknown = known ? std::string() : std::string("#").append(std::to_string(id));
  const std::string_view member = known ? Info(index).name : std::string_view(unknown);
  const host::CallForm member_form = host::MemberForm(form);  // read, call or write
  const bool result_asked = host::ResultAsked(form);
  // The arguments as passed, before the call writes into them.
  std::vector<Variant> args_in;
  args_in.reserve(args.size());
  for (const host::Arg& arg : args) args_in.push_back(arg.value);

  Variant result;
  try {
    if (!known) host::RaiseKnownStatus(host::kStatusMemberNotFound);
    const MemberInfo info = Info(index);
    if (!Supports(info.shape, info.writable, member_form)) {
      host::RaiseKnownStatus(host::kStatusMemberNotFound);
    }
    const std::size_t expected = member_form == host::CallForm::Write ? 1
                                 : info.shape == Shape::Property      ? 0
                                                                      : info.params.size();
    if (args.size() != expected) host::RaiseKnownStatus(host::kStatusBadParamCount);
    CheckDeclared(info, member_form, args);
    ApplyFaults(*host, info.name, member_form);
    const Answer* answer =
        member_form == host::CallForm::Write ? nullptr : FindAnswer(*host, info.name, args);
    if (answer) {
      result = answer->value;
    } else {
      Arguments arguments(args);
      result = Run(index, member_form, arguments);
    }
    // A caller that asked for no result gets none, and none is traced.
    if (!result_asked) result = Variant();
  } catch (...) {
    host->trace.Add(label_, member, member_form, result_asked, args_in, args, Variant(),
                    FailureText());
    throw;
  }
  host->trace.Add(label_, member, member_form, result_asked, args_in, args, result, "");
  return result;
}

}  // namespace standin
