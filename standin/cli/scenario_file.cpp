#include "standin/cli/scenario_file.h"

#include <algorithm>

#include "standin/cli/command.h"
#include "standin/files/shown_text.h"
#include "standin/objects/object_model.h"

namespace vokstandin {
namespace {

// A JSON pointer as a message shows it: each of its keys by at most its
// start.
std::string ShownPointer(const std::string& pointer) {
  std::string shown;
  for (std::size_t at = 0; at < pointer.size();) {
    const std::size_t next = std::min(pointer.find('/', at + 1), pointer.size());
    shown += standin::QuotedStart(std::string_view(pointer).substr(at, next - at));
    at = next;
  }
  return shown;
}

}  // namespace

std::string ScenarioErrorText(const std::string& path, const standin::Error& error) {
  // The file's own text in the message (a key, a token) stays on its line.
  const std::string message = standin::ShownText(error.what());
  if (!error.where().empty()) {
    return path + ": " + standin::ShownText(ShownPointer(error.where())) + ": " + message;
  }
  // Errors of the file as a whole (cannot be read, not JSON) name it already.
  if (message.find(path) != std::string::npos) return message;
  return path + ": " + message;
}

standin::Scenario LoadScenarioFile(const std::string& path) {
  try {
    return standin::LoadScenario(path, standin::HasMember);
  } catch (const standin::Error& e) {
    throw Error(Error::Kind::BadInput, ScenarioErrorText(path, e));
  }
}

}  // namespace vokstandin
