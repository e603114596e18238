/*
 * Keeps a scenario twice: a copy that stays as loaded, and the live one inside the shared state
 * from which the application object is made.
 */
#include "standin/session.h"

#include "standin/objects/app_object.h"
#include "standin/objects/host_state.h"

namespace standin {

struct Session::Impl {
  Scenario before;
  std::shared_ptr<HostState> state = std::make_shared<HostState>();
};

Session::Session(Scenario scenario) : impl_(std::make_unique<Impl>()) {
  impl_->before = scenario;
  // One zero per fault, so three faults give {0, 0, 0}; this and the copy above must come before
  // the move, which may leave `scenario` empty.
  impl_->state->fault_matches.assign(scenario.faults.size(), 0);
  impl_->state->scenario = std::move(scenario);
}

// Defined here because unique_ptr can only delete Impl where its type is complete.
Session::~Session() = default;

host::ObjectRef Session::App() { return HandOut<AppObject>(impl_->state); }

void Session::DeclareTypes(bool on) { impl_->state->declare_types = on; }
bool Session::declares_types() const { return impl_->state->declare_types; }

// Writes through this reference show in now() but not in before().
Level& Session::level() { return impl_->state->scenario.level; }
EditorState& Session::state() { return impl_->state->scenario.state; }
const Scenario& Session::before() const { return impl_->before; }
const Scenario& Session::now() const { return impl_->state->scenario; }
Scenario Session::Snapshot() const { return impl_->state->scenario; }
const Trace& Session::trace() const { return impl_->state->trace; }
int Session::lookups() const { return impl_->state->lookups; }

}  // namespace standin
