// A session of the stand-in host: one scenario loaded, its application
// object served to a plug-in (in process or through a server), and what
// happened written back as a result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/dispatch.h"
#include "platform/message_box.h"
#include "standin/model.h"

namespace standin {

// A member that answers with a given value instead of the model's own.
// object: "App", "Level", "Sector", "Surface", "Thing" or "Light".
struct Answer {
  std::string object;
  std::string member;
  Variant value;
};

// A member that fails. kind Exception: a host exception with `description`
// (the plug-in sees EOleException); Status: a failed status (EOleSysError);
// Missing: the object does not offer the member at all (EOleError).
// `call` is the 1-based number of the invocation of that member (counted
// over all objects of that kind) that fails; 0 means every one.
struct Fault {
  enum class Kind { Exception, Status, Missing };
  std::string object;
  std::string member;
  int call = 1;
  Kind kind = Kind::Exception;
  std::string description;
  std::int32_t status = 0;
};

struct Scenario {
  EditorState state;
  Level level;
  std::vector<Answer> answers;
  std::vector<Fault> faults;
};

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

Scenario ParseScenario(const nlohmann::json& json);  // raises ScenarioError
Scenario LoadScenario(const std::string& path);      // raises ScenarioError
nlohmann::json ScenarioToJson(const Scenario& scenario);

// One invocation as the host saw it.
struct TraceEntry {
  std::string object;  // "App", "Level", "Sector[2]", "Surface[2,0]", "Thing[1]", "Light[0]"
  std::string member;
  host::CallForm form = host::CallForm::Call;
  std::vector<Variant> args_in;
  std::vector<Variant> args_out;  // by-reference arguments after the call (others as in)
  Variant result;
  std::string error;  // the failure raised, if any
};

class Session {
 public:
  explicit Session(Scenario scenario);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A new reference to the application object ("VOK.App").
  host::ObjectRef App();

  Level& level();
  EditorState& state();
  const std::vector<TraceEntry>& trace() const;
  int lookups() const;  // name lookups, counted apart from the invocations

  // The result file: level, state, trace, lookups, messages, exit code.
  nlohmann::json ResultJson(const std::vector<platform::ShownMessage>& messages,
                            std::optional<int> exit_code) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standin
