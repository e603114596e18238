#include "plugin/reported_run.h"

#include <exception>
#include <new>

#include "platform/error.h"
#include "platform/report.h"

namespace {

// Reports an error that is not one of the program's own kinds (one of the
// run-time's), located at this handler in the program's own module.
TWINFOLD_NOINLINE void ReportForeignError(const char* kind, const char* message) {
  platform::ShowReport(platform::Error(kind, message, __builtin_return_address(0)));
}

}  // namespace

int RunPluginReported(void (*run)()) {
  try {
    run();
    return 0;
  } catch (const platform::Error& error) {
    platform::ShowReport(error);
  } catch (const std::bad_alloc& error) {
    ReportForeignError("EOutOfMemory", error.what());
  } catch (const std::exception& error) {
    ReportForeignError("Exception", error.what());
  } catch (...) {
    ReportForeignError("Exception", "");
  }
  return 1;
}
