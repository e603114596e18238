// Object creation and the component services: the in-process class table
// first, then the platform's backend.
#include "host/auto_object.h"
#include "host/backend.h"
#include "host/class_table.h"
#include "platform/error.h"

namespace host {

namespace {

// Creation gives an object or fails: a factory that gives nothing is a
// failure of the creation itself, not a value stored for later.
AutoObject Created(ObjectRef object) {
  if (!object) platform::Raise<platform::EOleError>(platform::kNoAutomationObject);
  return AutoObject(std::move(object));
}

}  // namespace

AutoObject CreateObject(std::string_view prog_id) {
  if (ClassFactory factory = FindClass(prog_id)) return Created(factory());
  return Created(backend::CreateLocalServerObject(prog_id));
}

void StartComponentServices() { backend::StartComponentServices(); }

void StopComponentServices() { backend::StopComponentServices(); }

std::string FailedConnectionHint() { return backend::FailedConnectionHint(); }

}  // namespace host
