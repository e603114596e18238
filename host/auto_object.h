// AutoObject: a late-bound reference to a host object with the three call
// forms read, call and write, and perform: a call whose result is not used,
// which asks the host for none. A call line reads like the host's call
// tables:
//
//   HostApp.perform("SaveUndoForSector", ByRef(copy), 1, 3);
//   AutoObject source = HostApp.read("Level").call("GetSector", ByRef(index));
//
// A value that holds no object can be stored in an AutoObject as it is; the
// first member call on it raises EOleError "Variant does not reference an
// automation object", as the host's value is used only there.
//
// A member's id is looked up by name on its first use and kept in the table
// that the object shares with every other reference to it, or to an object
// of its declared type (Dispatch::SharedIds): for as long as any of them
// lives, the member is not looked up again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/dispatch.h"
#include "host/variant.h"

namespace host {

// Marks a variable to pass by reference: the host may change it, and the
// variable holds the host's output after the call. int32_t, double and
// std::string pass as typed references (VT_BYREF|VT_I4, R8, BSTR); Variant
// as a reference to a value of any type.
template <class T>
struct ByRef {
  explicit ByRef(T& v) : var(v) {}
  T& var;
};

class AutoObject;

// A call result that may itself be an object: lets a line go on with the
// next call on it, as in HostApp.read("Level").call("GetSector", ...).
class Result : public Variant {
 public:
  Result(Variant v) : Variant(std::move(v)) {}
  Variant read(std::string_view member) const&;
  template <class... A>
  Variant call(std::string_view member, A&&... args) const&;
  // On a result that the line does not keep, the object is taken over
  // rather than counted again.
  Variant read(std::string_view member) &&;
  template <class... A>
  Variant call(std::string_view member, A&&... args) &&;
};

class AutoObject {
 public:
  AutoObject() = default;
  explicit AutoObject(ObjectRef object) : object_(std::move(object)) {}
  // Keeps any value; one that holds no object fails at its first member
  // call.
  AutoObject(const Variant& value);
  AutoObject(Variant&& value);
  AutoObject(const Result& value) : AutoObject(static_cast<const Variant&>(value)) {}
  AutoObject(Result&& value) : AutoObject(static_cast<Variant&&>(value)) {}
  // Let go of out of line, as Variant is, so that the end of a reference
  // does not put the release of its object and its table into every line.
  ~AutoObject();
  AutoObject(const AutoObject&) = default;
  AutoObject(AutoObject&&) noexcept = default;
  AutoObject& operator=(const AutoObject&) = default;
  AutoObject& operator=(AutoObject&&) noexcept = default;

  // True when no object is held (nothing stored, or a value that is none).
  bool empty() const { return !object_; }
  void reset() { object_.reset(), ids_.reset(); }
  const ObjectRef& ref() const { return object_; }

  Result read(std::string_view member);

  // A call whose result is taken.
  template <class... A>
  Result call(std::string_view member, A&&... args) {
    return CallIn(CallForm::Call, member, args...);
  }

  // A call whose result is not used: the host is asked for none.
  template <class... A>
  void perform(std::string_view member, A&&... args) {
    CallIn(CallForm::CallNoResult, member, args...);
  }

  // A value that the line does not keep (the result of a read) is passed
  // on as it is, not copied.
  template <class A>
  [[gnu::noinline]] void write(std::string_view member, A&& value) {
    std::array<Arg, 1> packed{MakeArg(std::forward<A>(value))};
    Invoke(member, CallForm::Write, packed);
    TakeBack(value, packed[0]);
  }

 private:
  // The result as the host gave it: kept as a Result only by call, so
  // that perform drops it where it is. One copy for each list of argument
  // types rather than one at each call line, so that the plug-in's call
  // lines stay small enough for the processor's instruction cache.
  template <class... A>
  [[gnu::noinline]] Variant CallIn(CallForm form, std::string_view member, A&... args) {
    std::array<Arg, sizeof...(A)> packed{MakeArg(args)...};
    Variant result = Invoke(member, form, packed);
    std::size_t i = 0;
    (TakeBack(args, packed[i++]), ...);
    return result;
  }

