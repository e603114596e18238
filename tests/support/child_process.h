// Runs a program to its end, with its output captured and a time limit, so
// that no test that starts processes can hang. The program and its
// arguments go as a vector, never through a shell: a path may hold any
// character. A program named without a slash is looked for in PATH.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ProcessResult {
  std::optional<int> exit_code;  // when it exited by itself
  int signal = 0;                // the signal that ended it, if one did
  bool timed_out = false;        // killed for overrunning the limit
  std::string out, err;
};

struct ProcessOptions {
  std::vector<std::pair<std::string, std::string>> env;  // added to this process's
  std::string cwd;                                       // empty: this process's
  std::chrono::seconds timeout{60};
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace test_support
