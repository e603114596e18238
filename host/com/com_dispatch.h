// ComDispatch: a host object reached through its IDispatch interface, in
// process or in another process (COM marshals the calls).
#pragma once

#include <atomic>
#include <cstdint>

#include "host/com/com_api.h"
#include "host/com/com_ptr.h"
#include "host/com/variant_com.h"
#include "host/dispatch.h"

namespace host::com {

class ComDispatch : public Dispatch {
 public:
  // The host's application object, the one a plug-in creates: whether it
  // declares a type tells whether the host's other objects are asked for
  // theirs.
  enum class Role { Object, Application };

  explicit ComDispatch(ComPtr<IDispatch> dispatch, Role role = Role::Object)
      : dispatch_(std::move(dispatch)), role_(role) {}
  ~ComDispatch() override;

  // GetIDsOfNames; an unknown name (DISP_E_UNKNOWNNAME) gives false, any
  // other failure raises EOleSysError.
  bool Lookup(std::string_view name, MemberId& id) override;

  // Invoke: a read as method or property get, a call as method, a write as
  // property put (put by reference for an object) of the named value
  // DISPID_PROPERTYPUT. A write or a call without result passes no place
  // for a result. Arguments go in reverse order, as COM wants them;
  // by-reference ones point at cells whose contents come back into the
  // caller's arguments.
  Variant Invoke(MemberId id, CallForm form, std::span<Arg> args) override;

  // The ids of the object's declared type where GetTypeInfo gives a type
  // (its attributes name the interface, the same for every object of the
  // type), else those of its COM identity (IUnknown), which every
  // reference to the same object shares. Type descriptions once seen are
  // kept, so that each new reference costs one GetTypeInfo. Where the
  // application object has declared no type, the host is taken to declare
  // none for its other objects, and they are not asked: a wrong guess only
  // costs look-ups, as they then share ids by identity, never a wrong id.
  SharedMemberIds SharedIds() override;

  IDispatch* dispatch() const { return dispatch_.get(); }

 private:
  ComPtr<IDispatch> dispatch_;
  Role role_;
};

// The requests that ComDispatch objects of this process have sent to their
// objects, for the benchmarks: each is a round trip to an object in another
// process.
struct RequestCounts {
  // type_requests: GetTypeInfo and GetTypeAttr; type_attributes: the
  // GetTypeAttr among them (one for each type description not seen before).
  std::atomic<std::uint64_t> lookups{0}, invokes{0}, type_requests{0}, type_attributes{0};
  // The time spent waiting on each kind of request, in nanoseconds, so that
  // a run's time can be told apart into its requests and the rest.
  std::atomic<std::uint64_t> lookup_ns{0}, invoke_ns{0}, type_ns{0};
  // ComDispatch objects let go of (a round trip where it was the last
  // reference to an object in another process), and the time it took.
  std::atomic<std::uint64_t> releases{0}, release_ns{0};
  // Getting the application object: finding its class and connecting to
  // the host's process.
  std::atomic<std::uint64_t> connect_ns{0};
};
RequestCounts& Requests();

// Lets go of the type descriptions kept (before COM stops), and of what the
// application object told of the host's types.
void ForgetTypes();

// The bridge of the plug-in's side: an IDispatch is wrapped in a
// ComDispatch; only a ComDispatch can be passed back to the host.
ObjectBridge& ClientBridge();

}  // namespace host::com
