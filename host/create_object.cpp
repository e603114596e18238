// Object creation and the component services: the in-process class table
// first, then the platform's backend.
#include "host/auto_object.h"
#include "host/backend.h"
#include "host/class_table.h"

namespace host {

AutoObject CreateObject(std::string_view prog_id) {
  if (ClassFactory factory = FindClass(prog_id)) {
    return AutoObject(Variant(factory()));
  }
  return AutoObject(Variant(backend::CreateLocalServerObject(prog_id)));
}

void StartComponentServices() { backend::StartComponentServices(); }

void StopComponentServices() { backend::StopComponentServices(); }

std::string FailedConnectionHint() { return backend::FailedConnectionHint(); }

}  // namespace host
