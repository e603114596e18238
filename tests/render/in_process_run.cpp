/*
 * Runs the plug-in inside the test process and returns the outcome as parsed JSON or as a run
 * record. The helpers build on each other: a scenario is loaded, run, written as result text and
 * read back, so tests see what a reader of the file would.
 */
#include "tests/render/in_process_run.h"

#include <sstream>

#include "harness/in_process_host.h"
#include "standin/files/result_json.h"
#include "standin/session.h"

namespace render_test {

std::string ExamplePath(const std::string& name) {
  return std::string(TWINFOLD_SOURCE_DIR) + "/examples/" + name;
}

nlohmann::json RunInProcess(const standin::Scenario& scenario) {
  // Declared before the host, so the session is destroyed after the host that serves it.
  standin::Session session(scenario);
  harness::InProcessHost host;
  host.Serve(session);
  const int exit_code = host.Run();
  host.Withdraw();
  std::ostringstream result;
  standin::WriteResultJson(result, session.before(), session.now(), session.trace(),
                           session.lookups(), host.messages, exit_code, {},
                           session.declares_types());
  return nlohmann::json::parse(result.str());
}

nlohmann::json ExampleResult(const std::string& name) {
  return RunInProcess(standin::LoadScenario(ExamplePath(name)));
}

standin::render::RunRecord ExampleRun(const std::string& name) {
  return standin::render::RunRecordFromJson(ExampleResult(name), name);
}

}  // namespace render_test
