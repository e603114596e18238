// The common part of the stand-in host's automation objects: the member
// table (name -> id -> handler), the call forms each member supports, the
// argument count, injected faults and answers, and the trace entry that
// every invocation leaves, failed ones included.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "host/dispatch.h"
#include "host/member_ids.h"
#include "standin/model/labelled_object.h"
#include "standin/objects/arguments.h"
#include "standin/objects/host_state.h"

namespace standin {

// A property is read (and, where it has a setter, written); a method is
// called, or read when it takes no arguments.
enum class Shape { Property, Method };

// How a member declares its parameters, one letter each, as the host's
// type library does: 'i' an integer and 's' a text by value, 'v' a value of
// any type (a VARIANT), taken as they come, by value or by reference, and
// converted; 'I' an integer, 'D' a double and 'S' a text by reference
// (long*, double*, BSTR*), whose by-reference argument must be of exactly
// that type, as the system's dispatch requires. A property's parameters
// are those of its write: "" when read-only.
//   {"GetCurSF", Shape::Method, "II", ...}, {"MapMode", Shape::Property, "i", ...}
using Params = std::string_view;

class HostObject : public host::Dispatch, public LabelledObject {
 public:
  // kind: "App", "Level", "Sector", ...; label: this object, "Sector[2]".
  HostObject(std::weak_ptr<HostState> state, std::string kind, std::string label);
  ~HostObject() override;

  bool Lookup(std::string_view name, host::MemberId& id) final;
  // The id that Lookup gives a member, found without counting a look-up or
  // applying a fault: for a server whose caller has looked the name up
  // already (the system's dispatch).
  std::optional<host::MemberId> MemberIdOf(std::string_view name) const;
  struct MemberInfo {
    std::string_view name;
    Shape shape;
    Params params;  // of a call, or of a property's write
    bool writable;
  };
  // Its members, in the order of their ids (from 1).
  std::vector<MemberInfo> Members() const;
  Variant Invoke(host::MemberId id, host::CallForm form, std::span<host::Arg> args) final;
  // The table of this object's kind where the host tells types, else this
  // object's own; a table of the reference alone where a missing-member
  // fault makes the kind's members come and go.
  host::SharedMemberIds SharedIds() final;

  // Its kind, or nothing where the host tells no types (or has gone).
  std::string DeclaredType() const final;

  const std::string& kind() const { return kind_; }
  const std::string& label() const final { return label_; }

  // The host's state, for the member handlers. Raises the status of a
  // vanished server once the session has gone.
  HostState& host_state() const;
  const std::weak_ptr<HostState>& weak_host_state() const { return host_state_; }

 protected:
  virtual std::size_t MemberCount() const = 0;
  virtual MemberInfo Info(std::size_t index) const = 0;
  virtual Variant Run(std::size_t index, host::CallForm form, Arguments& args) = 0;

 private:
  bool Names(const std::string& selector) const { return selector == kind_ || selector == label_; }
  bool MembersVary(const HostState& state) const;
  bool TypeDeclared(const HostState& state) const;
  void ApplyFaults(HostState& state, std::string_view member, host::CallForm form) const;
  const Answer* FindAnswer(const HostState& state, std::string_view member,
                           std::span<const host::Arg> args) const;

  std::weak_ptr<HostState> host_state_;
  std::string kind_;
  std::string label_;
};

// The host's object of a label: the one handed out before while anyone
// still holds it, else the new one, which is kept for the next time. So
// that two references to one object are one Dispatch, as with a real host.
template <class Object, class... Index>
host::ObjectRef HandOut(const std::weak_ptr<HostState>& weak_host_state, Index... indices) {
  auto made = std::make_shared<Object>(weak_host_state, indices...);
  const std::shared_ptr<HostState> state = weak_host_state.lock();
  if (!state) return made;
  std::weak_ptr<host::Dispatch>& slot = state->handed[made->label()];
  if (host::ObjectRef held = slot.lock()) return held;
  slot = made;
  return made;
}

template <class Object>
struct Member {
  std::string_view name;
  Shape shape;
  Params params;
  std::function<Variant(Object&, Arguments&)> get;  // read or call
  std::function<void(Object&, Arguments&)> put;     // write; empty when read-only
};

// Serves the table that Object::Members() returns.
template <class Object>
class MemberTable : public HostObject {
 public:
  using HostObject::HostObject;

