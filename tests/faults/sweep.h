// The fault sweep: one run of the plug-in for every host call of a clean
// run, with that call made to fail, and what such a run must leave behind.
//
// Runs are compared as the result files that `vokstandin run` writes (the
// in-process runs write the same document), so that one set of checks
// serves a run in this process and a run of the built programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "standin/model/scenario.h"

namespace faults_test {

// The path of a file of this folder of the source tree.
std::string SourcePath(const std::string& name);

// One injected failure and how the plug-in must report it.
struct Injection {
  std::size_t position = 0;  // index, in the clean trace, of the call that fails
  standin::Fault fault;
  std::string kind;     // the error kind the report names: "EOleException"
  std::string message;  // the error's message as the report shows it
  // The failure as the host's trace records it: "EOleSysError: ...". (Over
  // COM a failed status reaches the plug-in as the status alone, which it
  // reports with the system's own text.)
  std::string traced_error;
  // Whether the failing call reaches the trace: an invocation that fails
  // does, a name that is not found (Missing) fails before any invocation.
  bool traced = true;
};

// A failed invocation of the clean trace's call at `position`: a host
// exception (with a description that ends in a full stop and a line break,
// which the report leaves out) or a failed status (with the system's text
// at even positions, none at odd ones).
Injection FailedCall(const nlohmann::json& clean_trace, std::size_t position,
                     standin::Fault::Kind kind);

// A member not found at the first name lookup of each (object, member)
// pair of the clean trace, in the order of the pairs' first calls.
std::vector<Injection> MissingMembers(const nlohmann::json& clean_trace);

// The scenario with the failure added to its faults.
standin::Scenario WithFault(standin::Scenario scenario, const Injection& injection);

// What is wrong with the faulted run `run`, compared with the clean run
// `clean` of the same scenario; empty when nothing is. `module` is the file
// name the report must name (a pattern), or "" for any; `report_type` the
// message-box type the report must show (where boxes are read off the
// screen of another process, only the buttons show).
std::vector<std::string> CheckFaultedRun(const nlohmann::json& clean, const nlohmann::json& run,
                                         const Injection& injection, const std::string& module,
                                         std::uint32_t report_type = 0x2010);

// A sweep's findings, for a test's failure message: how many runs failed
// and the first few problems.
std::string Summary(const std::vector<std::string>& problems, std::size_t runs);

}  // namespace faults_test
