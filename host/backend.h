// What each platform's backend provides to CreateObject and the component
// services: POSIX in host/posix (our local-socket client), Windows in
// host/com (real COM). Exactly one is linked.
#pragma once

#include <string_view>

#include "host/variant.h"

namespace host::backend {

// Connects to the object that a local server serves under prog_id.
// Raises EOleSysError when there is none or it cannot be reached.
ObjectRef CreateLocalServerObject(std::string_view prog_id);

void StartComponentServices();
void StopComponentServices();

}  // namespace host::backend
