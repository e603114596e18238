// RunPluginProgram on Windows: "VOK.App" served as a COM local server from this
// thread's apartment, the program started as the editor starts a plug-in,
// and its message boxes read from the screen while it runs.
#include <chrono>
#include <cstdio>
#include <string>

#include "host/com/com_api.h"
#include "platform/windows/system_text.h"
#include "platform/windows/unique_handles.h"
#include "platform/windows/wide_text.h"
#include "standin/com_server/box_watcher.h"
#include "standin/com_server/class_server.h"
#include "standin/server/plugin_runner.h"

namespace standin {
namespace {

using Clock = std::chrono::steady_clock;
using platform::windows::ProcessHandles;

// Component services for this thread, apartment-threaded, as long as it
// lives.
class Apartment {
 public:
  Apartment() {
    const HRESULT status = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(status)) throw Error(Error::Kind::NotRun, "Cannot start the component services.");
  }
  ~Apartment() { CoUninitialize(); }
};

// Started with no arguments, its standard handles this process's own.
ProcessHandles Start(const std::string& program) {
  const std::wstring path = platform::windows::Widen(program);
  std::wstring command_line = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &info)) {
    const DWORD error = GetLastError();
    throw Error(Error::Kind::NotRun,
                "Cannot start " + program + ": " + platform::windows::SystemText(error));
  }
  return ProcessHandles(info);
}

// Serves the apartment's callers until the process has ended or the time is
// up. True when it ended.
bool ServeUntilEnd(HANDLE process, std::chrono::seconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE,
                                                 static_cast<DWORD>(left.count()), QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke == WAIT_TIMEOUT) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// An exit code with the error severity of a system status is an exception
// that ended the process (an access violation, for example).
bool IsCrash(DWORD code) { return code >= 0xC0000000u; }

}  // namespace

RunOutcome RunPluginProgram(host::ObjectRef app, const std::string& program,
                            std::chrono::seconds timeout, Rendezvous, HostDispatch dispatch,
                            std::chrono::milliseconds) {
  Apartment apartment;
  std::optional<com::ClassServer> server;
  server.emplace(
      kHostProgId, com::kStandInHostClassId, std::move(app),
      dispatch == HostDispatch::System ? com::DispatchKind::System : com::DispatchKind::Own);

  const ProcessHandles child = Start(program);
  com::BoxWatcher watcher(child.id);
  RunOutcome outcome;
  if (ServeUntilEnd(child.process.get(), timeout)) {
    DWORD code = 0;
    GetExitCodeProcess(child.process.get(), &code);
    if (IsCrash(code)) {
      char text[64];
      std::snprintf(text, sizeof text, "the plug-in ended with exception 0x%08lX",
                    static_cast<unsigned long>(code));
      outcome.failure = text;
    } else {
      outcome.exit_code = static_cast<int>(code);
    }
  } else {
    TerminateProcess(child.process.get(), 1);
    WaitForSingleObject(child.process.get(), INFINITE);
    outcome.failure =
        "the plug-in did not end within " + std::to_string(timeout.count()) + " s and was stopped";
  }
  outcome.messages = watcher.Stop();
  server.reset();
  return outcome;
}

}  // namespace standin
