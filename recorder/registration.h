// The recorder's place in the registry, for the current user only.
//
// `vokrecord start` registers the recording proxy (vokrecord_proxy.dll) as a
// class of this user's, and points this user's "VOK.App" at it, in place
// of the editor's machine-wide registration; the proxy creates the editor's
// object by the editor's own class. What it shadows, and where the run is
// recorded, is kept beside it, so that `stop` can put the registry back as
// it was even after a crash, and a second `start` stops the first:
//
//   HKCU\Software\Classes\VOK.App\CLSID                    = {proxy}
//   HKCU\Software\Classes\CLSID\{proxy}\InprocServer32     = ...\vokrecord_proxy.dll, Apartment
//   HKCU\Software\Twinfold\vokrecord                        what was there, the editor's class,
//                                                           the recording's path
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/com/com_api.h"

namespace recorder {

// {5E0C3B8A-7D21-4C6E-9A14-2F6B8D0E4C71}
inline constexpr CLSID kProxyClassId = {
    0x5e0c3b8a, 0x7d21, 0x4c6e, {0x9a, 0x14, 0x2f, 0x6b, 0x8d, 0x0e, 0x4c, 0x71}};

inline constexpr wchar_t kProgId[] = L"VOK.App";
inline constexpr wchar_t kStateKey[] = L"Software\\Twinfold\\vokrecord";

// A recording set up by `start`, as the registry holds it.
struct RecorderState {
  std::wstring recording;   // the file of the first run
  std::wstring real_class;  // the editor's class, "{...}"
  std::wstring proxy_path;  // the proxy's DLL
  // What this user's "VOK.App" held before: whether the key and its CLSID
  // key were there, and the CLSID key's value.
  bool had_prog_id_key = false;
  bool had_clsid_key = false;
  std::optional<std::wstring> previous_class;
};

std::wstring ClassIdText(const CLSID& id);

// The class that "VOK.App" names machine-wide; none when it is not there.
std::optional<std::wstring> MachineClass();
// The class that this user's "VOK.App" names; none when it is not there.
std::optional<std::wstring> UserClass();

// The state of a recording set up, or none.
std::optional<RecorderState> ReadState();

// Registers the proxy and shadows "VOK.App" for this user. Raises
// std::runtime_error saying what failed (what was written is taken back).
void Shadow(const RecorderState& state);

// Puts the registry back as `state` says it was; also takes away any
// registration of the proxy left without a state. What it did, for the user.
std::vector<std::string> Restore(const std::optional<RecorderState>& state);

}  // namespace recorder
