#include "tests/render/in_process_run.h"

#include <sstream>

#include "host/class_table.h"
#include "platform/error.h"
#include "platform/fpu.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/report.h"
#include "plugin/vok_plugins.h"
#include "standin/files/result_json.h"
#include "standin/session.h"

namespace render_test {

std::string ExamplePath(const std::string& name) {
  return std::string(TWINFOLD_SOURCE_DIR) + "/examples/" + name;
}

nlohmann::json RunInProcess(const standin::Scenario& scenario) {
  platform::SetUpFloatingPoint();
  platform::SetDecimalSeparator('.');
  std::vector<platform::ShownMessage> messages;
  platform::SetMessageBoxSink(
      [&](std::string_view caption, std::string_view text, std::uint32_t type) {
        messages.push_back({std::string(caption), type, std::string(text)});
      });
  int exit_code = 0;
  {
    standin::Session session(scenario);
    host::ClassRegistration registration("VOK.App", [&] { return session.App(); });
    try {
      RunPlugin();
    } catch (const platform::Error& error) {
      platform::ShowReport(error);
      exit_code = 1;
    }
    HostApp.reset();
    MirrorPlane = {};
    platform::SetMessageBoxSink({});
    std::ostringstream result;
    standin::WriteResultJson(result, session.before(), session.now(), session.trace(),
                             session.lookups(), messages, exit_code);
    return nlohmann::json::parse(result.str());
  }
}

nlohmann::json ExampleResult(const std::string& name) {
  return RunInProcess(standin::LoadScenario(ExamplePath(name)));
}

standin::render::RunRecord ExampleRun(const std::string& name) {
  return standin::render::RunRecordFromJson(ExampleResult(name), name);
}

}  // namespace render_test
