// The one narrow interface behind which every host object sits, whatever
// carries the call: real COM (host/com), our local-socket client
// (host/posix), or the stand-in host's objects in this very process.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "host/call_form.h"
#include "host/member_ids.h"
#include "host/status.h"
#include "host/variant.h"

namespace host {

// One positional argument. For a by-reference argument, `value` holds the
// caller's variable on the way in and the host's output after the call.
struct Arg {
  Variant value;
  Passing passing = Passing::ByValue;
};

class Dispatch {
 public:
  virtual ~Dispatch() = default;

  // Looks a member up by name. Returns false when the object has no such
  // member; raises only for a failure of the transport itself.
  virtual bool Lookup(std::string_view name, MemberId& id) = 0;

  // Invokes a looked-up member. Arguments are in the caller's order (first
  // argument first). A form that asks for no result gives Empty. A failure
  // is raised as EOleException (the host's own exception) or EOleSysError
  // (a failed status), see host/status.h.
  virtual Variant Invoke(MemberId id, CallForm form, std::span<Arg> args) = 0;

  // The table of member ids that a reference to this object uses: one table
  // for every reference to the same object and, where the host declares the
  // object's type, one for every object of that type. Asked once per
  // reference, before its first call; never raises (a host that cannot say
  // gets a table of this object alone). By default the table of this very
  // Dispatch, which a backend that hands out several Dispatch objects for
  // one host object, or knows the object's type, replaces.
  virtual SharedMemberIds SharedIds();

  // The name of the object's type where the host declares one, "" where it
  // declares none. Every object of a declared type has the same member ids.
  virtual std::string DeclaredType() const { return {}; }

 private:
  std::once_flag own_ids_once_;
  SharedMemberIds own_ids_;
};

}  // namespace host
