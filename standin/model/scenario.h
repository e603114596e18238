// A scenario of the stand-in host: the editor state and level it starts
// from, and the answers and faults that change what members do. Plain data,
// no behaviour; standin/files reads and writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/call_form.h"
#include "standin/model/model.h"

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
// Missing it counts the name lookups instead (and the kind's objects then
// keep no member ids: each reference looks its members up). `form`, when
// given, limits the fault (and its count) to invocations in that form.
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

}  // namespace standin
