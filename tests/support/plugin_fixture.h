// The plug-in against the stand-in host in this very process: the session's
// application object answers to "VOK.App", message boxes are captured, and
// the session's trace shows every host call that the plug-in made.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/in_process_host.h"
#include "host/dispatch.h"
#include "host/variant.h"
#include "platform/message_box.h"
#include "plugin/vok_plugins.h"
#include "standin/model/trace.h"
#include "standin/session.h"
#include "tests/support/case_name.h"
#ifndef _WIN32
#include "harness/runtime_dir.h"
#endif

namespace plugin_test {

using host::CallForm;
using host::Variant;

// One argument of an expected host call: a value passed by value, a value
// passed by reference (Ref), or a by-reference output whose incoming value
// does not matter (Out).
struct Passed {
  template <class T>
  Passed(T value) : value(Variant(value)) {}
  Variant value;
  bool by_ref = false;
  bool any_value = false;
};
template <class T>
Passed Ref(T value) {
  Passed p(value);
  p.by_ref = true;
  return p;
}
Passed Out();

// One expected host call. A call whose result is not used is expected in
// the form CallForm::CallNoResult: it asks the host for no result.
struct Expected {
  std::string object;
  CallForm form;
  std::string member;
  std::vector<Passed> args = {};
};

// The trace from `first` on, one line per call, e.g.
//   Level call GetSector(ref I4 2)
//   App call SendKey(I4 0, I4 65), no result
// Where `pattern` expects an Out at an argument, the line shows "ref ?".
std::vector<std::string> TraceLines(const standin::Trace& trace, std::size_t first = 0,
                                    const std::vector<Expected>& pattern = {});
std::vector<std::string> ExpectedLines(const std::vector<Expected>& calls);

// How many calls of `member` the trace holds (on any object).
int CountCalls(const standin::Trace& trace, std::string_view member);

// A case of a table of cases prints as its name.
using test_support::PrintTo;

// A message box as the plug-in shows its messages.
platform::ShownMessage Message(std::string text);

class StandinTest : public testing::Test {
 private:
  // First of all members: its set-up comes before the others' and its
  // clearing of the plug-in's state after them.
  harness::InProcessHost host_;

 protected:
  void TearDown() override;

  // Loads the scenario and serves its application object as "VOK.App".
  void Start(standin::Scenario scenario);
  // A session that nothing can reach: not registered in the process, and
  // local servers looked for in an empty runtime directory of its own.
  void StartUnreachable(standin::Scenario scenario);
  // Sets HostApp as the connection step does, so that one routine can run
  // by itself; with a plane, also MirrorPlane, as the plane capture would.
  void Connect();
  void Connect(const Plane& plane);

  standin::Session& session() { return *session_; }
  standin::Level& level() { return session_->level(); }
  standin::EditorState& state() { return session_->state(); }
  const standin::Trace& trace() const { return session_->trace(); }

  std::vector<platform::ShownMessage>& messages = host_.messages;

 private:
  void Load(standin::Scenario scenario);

  std::unique_ptr<standin::Session> session_;
#ifndef _WIN32
  // The local-socket servers of POSIX are found in XDG_RUNTIME_DIR; a COM
  // local server under Windows is found by its registration instead.
  std::optional<harness::TempRuntimeDir> own_runtime_dir_;
#endif
};

}  // namespace plugin_test
