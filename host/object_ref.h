// A reference to a host object, by name only: what a header needs that hands
// objects on without calling them or holding values (host/dispatch.h has the
// interface, host/variant.h the values).
#pragma once

#include <memory>

namespace host {

class Dispatch;
// A reference to a host object; released when the last holder lets go.
using ObjectRef = std::shared_ptr<Dispatch>;

}  // namespace host
