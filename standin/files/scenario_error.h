// The error of a scenario or result file that cannot be read.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace standin {

// A bad scenario file: `where` is the JSON path of the fault ("/level/
// sectors/0/vertices/2"), `what()` the message.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(std::string where, const std::string& message)
      : std::runtime_error(message), where_(std::move(where)) {}
  const std::string& where() const { return where_; }

 private:
  std::string where_;
};

}  // namespace standin