  Variant Invoke(std::string_view member, CallForm form, std::span<Arg> args);

  static Arg MakeArg(const Variant& v) { return {v, Passing::ByValue}; }
  static Arg MakeArg(Variant&& v) { return {std::move(v), Passing::ByValue}; }
  static Arg MakeArg(std::int32_t v) { return {Variant(v), Passing::ByValue}; }
  static Arg MakeArg(double v) { return {Variant(v), Passing::ByValue}; }
  static Arg MakeArg(const char* v) { return {Variant(v), Passing::ByValue}; }
  static Arg MakeArg(const std::string& v) { return {Variant(v), Passing::ByValue}; }
  static Arg MakeArg(const ByRef<std::int32_t>& r) { return {Variant(r.var), Passing::ByRef}; }
  static Arg MakeArg(const ByRef<double>& r) { return {Variant(r.var), Passing::ByRef}; }
  static Arg MakeArg(const ByRef<std::string>& r) { return {Variant(r.var), Passing::ByRef}; }
  static Arg MakeArg(const ByRef<Variant>& r) { return {r.var, Passing::ByRefAny}; }

  // A typed by-reference cell comes back with its own type; anything else
  // means the host broke the call's contract (WrongTypeBack raises).
  template <class T>
  static void TakeBack(const T&, const Arg&) {}
  static void TakeBack(const ByRef<std::int32_t>& r, const Arg& a) {
    if (a.value.type() != VarType::I4) WrongTypeBack();
    r.var = static_cast<std::int32_t>(a.value.signed_value());
  }
  static void TakeBack(const ByRef<double>& r, const Arg& a) {
    if (a.value.type() != VarType::R8) WrongTypeBack();
    r.var = a.value.real();
  }
  static void TakeBack(const ByRef<std::string>& r, const Arg& a);
  static void TakeBack(const ByRef<Variant>& r, const Arg& a) { r.var = a.value; }

  [[noreturn]] static void WrongTypeBack();
  // A member call on a reference that holds no object; out of line, so
  // that the text of its error is not made in every call.
  [[noreturn, gnu::cold]] static void NoObject();

  MemberId IdOf(std::string_view member);
  [[gnu::noinline]] MemberId FindOrLookUp(std::string_view member);
  MemberId LookUp(std::string_view member, bool keep);

  ObjectRef object_;
  SharedMemberIds ids_;  // the object's table, asked for on the first call
};

inline Variant Result::read(std::string_view member) const& {
  return AutoObject(static_cast<const Variant&>(*this)).read(member);
}

template <class... A>
Variant Result::call(std::string_view member, A&&... args) const& {
  return AutoObject(static_cast<const Variant&>(*this)).call(member, std::forward<A>(args)...);
}

inline Variant Result::read(std::string_view member) && {
  return AutoObject(static_cast<Variant&&>(*this)).read(member);
}

template <class... A>
Variant Result::call(std::string_view member, A&&... args) && {
  return AutoObject(static_cast<Variant&&>(*this)).call(member, std::forward<A>(args)...);
}

// Creates an object from a programmatic identifier ("VOK.App"): the
// in-process class table first, then the platform's local-server backend.
// Raises EOleSysError when nothing answers to the identifier.
AutoObject CreateObject(std::string_view prog_id);

// Plain late binding for comparison in benchmarks: while on, every call
// looks its member up first and no id is kept. Off by default.
void SetNaiveLateBinding(bool on);

// The component services of the thread (COM on Windows): started once at
// start-up, outcome not tested; stopped at shut-down after every host
// reference has been released.
void StartComponentServices();
void StopComponentServices();

// After CreateObject found no host: one line for a person who started the
// program by hand, saying where the host was looked for and how to start
// one. Empty when no creation failed, and on Windows, where the component
// services find the host by its registration.
std::string FailedConnectionHint();

}  // namespace host
