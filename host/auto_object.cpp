#include "host/auto_object.h"

#include <atomic>
#include <string>

#include "platform/error.h"

namespace host {

namespace {

std::atomic<bool> naive_late_binding{false};

}  // namespace

// A value that holds no object is kept as nothing: the first member call on
// it fails. An IUnknown that offers IDispatch holds an object.
AutoObject::AutoObject(const Variant& value) {
  if (value.type() == VarType::Object || value.type() == VarType::Unknown) {
    object_ = value.object();
  }
}

AutoObject::AutoObject(Variant&& value) {
  if (value.type() == VarType::Object || value.type() == VarType::Unknown) {
    object_ = value.TakeObject();
  }
}

AutoObject::~AutoObject() = default;

Result AutoObject::read(std::string_view member) { return Invoke(member, CallForm::Read, {}); }

// The quick way, inline in every call: the id that the reference's table
// keeps for a name at this very place. Anything else goes out of line.
inline MemberId AutoObject::IdOf(std::string_view member) {
  if (ids_ && !naive_late_binding.load(std::memory_order_relaxed)) {
    if (const MemberId* known = ids_->SeenAt(member)) return *known;
  }
  return FindOrLookUp(member);
}

Variant AutoObject::Invoke(std::string_view member, CallForm form, std::span<Arg> args) {
  if (!object_) NoObject();
  // This reference holds the object for the call: a host call runs none of
  // the plug-in's code, so nothing lets go of the reference meanwhile (and
  // a second count of it on every call would cost more than the call's own
  // work in process).
  return object_->Invoke(IdOf(member), form, args);
}

MemberId AutoObject::FindOrLookUp(std::string_view member) {
  const bool naive = naive_late_binding.load(std::memory_order_relaxed);
  if (!naive) {
    if (!ids_) ids_ = object_->SharedIds();
    if (std::optional<MemberId> known = ids_->Find(member)) return *known;
  }
  return LookUp(member, !naive);
}

// The host is asked; the id is kept where `keep` says.
MemberId AutoObject::LookUp(std::string_view member, bool keep) {
  MemberId id = 0;
  if (!object_->Lookup(member, id)) {
    platform::Raise<platform::EOleError>("Method '" + std::string(member) +
                                         "' not supported by automation object");
  }
  if (keep) ids_->Add(member, id);
  return id;
}

void SetNaiveLateBinding(bool on) { naive_late_binding.store(on); }

void AutoObject::NoObject() { platform::Raise<platform::EOleError>(platform::kNoAutomationObject); }

void AutoObject::WrongTypeBack() {
  platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
}

void AutoObject::TakeBack(const ByRef<std::string>& r, const Arg& a) {
  if (a.value.type() != VarType::Text) WrongTypeBack();
  r.var = a.value.text();
}

}  // namespace host
