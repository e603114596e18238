// A host object that dies with its process: every call is passed on to the
// host's own object, every object it hands out is wrapped the same way, and
// at the n-th invocation of all of them, before that call is made, the
// process ends at once (as a host that is killed or crashes), answering
// nothing.
#pragma once

#include <functional>
#include <memory>

#include "host/dispatch.h"

namespace faults_test {

// Wraps `app` so that the process ends by `die` at invocation `die_at`
// (counted from 1 over every object handed out from it).
host::ObjectRef Doomed(host::ObjectRef app, int die_at, std::function<void()> die);

}  // namespace faults_test