 protected:
  std::size_t MemberCount() const final { return Object::Members().size(); }
  MemberInfo Info(std::size_t index) const final {
    const Member<Object>& m = Object::Members()[index];
    return {m.name, m.shape, m.params, static_cast<bool>(m.put)};
  }
  Variant Run(std::size_t index, host::CallForm form, Arguments& args) final {
    const Member<Object>& m = Object::Members()[index];
    Object& self = static_cast<Object&>(*this);
    if (form == host::CallForm::Write) {
      m.put(self, args);
      return Variant();
    }
    return m.get(self, args);
  }
};

// GetTint(ref r, ref g, ref b) and the like: the values that `read` gives,
// written into the caller's variables.
template <class Object, class Read>
Member<Object> Getter(std::string_view name, Read read) {
  using Values = std::invoke_result_t<Read, Object&>;
  constexpr std::size_t count = std::tuple_size_v<Values>;
  constexpr bool doubles = std::is_same_v<std::tuple_element_t<0, Values>, double>;
  return {name, Shape::Method, Params(doubles ? "DDDD" : "IIII", count),
          [read](Object& o, Arguments& a) {
            a.Out(0, read(o));
            return Variant();
          }};
}

// SetTint(r, g, b) and the like: N doubles or integers handed to `write`.
template <class Object, class T, std::size_t N, class Write>
Member<Object> Setter(std::string_view name, Write write) {
  return {name, Shape::Method, Params(std::is_same_v<T, double> ? "DDDD" : "IIII", N),
          [write](Object& o, Arguments& a) {
            if constexpr (std::is_same_v<T, double>)
              write(o, a.Doubles<N>(0));
            else
              write(o, a.Ints<N>(0));
            return Variant();
          }};
}

// An object whose written indices must name something (the App's current
// thing must be a thing of the level) checks them before they are kept.
template <class Object, class Model>
concept ChecksIndices = requires(Object& o, std::int32_t Model::*field, std::int32_t index) {
  o.CheckIndex(field, index);
};

// The members of one plain property (standin/model/property.h) of the
// model that `of` gives for an object: a property member for a value of
// any type or an index, written as the row says, else a Get/Set pair of
// methods.
template <class Object, class Model, class Of>
void AddPropertyMembers(const Property<Model>& row, Of of, std::vector<Member<Object>>& members) {
  std::visit(
      [&](auto field) {
        using T = std::remove_reference_t<decltype(std::declval<Model&>().*field)>;
        if constexpr (std::is_same_v<T, Variant> || std::is_same_v<T, std::int32_t>) {
          Member<Object> m{row.member, Shape::Property, row.write,
                           [of, field](Object& o, Arguments&) { return Variant(of(o).*field); }};
          if (!row.write.empty()) {
            m.put = [of, field, any = row.write == "v"](Object& o, Arguments& a) {
              if constexpr (std::is_same_v<T, Variant>) {
                of(o).*field = any ? a.Value(0) : Variant(a.Int(0));
              } else {
                const std::int32_t index = a.Int(0);
                if constexpr (ChecksIndices<Object, Model>) o.CheckIndex(field, index);
                of(o).*field = index;
              }
            };
          }
          members.push_back(std::move(m));
        } else if constexpr (std::is_same_v<T, Vec3>) {
          members.push_back(
              {row.member, Shape::Method, "DDD", [of, field](Object& o, Arguments& a) {
                 a.Out(0, of(o).*field);
                 return Variant();
               }});
          members.push_back(
              {row.setter, Shape::Method, "DDD", [of, field](Object& o, Arguments& a) {
                 of(o).*field = a.Point(0);
                 return Variant();
               }});
        } else {
          members.push_back(
              Getter<Object>(row.member, [of, field](Object& o) { return of(o).*field; }));
          members.push_back(Setter<Object, typename T::value_type, std::tuple_size_v<T>>(
              row.setter, [of, field](Object& o, const auto& v) { of(o).*field = v; }));
        }
      },
      row.field);
}

// The member table of a kind: the members of its model's plain properties,
// in their order, then `others`.
template <class Object>
std::vector<Member<Object>> WithProperties(std::vector<Member<Object>> others) {
  using Model = std::remove_reference_t<decltype(std::declval<Object&>().model())>;
  std::vector<Member<Object>> members;
  for (const Property<Model>& row : Model::Properties())
    AddPropertyMembers(
        row, [](Object& o) -> Model& { return o.model(); }, members);
  for (Member<Object>& m : others) members.push_back(std::move(m));
  return members;
}

// A method that the host only traces ("Update").
template <class Object>
Member<Object> TracedOnly(std::string_view name) {
  return {name, Shape::Method, "", [](Object&, Arguments&) { return Variant(); }, {}};
}

}  // namespace standin
