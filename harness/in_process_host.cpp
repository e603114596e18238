/*
 * Puts a message box sink, a decimal separator and a class-table entry in place for the plug-in
 * run that Run starts. These belong to the process, not to the object, so two hosts alive together
 * would overwrite each other's.
 */
#include "harness/in_process_host.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "host/auto_object.h"
#include "platform/fpu.h"
#include "platform/number_text.h"
#include "plugin/reported_run.h"
#include "plugin/vok_plugins.h"

namespace harness {

InProcessHost::InProcessHost() {
  platform::SetUpFloatingPoint();
  platform::SetDecimalSeparator('.');
  platform::SetMessageBoxSink(
      [this](std::string_view caption, std::string_view text, std::uint32_t type) {
        messages.push_back({std::string(caption), type, std::string(text)});
      });
}

InProcessHost::~InProcessHost() {
  Withdraw();
  // The sink captures this object, so it goes before `messages` is destroyed.
  platform::SetMessageBoxSink({});
  platform::SetDecimalSeparator('.');
}

void InProcessHost::Serve(standin::Session& session) {
  // The old registration goes before the new one: both name "VOK.App".
  registration_.reset();
  // Assignment alone would construct the new registration first; the old one's destructor would
  // then erase the entry just made.
  registration_ =
      std::make_unique<host::ClassRegistration>("VOK.App", [&session] { return session.App(); });
}

void InProcessHost::Withdraw() {
  HostApp.reset();
  MirrorPlane = {};
  registration_.reset();
}

int InProcessHost::Run() { return RunPluginReported(RunPlugin); }

}  // namespace harness
