// A session of the stand-in host: one scenario loaded, its application
// object served to a plug-in (in process or through a server), and what
// happened written back as a result. A session is used from one thread at a
// time. Host objects handed out keep working while the session lives; after
// it has gone every call on them fails with the status of a server that is
// no longer there.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/dispatch.h"
#include "platform/message_box.h"
#include "standin/model.h"

namespace standin {

// A member that answers with a given value instead of the model's own: the
// call is traced as usual, the model is neither asked nor changed, and the
// value is the result. Answers apply to reads and calls, not to writes.
// object: a kind ("App", "Level", "Sector", "Surface", "Thing", "Light"),
// applying to every object of that kind, or one object's label
// ("Sector[2]", "Surface[2,0]", "Thing[1]", "Light[0]").
// args: when given, the answer applies only to invocations with exactly
// these arguments (numbers compared by value, so 3 matches 3.0; other
// values by type and value); when absent, to every invocation.
// The first answer that applies, in file order, wins.
struct Answer {
  std::string object;
  std::string member;
  Variant value;
  std::optional<std::vector<Variant>> args;
};

// A member that fails. kind Exception: a host exception with `description`
// (the plug-in sees EOleException); Status: a failed status (EOleSysError);
// Missing: the object does not offer the member at all (EOleError).
// object: a kind or one object's label, as for Answer.
// `call` is the 1-based number of the invocation of that member (counted
// over all objects that `object` names) that fails; 0 means every one. For
// Missing it counts the name lookups instead. `form`, when given, limits
// the fault (and its count) to invocations in that form.
// For Status, `description` is the system's text for the status (empty:
// none, so the plug-in sees "OLE error %.8x").
struct Fault {
  enum class Kind { Exception, Status, Missing };
  std::string object;
  std::string member;
  int call = 1;
  Kind kind = Kind::Exception;
  std::string description;
  std::int32_t status = 0;
  std::optional<host::CallForm> form;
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

// Files are written with their fields in a fixed, readable order
// (ordered_json converts to nlohmann::json where a caller wants that).
Scenario ParseScenario(const nlohmann::json& json);          // raises ScenarioError
Scenario ParseScenario(const nlohmann::ordered_json& json);  // raises ScenarioError
Scenario LoadScenario(const std::string& path);              // raises ScenarioError
// Reads a JSON file; raises ScenarioError when it cannot be read or parsed.
nlohmann::json ReadJsonFile(const std::string& path);
nlohmann::ordered_json ScenarioToJson(const Scenario& scenario);

// One invocation as the host saw it.
struct TraceEntry {
  std::string object;  // "App", "Level", "Sector[2]", "Surface[2,0]", "Thing[1]", "Light[0]"
  std::string member;
  host::CallForm form = host::CallForm::Call;
  std::vector<Variant> args_in;
  std::vector<Variant> args_out;       // by-reference arguments after the call (others as in)
  std::vector<host::Passing> passing;  // how each argument was passed
  Variant result;
  std::string error;  // the failure raised, if any: "EOleException: Sector index 7 out of range"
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
  const Scenario& before() const;  // the scenario as it was loaded
  Scenario Snapshot() const;       // the scenario as it stands now
  const std::vector<TraceEntry>& trace() const;
  int lookups() const;  // name lookups, counted apart from the invocations

  // The result file: level, state, trace, lookups, messages, exit code.
  nlohmann::ordered_json ResultJson(const std::vector<platform::ShownMessage>& messages,
                                    std::optional<int> exit_code) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A JSON document as the stand-in host writes its files: indent 2, arrays
// and objects that fit on one line kept on one line, a final line break,
// text that is not valid UTF-8 written with U+FFFD in its place.
std::string JsonText(const nlohmann::ordered_json& json);

}  // namespace standin
