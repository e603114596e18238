// Placeholder until the local-socket client lands: no local server answers.
#include <string>

#include "host/backend.h"
#include "host/dispatch.h"

namespace host::backend {

ObjectRef CreateLocalServerObject(std::string_view) {
  RaiseStatus(kStatusClassNotRegistered, "Class not registered");
}
void StartComponentServices() {}
void StopComponentServices() {}

}  // namespace host::backend
