#include "standin/cli/scenario_file.h"

#include "standin/cli/command.h"

namespace vokstandin {

std::string ScenarioErrorText(const std::string& path, const standin::ScenarioError& error) {
  const std::string message = error.what();
  if (!error.where().empty()) return path + ": " + error.where() + ": " + message;
  // Errors of the file as a whole (cannot be read, not JSON) name it already.
  if (message.find(path) != std::string::npos) return message;
  return path + ": " + message;
}

standin::Scenario LoadScenarioFile(const std::string& path) {
  try {
    return standin::LoadScenario(path);
  } catch (const standin::ScenarioError& e) {
    throw CommandError(kExitBadInput, ScenarioErrorText(path, e));
  }
}

}  // namespace vokstandin
