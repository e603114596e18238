#include "standin/files/result_json.h"

#include "standin/files/scenario_json.h"
#include "standin/files/typed_value_json.h"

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
  out["result_asked"] = e.result_asked;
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

ordered_json ResultJson(const Scenario& before, const Scenario& now,
                        const std::vector<TraceEntry>& trace, int lookups,
                        const std::vector<platform::ShownMessage>& messages,
                        std::optional<int> exit_code) {
  ordered_json out;
  out["before"] = {{"host", HostToJson(before.state)}, {"level", LevelToJson(before.level)}};
  out["host"] = HostToJson(now.state);
  out["level"] = LevelToJson(now.level);
  out["trace"] = ordered_json::array();
  for (const TraceEntry& e : trace) out["trace"].push_back(TraceJson(e));
  out["lookups"] = lookups;
  out["messages"] = ordered_json::array();
  for (const platform::ShownMessage& m : messages)
    out["messages"].push_back({{"caption", m.caption}, {"type", m.type}, {"text", m.text}});
  out["exit_code"] = exit_code ? ordered_json(*exit_code) : ordered_json(nullptr);
  return out;
}

}  // namespace standin
