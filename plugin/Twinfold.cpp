// The program's entry: start-up, one run of the plug-in, shut-down.
#include <iostream>
#include <string>

#include "host/auto_object.h"
#include "platform/fpu.h"
#include "platform/number_text.h"
#include "plugin/reported_run.h"
#include "plugin/vok_plugins.h"

int main() {
  platform::SetUpFloatingPoint();
  platform::ReadDecimalSeparator();
  host::StartComponentServices();

  const int exit_code = RunPluginReported();

  // After message 1, a person who started the program by hand learns where
  // the host was looked for and how to start one.
  if (const std::string hint = host::FailedConnectionHint(); !hint.empty()) {
    std::cerr << "Twinfold: " << hint << '\n';
  }

  // The host's application object goes before the services that carry it.
  HostApp.reset();
  host::StopComponentServices();
  return exit_code;
}
