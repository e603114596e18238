#include "benchmarks/replay.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "standin/objects/host_object.h"

namespace bench {
namespace {

const std::string& LabelOf(const host::ObjectRef& object) {
  const auto* served = dynamic_cast<const standin::HostObject*>(object.get());
  if (served == nullptr) throw std::logic_error("an object that the stand-in did not make");
  return served->label();
}

}  // namespace

Replay::Replay(const standin::Scenario& scenario, const standin::Trace& trace) {
  standin::Session session(scenario);
  std::unordered_map<std::string, std::size_t> slot_of{{"App", 0}};
  std::vector<host::ObjectRef> objects{session.App()};
  for (const standin::TraceEntry entry : trace) {
    const auto target = slot_of.find(entry.object);
    if (target == slot_of.end()) throw std::logic_error("a call on an unknown " + entry.object);
    Call call;
    call.target = target->second;
    call.form = entry.form;
    if (!objects[call.target]->Lookup(entry.member, call.member)) {
      throw std::logic_error("no member " + entry.member + " on " + entry.object);
    }
    for (std::size_t i = 0; i < entry.args_in.size(); ++i) {
      call.args.push_back({entry.args_in[i], entry.passing[i]});
    }
    std::vector<host::Arg> args = call.args;
    const host::Variant result = objects[call.target]->Invoke(call.member, call.form, args);
    if (result.type() == host::VarType::Object && result.object()) {
      const auto [slot, made] = slot_of.emplace(LabelOf(result.object()), objects.size());
      if (made) objects.push_back(result.object());
      call.result = slot->second;
    }
    calls_.push_back(std::move(call));
  }
  slots_ = objects.size();
}

std::size_t Replay::Run(standin::Session& session) const {
  std::vector<host::ObjectRef> objects(slots_);
  objects[0] = session.App();
  std::vector<host::Arg> args;
  for (const Call& call : calls_) {
    args = call.args;
    host::Variant result = objects[call.target]->Invoke(call.member, call.form, args);
    if (call.result != 0) objects[call.result] = result.object();
  }
  return calls_.size();
}

}  // namespace bench
