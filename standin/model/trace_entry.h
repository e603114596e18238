// What the stand-in host records of every invocation, failed ones included.
#pragma once

#include <string>
#include <vector>

#include "host/call_form.h"
#include "host/variant.h"

namespace standin {

using host::Variant;

// One invocation as the host saw it.
struct TraceEntry {
  std::string object;  // "App", "Level", "Sector[2]", "Surface[2,0]", "Thing[1]", "Light[0]"
  std::string member;
  host::CallForm form = host::CallForm::Call;  // read, call or write
  bool result_asked = true;  // false for a write and a call whose result is not used
  std::vector<Variant> args_in;
  std::vector<Variant> args_out;       // by-reference arguments after the call (others as in)
  std::vector<host::Passing> passing;  // how each argument was passed
  Variant result;
  std::string error;  // the failure raised, if any: "EOleException: Sector index 7 out of range"
};

}  // namespace standin
