// This build's programs started from the Windows tests under wine: a path
// of the build machine as wine shows it, and a program run to its end with
// its message boxes watched.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/com/com_api.h"
#include "platform/message_box.h"
#include "platform/windows/unique_handles.h"
#include "platform/windows/wide_text.h"
#include "standin/com_server/box_watcher.h"

namespace windows_test {

// A path of the build machine as wine shows it: the root is drive Z:.
inline std::wstring WinePath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return platform::windows::Widen(path);
}

struct ProgramRun {
  bool started = false;
  bool ended = false;  // by itself, within the time limit
  DWORD exit_code = 0;
  std::vector<platform::ShownMessage> boxes;  // when watched
};

// Runs `program` with `arguments` to its end, or kills it after
// `timeout_ms`; with `watch`, reads and answers its message boxes.
inline ProgramRun RunProgram(const std::wstring& program, const std::wstring& arguments, bool watch,
                             DWORD timeout_ms = 60'000) {
  std::wstring command = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ProgramRun run;
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return run;
  run.started = true;
  const platform::windows::ProcessHandles child(info);
  std::optional<standin::com::BoxWatcher> watcher;
  if (watch) watcher.emplace(child.id);
  run.ended = WaitForSingleObject(child.process.get(), timeout_ms) == WAIT_OBJECT_0;
  if (!run.ended) TerminateProcess(child.process.get(), 1);
  GetExitCodeProcess(child.process.get(), &run.exit_code);
  if (watcher) run.boxes = watcher->Stop();
  return run;
}

}  // namespace windows_test
