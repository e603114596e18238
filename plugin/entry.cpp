#include "plugin/entry.h"

#include <iostream>
#include <string>

#include "host/auto_object.h"
#include "platform/fpu.h"
#include "platform/number_text.h"
#include "plugin/reported_run.h"
#include "plugin/vok_plugins.h"

int RunEntry(void (*run)()) {
  platform::SetUpFloatingPoint();
  platform::ReadDecimalSeparator();
  host::StartComponentServices();

  const int exit_code = RunPluginReported(run);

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
