// A plug-in program for measuring runs through COM: Twinfold's run, made
// with member ids kept (or, with TWINFOLD_BENCH_NAIVE=1, with naive late
// binding: a look-up before every call), its time and the requests sent to
// the host written to the file named by TWINFOLD_BENCH_OUT as one line:
//   seconds invokes lookups type_requests type_attributes
// (type_requests counts GetTypeInfo and GetTypeAttr, type_attributes the
// GetTypeAttr among them).
// It is started by `vokstandin run` in place of Twinfold.exe.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/auto_object.h"
#include "host/com/com_dispatch.h"
#include "platform/fpu.h"
#include "platform/number_text.h"
#include "plugin/vok_plugins.h"

int main() {
  platform::SetUpFloatingPoint();
  platform::ReadDecimalSeparator();
  host::StartComponentServices();
  const char* naive = std::getenv("TWINFOLD_BENCH_NAIVE");
  host::SetNaiveLateBinding(naive != nullptr && std::string(naive) == "1");

  int exit_code = 0;
  const auto start = std::chrono::steady_clock::now();
  try {
    RunPlugin();
  } catch (...) {
    exit_code = 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  HostApp.reset();
  host::StopComponentServices();

  if (const char* out = std::getenv("TWINFOLD_BENCH_OUT")) {
    const host::com::RequestCounts& sent = host::com::Requests();
    std::ofstream(out) << seconds << ' ' << sent.invokes << ' ' << sent.lookups << ' '
                       << sent.type_requests << ' ' << sent.type_attributes << '\n';
  }
  return exit_code;
}
