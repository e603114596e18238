// vokrecord: records one run of Twinfold in the real editor.
//
//   vokrecord start RECORDING   this user's "VOK.App" becomes the recorder, which
//                               passes every call on to the editor and writes it down
//   vokrecord stop              the registry as it was before start; says what the
//                               recording holds
//
// A second start stops the first (the registry is put back as it was before
// the first), and stop also cleans up after a start or a run that crashed:
// what was shadowed is kept in the registry beside the recorder's keys.
// Exit codes: 0 done, 1 the registry could not be put right, 2 a bad
// command line or a recording that cannot be made.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "host/com/com_api.h"
#include "platform/windows/unique_handles.h"
#include "platform/windows/wide_text.h"
#include "recorder/registration.h"

namespace {

using platform::windows::Narrow;
using platform::windows::Widen;
using recorder::RecorderState;

constexpr char kUsage[] =
    "Usage: vokrecord start RECORDING\n"
    "       vokrecord stop\n"
    "\n"
    "Records one run of Twinfold in VOK, for its maintainers:\n"
    "  start RECORDING  from now on, Twinfold reaches VOK through the recorder, which\n"
    "                   writes every call and the editor's answer into RECORDING\n"
    "                   (a new file); nothing about Twinfold or VOK changes\n"
    "  stop             the recorder is gone again and VOK's registration is as before\n"
    "\n"
    "Start the recorder, run Twinfold once, stop the recorder, send RECORDING.\n"
    "The recorder is registered for the current user only; it needs no administrator.\n";

int Refuse(const std::string& text) {
  std::cerr << "vokrecord: " << text << "\n\n" << kUsage;
  return 2;
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 4] = {};
  const DWORD size = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
  return size && size < MAX_PATH * 4 ? std::wstring(full) : path;
}

std::wstring ProxyPath() {
  wchar_t self[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"vokrecord_proxy.dll";
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Puts back what a start left, saying what it did; false when the user's
// "VOK.App" still names the recorder afterwards.
bool StopAny(const char* why) {
  const std::optional<RecorderState> state = recorder::ReadState();
  const std::vector<std::string> done = recorder::Restore(state);
  if (!done.empty() && why) std::cerr << "vokrecord: " << why << '\n';
  for (const std::string& line : done) std::cerr << "vokrecord: " << line << '\n';
  const std::wstring proxy = recorder::ClassIdText(recorder::kProxyClassId);
  if (recorder::UserClass() == proxy || recorder::ReadState()) {
    std::cerr << "vokrecord: the registry could not be put back: HKCU\\Software\\Classes\\VOK.App "
                 "still names the recorder\n";
    return false;
  }
  if (state) {
    // The runs recorded: the file, and one beside it for each further run.
    const std::wstring& first = state->recording;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(first.c_str(), GetFileExInfoStandard, &data)) {
      std::cerr << "vokrecord: no recording was written to " << Narrow(first) << '\n';
    } else if (data.nFileSizeLow == 0 && data.nFileSizeHigh == 0) {
      DeleteFileW(first.c_str());
      std::cerr << "vokrecord: no run was recorded (was Twinfold started in VOK between start and "
                   "stop?); the empty "
                << Narrow(first) << " is removed\n";
    } else {
      std::cerr << "vokrecord: the run is recorded in " << Narrow(first)
                << " (a second run, if any, in the file named with -2 beside it): send it to "
                   "Twinfold's maintainers\n";
    }
  }
  return true;
}

int Start(const std::wstring& recording_argument) {
  // A start before: stopped first, so that what is shadowed is the editor's
  // own registration, never the recorder's.
  if (!StopAny("a recording was set up already (a second start, or a start without its stop): "
               "it is stopped first"))
    return 1;
  RecorderState state;
  state.recording = FullPath(recording_argument);
  state.proxy_path = ProxyPath();
  if (!Exists(state.proxy_path)) {
    std::cerr << "vokrecord: " << Narrow(state.proxy_path)
              << " is missing: it belongs beside vokrecord.exe\n";
    return 2;
  }
  if (Exists(state.recording)) {
    std::cerr << "vokrecord: " << Narrow(state.recording)
              << " exists already: name a new file (nothing is overwritten)\n";
    return 2;
  }
  // The file is made now, so that a place that cannot be written is said
  // now and not in the middle of the run.
  HANDLE file = CreateFileW(state.recording.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::cerr << "vokrecord: cannot write " << Narrow(state.recording) << '\n';
    return 2;
  }
  CloseHandle(file);

  // The editor's class: its machine-wide registration, else the user's own.
  const std::optional<std::wstring> user = recorder::UserClass();
  const std::optional<std::wstring> machine = recorder::MachineClass();
  if (machine) {
    state.real_class = *machine;
  } else if (user) {
    state.real_class = *user;
  } else {
    DeleteFileW(state.recording.c_str());
    std::cerr << "vokrecord: VOK.App is not registered on this machine: is VOK installed? (start "
                 "VOK once, then the recorder)\n";
    return 2;
  }
  state.previous_class = user;
  platform::windows::RegistryKey key;
  state.had_prog_id_key = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\VOK.App", 0,
                                        KEY_READ, key.put()) == ERROR_SUCCESS;
  state.had_clsid_key = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\VOK.App\\CLSID", 0,
                                      KEY_READ, key.put()) == ERROR_SUCCESS;
  try {
    recorder::Shadow(state);
  } catch (const std::exception& e) {
    DeleteFileW(state.recording.c_str());
    std::cerr << "vokrecord: " << e.what() << "; the registry is as it was\n";
    return 1;
  }
  std::cerr << "vokrecord: recording VOK.App (" << Narrow(state.real_class) << ") to "
            << Narrow(state.recording)
            << " for this user: run Twinfold in VOK once, then run 'vokrecord stop'\n";
  return 0;
}

int Main(int argc, wchar_t** argv) {
  if (argc < 2) return Refuse("a command is required: start or stop");
  const std::wstring command = argv[1];
  if (command == L"--help" || command == L"-h") {
    std::cout << kUsage;
    return 0;
  }
  if (command == L"start") {
    if (argc != 3 || argv[2][0] == L'-') return Refuse("start takes the recording's file name");
    return Start(argv[2]);
  }
  if (command == L"stop") {
    if (argc != 2) return Refuse("stop takes no arguments");
    const std::optional<RecorderState> state = recorder::ReadState();
    const bool any =
        state || recorder::UserClass() == recorder::ClassIdText(recorder::kProxyClassId);
    if (!StopAny(nullptr)) return 1;
    if (!any) std::cerr << "vokrecord: no recording was set up; the registry holds nothing of it\n";
    return 0;
  }
  return Refuse("unknown command '" + Narrow(command) + "'");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "vokrecord: " << e.what() << '\n';
    return 1;
  }
}
