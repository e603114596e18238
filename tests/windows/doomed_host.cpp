// A stand-in host that dies in the middle of a run, for the runs under
// wine: serves a scenario as "VOK.App" through COM, as `vokstandin run`
// does, and ends its own process at once (exit code 9, no answer) when it
// receives its n-th invocation. It writes READY_FILE once it serves, and
// serves for two minutes at most.
//
//   doomed_host.exe SCENARIO N READY_FILE
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "host/com/com_api.h"
#include "standin/com_server/class_server.h"
#include "standin/files/scenario_json.h"
#include "standin/server/plugin_runner.h"
#include "standin/session.h"
#include "tests/faults/doomed_object.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: doomed_host SCENARIO N READY_FILE\n";
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
  {
    standin::Session session(standin::LoadScenario(argv[1]));
    // A class id of its own: the registration of a process that was killed
    // stays behind in the system, and must not stand in the way of the
    // hosts served after it.
    CLSID class_id;
    if (FAILED(CoCreateGuid(&class_id))) return 3;
    standin::com::ClassServer server(standin::kHostProgId, class_id,
                                     faults_test::Doomed(session.App(), std::atoi(argv[2]), [] {
                                       TerminateProcess(GetCurrentProcess(), 9);
                                     }));
    std::ofstream(argv[3]) << "ready\n";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  CoUninitialize();
  return 4;  // never killed
}
