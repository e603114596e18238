// What each platform's backend provides to CreateObject and the component
// services: POSIX in host/posix (our local-socket client), Windows in
// host/com (real COM). Exactly one is linked.
#pragma once

#include <string>
#include <string_view>

#include "host/object_ref.h"

namespace host::backend {

// Connects to the object that a local server serves under prog_id.
// Raises EOleSysError when there is none or it cannot be reached.
ObjectRef CreateLocalServerObject(std::string_view prog_id);

void StartComponentServices();
void StopComponentServices();

// For a person who started the program by hand: where the last failed
// CreateLocalServerObject looked for its server and how to start one, on
// one line; empty when none failed or the platform's own services find
// servers by their registration.
std::string FailedConnectionHint();

}  // namespace host::backend
