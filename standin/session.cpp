#include "standin/session.h"

#include "standin/objects/app_object.h"
#include "standin/objects/host_core.h"

namespace standin {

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

host::ObjectRef Session::App() { return HandOut<AppObject>(impl_->core); }

void Session::DeclareTypes(bool on) { impl_->core->declare_types = on; }
bool Session::declares_types() const { return impl_->core->declare_types; }

Level& Session::level() { return impl_->core->scenario.level; }
EditorState& Session::state() { return impl_->core->scenario.state; }
const Scenario& Session::before() const { return impl_->before; }
const Scenario& Session::now() const { return impl_->core->scenario; }
Scenario Session::Snapshot() const { return impl_->core->scenario; }
const Trace& Session::trace() const { return impl_->core->trace; }
int Session::lookups() const { return impl_->core->lookups; }

}  // namespace standin
