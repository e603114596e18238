// The in-process class table: objects that answer to a programmatic
// identifier inside this very process. Tests register the stand-in host's
// application object under "VOK.App" here; CreateObject looks here first.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/object_ref.h"

namespace host {

using ClassFactory = std::function<ObjectRef()>;

// Identifiers match whatever the case of their letters, as in the system's
// class registry: "VOK.App" and "vok.app" are one class.

void RegisterClass(std::string prog_id, ClassFactory factory);
void UnregisterClass(std::string_view prog_id);

// The factory registered under prog_id (letters in any case), or an empty
// function when there is none.
ClassFactory FindClass(std::string_view prog_id);

// Registers for the lifetime of the guard (tests).
class ClassRegistration {
 public:
  ClassRegistration(std::string prog_id, ClassFactory factory);
  ~ClassRegistration();
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

 private:
  std::string prog_id_;
};

}  // namespace host
