#include "standin/session.h"

#include "standin/app_object.h"
#include "standin/host_core.h"
#include "standin/scenario_json.h"
#include "standin/typed_value_json.h"

namespace standin {
namespace {

using nlohmann::ordered_json;

const char* PassingName(host::Passing passing) {
  switch (passing) {
    case host::Passing::ByValue:
      return "val";
    case host::Passing::ByRef:
      return "ref";
    case host::Passing::ByRefAny:
      return "any";
  }
  return "";
}

ordered_json Values(const std::vector<Variant>& values) {
  ordered_json out = ordered_json::array();
  for (const Variant& v : values) out.push_back(TypedValueToJson(v));
  return out;
}

ordered_json TraceJson(const TraceEntry& e) {
  ordered_json out;
  out["object"] = e.object;
  out["member"] = e.member;
  out["form"] = host::CallFormName(e.form);
  ordered_json passing = ordered_json::array();
  for (host::Passing p : e.passing) passing.push_back(PassingName(p));
  out["passing"] = passing;
  out["in"] = Values(e.args_in);
  out["out"] = Values(e.args_out);
  out["result"] = TypedValueToJson(e.result);
  if (!e.error.empty()) out["error"] = e.error;
  return out;
}

}  // namespace

struct Session::Impl {
  Scenario before;
  std::shared_ptr<Core> core = std::make_shared<Core>();
};

Session::Session(Scenario scenario) : impl_(std::make_unique<Impl>()) {
  impl_->before = scenario;
  impl_->core->fault_matches.assign(scenario.faults.size(), 0);
  impl_->core->scenario = std::move(scenario);
}

Session::~Session() = default;

host::ObjectRef Session::App() { return std::make_shared<AppObject>(impl_->core); }

Level& Session::level() { return impl_->core->scenario.level; }
EditorState& Session::state() { return impl_->core->scenario.state; }
const Scenario& Session::before() const { return impl_->before; }
Scenario Session::Snapshot() const { return impl_->core->scenario; }
const std::vector<TraceEntry>& Session::trace() const { return impl_->core->trace; }
int Session::lookups() const { return impl_->core->lookups; }

ordered_json Session::ResultJson(const std::vector<platform::ShownMessage>& messages,
                                 std::optional<int> exit_code) const {
  const Scenario& now = impl_->core->scenario;
  ordered_json out;
  out["before"] = {{"host", HostToJson(impl_->before.state)},
                   {"level", LevelToJson(impl_->before.level)}};
  out["host"] = HostToJson(now.state);
  out["level"] = LevelToJson(now.level);
  out["trace"] = ordered_json::array();
  for (const TraceEntry& e : impl_->core->trace) out["trace"].push_back(TraceJson(e));
  out["lookups"] = impl_->core->lookups;
  out["messages"] = ordered_json::array();
  for (const platform::ShownMessage& m : messages)
    out["messages"].push_back({{"caption", m.caption}, {"type", m.type}, {"text", m.text}});
  out["exit_code"] = exit_code ? ordered_json(*exit_code) : ordered_json(nullptr);
  return out;
}

}  // namespace standin
