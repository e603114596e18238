// The program's entry: start-up, one run of the plug-in, shut-down.
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "host/auto_object.h"
#include "platform/error.h"
#include "platform/fpu.h"
#include "platform/number_text.h"
#include "platform/report.h"
#include "plugin/vok_plugins.h"

namespace {

// Reports an error that is not one of the program's own kinds (one of the
// run-time's), located at this handler in the program's own module.
TWINFOLD_NOINLINE void ReportForeignError(const char* kind, const char* message) {
  platform::ShowReport(platform::Error(kind, message, __builtin_return_address(0)));
}

}  // namespace

int main() {
  platform::SetUpFloatingPoint();
  platform::ReadDecimalSeparator();
  host::StartComponentServices();

  int exit_code = 0;
  try {
    RunPlugin();
  } catch (const platform::Error& error) {
    platform::ShowReport(error);
    exit_code = 1;
  } catch (const std::bad_alloc& error) {
    ReportForeignError("EOutOfMemory", error.what());
    exit_code = 1;
  } catch (const std::exception& error) {
    ReportForeignError("Exception", error.what());
    exit_code = 1;
  } catch (...) {
    ReportForeignError("Exception", "");
    exit_code = 1;
  }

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
