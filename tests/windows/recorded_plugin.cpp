// The plug-in that vokstandin.exe starts for the recording test under wine:
// Twinfold.exe run through the recorder, as a designer runs it. vokstandin
// has registered "VOK.App" as the editor does by the time it starts this
// program, so that the recorder shadows the editor's registration:
//
//   1. vokrecord start RECORDING (this user's VOK.App becomes the recorder);
//   2. wine resolves no class of the user's own (HKCU\Software\Classes), so
//      the recorder's two keys are copied to the machine-wide classes of
//      this test's private prefix, where wine looks;
//   3. Twinfold.exe runs, its message boxes read and answered here;
//   4. the machine-wide keys are put back, then vokrecord stop.
//
// It writes what it saw (the registry after each step, the boxes, the exit
// codes) as JSON to REPORT and exits with Twinfold's exit code. A plug-in is
// started with no arguments: the paths are this build's and the files are
// in the temporary folder (RecordedRunFiles). TWINFOLD_RECORDED_PROGRAM
// names another plug-in program to run in Twinfold's place (the COM
// benchmark's, for the recorder's cost).
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "host/com/com_api.h"
#include "platform/windows/unique_handles.h"
#include "platform/windows/wide_text.h"
#include "recorder/registration.h"
#include "tests/windows/recorded_run_files.h"

namespace {

using nlohmann::json;
using platform::windows::Narrow;
using platform::windows::RegistryKey;
using windows_test::ProgramRun;
using windows_test::RunProgram;

std::optional<std::wstring> Read(HKEY root, const std::wstring& path, const wchar_t* name) {
  RegistryKey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
  wchar_t value[1024] = {};
  DWORD size = sizeof value - sizeof(wchar_t), type = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
      ERROR_SUCCESS)
    return {};
  return std::wstring(value);
}

void Write(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  RegistryKey key;
  RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
  RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

json Text(const std::optional<std::wstring>& value) {
  return value ? json(Narrow(*value)) : json(nullptr);
}

const std::wstring kProgIdClass = L"Software\\Classes\\VOK.App\\CLSID";

std::wstring ProxyKey() {
  return L"Software\\Classes\\CLSID\\" + recorder::ClassIdText(recorder::kProxyClassId);
}

// This user's registry as far as the recorder touches it.
json UserKeys() {
  return {
      {"vok_app", Text(Read(HKEY_CURRENT_USER, kProgIdClass, nullptr))},
      {"proxy_server", Text(Read(HKEY_CURRENT_USER, ProxyKey() + L"\\InprocServer32", nullptr))},
      {"threading",
       Text(Read(HKEY_CURRENT_USER, ProxyKey() + L"\\InprocServer32", L"ThreadingModel"))},
      {"state", Text(Read(HKEY_CURRENT_USER, recorder::kStateKey, L"Recording"))}};
}

}  // namespace

int wmain() {
  const windows_test::RecordedRunFiles files;
  json report;
  report["before"] = UserKeys();
  report["machine_before"] = Text(Read(HKEY_LOCAL_MACHINE, kProgIdClass, nullptr));

  const ProgramRun start =
      RunProgram(files.vokrecord, L"start \"" + files.recording + L"\"", false);
  report["start_exit"] = start.exit_code;
  report["started"] = UserKeys();

  // Wine's own limit: the shadowing, made machine-wide in this prefix.
  const std::optional<std::wstring> machine = Read(HKEY_LOCAL_MACHINE, kProgIdClass, nullptr);
  const std::optional<std::wstring> proxy_dll =
      Read(HKEY_CURRENT_USER, ProxyKey() + L"\\InprocServer32", nullptr);
  if (proxy_dll) {
    Write(HKEY_LOCAL_MACHINE, ProxyKey() + L"\\InprocServer32", nullptr, *proxy_dll);
    Write(HKEY_LOCAL_MACHINE, ProxyKey() + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    Write(HKEY_LOCAL_MACHINE, kProgIdClass, nullptr,
          *Read(HKEY_CURRENT_USER, kProgIdClass, nullptr));
  }

  std::wstring program = files.twinfold;
  if (const wchar_t* other = _wgetenv(L"TWINFOLD_RECORDED_PROGRAM")) program = other;
  const ProgramRun twinfold = RunProgram(program, L"", true);
  report["twinfold_ended"] = twinfold.ended;
  report["twinfold_exit"] = twinfold.exit_code;
  report["messages"] = json::array();
  for (const platform::ShownMessage& m : twinfold.boxes)
    report["messages"].push_back({{"caption", m.caption}, {"type", m.type}, {"text", m.text}});

  if (machine) Write(HKEY_LOCAL_MACHINE, kProgIdClass, nullptr, *machine);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, ProxyKey().c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, ProxyKey().c_str());

  const ProgramRun stop = RunProgram(files.vokrecord, L"stop", false);
  report["stop_exit"] = stop.exit_code;
  report["stopped"] = UserKeys();
  report["machine_after"] = Text(Read(HKEY_LOCAL_MACHINE, kProgIdClass, nullptr));

  std::ofstream(files.report.c_str()) << report.dump(2);
  return static_cast<int>(twinfold.exit_code);
}
