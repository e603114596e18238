// The live state of one stand-in host: the scenario as the plug-in changes
// it, the trace of every invocation and the count of name lookups. Shared
// by the session (the owner) and the host objects it hands out (which hold
// it weakly, so that they fail cleanly once the session has gone).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/dispatch.h"
#include "standin/model/scenario.h"
#include "standin/model/trace.h"

namespace standin {

struct HostState {
  Scenario scenario;
  // For each fault of scenario.faults: the invocations (for Missing, the
  // lookups) that it has matched so far.
  std::vector<int> fault_matches;
  Trace trace;
  int lookups = 0;

  // Whether the host tells the type of each object it hands out (its kind:
  // "Sector", "Surface", ...), so that a client may share member ids among
  // all objects of a kind. Without it a client learns nothing beyond each
  // object.
  bool declare_types = true;
  // The objects handed out and still held, by label: one host object is one
  // Dispatch for as long as anyone holds it.
  std::unordered_map<std::string, std::weak_ptr<host::Dispatch>> handed;
  // The member ids of each kind, shared by its objects where types are told.
  std::unordered_map<std::string, host::SharedMemberIds> kind_ids;
};

}  // namespace standin
