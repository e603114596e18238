// A plug-in program for measuring runs through COM: Twinfold's run, made
// with member ids kept (or, with TWINFOLD_BENCH_NAIVE=1, with naive late
// binding: a look-up before every call), its time and the requests sent to
// the host written to the file named by TWINFOLD_BENCH_OUT as one line:
//   seconds invokes lookups type_requests type_attributes
//   invoke_seconds lookup_seconds type_seconds releases release_seconds
//   connect_seconds
// (type_requests counts GetTypeInfo and GetTypeAttr, type_attributes the
// GetTypeAttr among them; the *_seconds the time spent waiting on each kind
// of request; releases the host objects let go of during the run;
// connect_seconds the time taken to get "VOK.App").
// The run's message boxes wait for a person (here for vokstandin to find and
// close them, 150-200 ms each), which is no part of what the run costs: they
// are kept back during the timed run and shown, as they came, after it.
// It is started by `vokstandin run` in place of Twinfold.exe.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/auto_object.h"
#include "host/com/com_dispatch.h"
#include "platform/fpu.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "plugin/vok_plugins.h"

int main() {
  platform::SetUpFloatingPoint();
  platform::ReadDecimalSeparator();
  host::StartComponentServices();
  const char* naive = std::getenv("TWINFOLD_BENCH_NAIVE");
  host::SetNaiveLateBinding(naive != nullptr && std::string(naive) == "1");

  std::vector<platform::ShownMessage> boxes;
  platform::SetMessageBoxSink(
      [&boxes](std::string_view caption, std::string_view text, std::uint32_t type) {
        boxes.push_back({std::string(caption), type, std::string(text)});
      });
  int exit_code = 0;
  const auto start = std::chrono::steady_clock::now();
  try {
    RunPlugin();
  } catch (...) {
    exit_code = 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The counts of the run itself, before the application object's release.
  if (const char* out = std::getenv("TWINFOLD_BENCH_OUT")) {
    const host::com::RequestCounts& sent = host::com::Requests();
    std::ofstream(out) << seconds << ' ' << sent.invokes << ' ' << sent.lookups << ' '
                       << sent.type_requests << ' ' << sent.type_attributes << ' '
                       << sent.invoke_ns * 1e-9 << ' ' << sent.lookup_ns * 1e-9 << ' '
                       << sent.type_ns * 1e-9 << ' ' << sent.releases << ' '
                       << sent.release_ns * 1e-9 << ' ' << sent.connect_ns * 1e-9 << '\n';
  }
  platform::SetMessageBoxSink({});
  for (const platform::ShownMessage& box : boxes) {
    platform::ShowMessageBox(box.caption, box.text, box.type);
  }
  HostApp.reset();
  host::StopComponentServices();
  return exit_code;
}
