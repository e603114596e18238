// A small plug-in for the two-process tests of `vokstandin run`: connects to
// "VOK.App" as Twinfold does, reads Version, calls GetCurSF with two
// by-reference integers and shows what it got in a message box:
//   "VERSION <version> SURFACE <sector> <surface>."
// PROBE_EXIT_CODE chooses its exit code (default 0). PROBE_MODE after the
// box: "crash" aborts, "hang" waits forever, "leave-helper" leaves a process
// behind that keeps the connection and standard error open for a minute
// (its pid written to PROBE_HELPER_PID_FILE), "hang-with-helper" leaves one
// and waits forever. With PROBE_READY_FILE it writes the pid of its parent
// (vokstandin) there after the box, and with PROBE_GO_FILE it then waits
// (a minute at most) until that file exists, connection still open.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "host/auto_object.h"
#include "host/convert.h"
#include "platform/error.h"
#include "platform/message_box.h"

int main() {
  const char* mode = std::getenv("PROBE_MODE");
  const char* code = std::getenv("PROBE_EXIT_CODE");
  host::StartComponentServices();
  try {
    host::AutoObject app = host::CreateObject("VOK.App");
    const double version = host::ToDouble(app.read("Version"));
    std::int32_t sector = -1, surface = -1;
    app.perform("GetCurSF", host::ByRef(sector), host::ByRef(surface));
    char text[128];
    std::snprintf(text, sizeof text, "VERSION %g SURFACE %d %d.", version, sector, surface);
    std::cout << "probe: on standard output" << std::endl;
    std::cerr << "probe: a line of its own on standard error" << std::endl;
    platform::ShowMessageBox("Twinfold", text, platform::kMbOk | platform::kMbIconWarning);
    if (const char* ready = std::getenv("PROBE_READY_FILE")) {
      const std::string written = std::string(ready) + ".part";
      std::ofstream(written) << ::getppid();
      std::filesystem::rename(written, ready);
    }
    if (const char* go = std::getenv("PROBE_GO_FILE")) {
      for (int i = 0; i < 6000 && !std::filesystem::exists(go); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      app.read("Version");  // still served
    }
    const std::string chosen = mode != nullptr ? mode : "";
    if (chosen == "crash") std::abort();
    if (chosen == "leave-helper" || chosen == "hang-with-helper") {
      const pid_t helper = ::fork();
      if (helper == 0) {
        ::close(STDOUT_FILENO);
        ::sleep(60);
        ::_exit(0);
      }
      if (const char* pid_file = std::getenv("PROBE_HELPER_PID_FILE")) {
        std::ofstream(pid_file) << helper;
      }
    }
    if (chosen == "hang" || chosen == "hang-with-helper") {
      while (true) ::pause();
    }
  } catch (const platform::Error& e) {
    platform::ShowMessageBox("Probe", e.kind() + ": " + e.message(), platform::kMbOk);
    return 1;
  }
  host::StopComponentServices();
  return code != nullptr ? std::atoi(code) : 0;
}
