#include "recorder/registration.h"

#include <stdexcept>

#include "platform/windows/unique_handles.h"
#include "platform/windows/wide_text.h"

namespace recorder {
namespace {

using platform::windows::RegistryKey;

const std::wstring kClasses = L"Software\\Classes\\";

std::wstring ProgIdKey() { return kClasses + kProgId; }
std::wstring ProxyKey() { return kClasses + L"CLSID\\" + ClassIdText(kProxyClassId); }

bool KeyExists(HKEY root, const std::wstring& path) {
  RegistryKey key;
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::optional<std::wstring> ReadText(HKEY root, const std::wstring& path, const wchar_t* name) {
  RegistryKey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return std::nullopt;
  wchar_t value[1024] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  return std::wstring(value);
}

std::optional<DWORD> ReadNumber(HKEY root, const std::wstring& path, const wchar_t* name) {
  RegistryKey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return value;
}

void Fail(const std::string& what, LSTATUS status) {
  throw std::runtime_error(what + " (error " + std::to_string(status) + ")");
}

RegistryKey Create(const std::wstring& path) {
  RegistryKey key;
  const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
  if (status != ERROR_SUCCESS)
    Fail("cannot write HKCU\\" + platform::windows::Narrow(path), status);
  return key;
}

void WriteText(HKEY key, const wchar_t* name, const std::wstring& value) {
  const LSTATUS status =
      RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) Fail("cannot write a registry value", status);
}

void WriteNumber(HKEY key, const wchar_t* name, DWORD value) {
  const LSTATUS status =
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (status != ERROR_SUCCESS) Fail("cannot write a registry value", status);
}

// Removes a key of this user's with all it holds; true when it is gone.
bool DeleteTree(const std::wstring& path) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return false;
  RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  return !KeyExists(HKEY_CURRENT_USER, path);
}

}  // namespace

std::wstring ClassIdText(const CLSID& id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

std::optional<std::wstring> MachineClass() {
  return ReadText(HKEY_LOCAL_MACHINE, ProgIdKey() + L"\\CLSID", nullptr);
}

std::optional<std::wstring> UserClass() {
  return ReadText(HKEY_CURRENT_USER, ProgIdKey() + L"\\CLSID", nullptr);
}

std::optional<RecorderState> ReadState() {
  const std::optional<std::wstring> recording =
      ReadText(HKEY_CURRENT_USER, kStateKey, L"Recording");
  if (!recording) return std::nullopt;
  RecorderState state;
  state.recording = *recording;
  state.real_class = ReadText(HKEY_CURRENT_USER, kStateKey, L"RealClass").value_or(L"");
  state.proxy_path = ReadText(HKEY_CURRENT_USER, kStateKey, L"Proxy").value_or(L"");
  state.had_prog_id_key = ReadNumber(HKEY_CURRENT_USER, kStateKey, L"HadProgIdKey").value_or(0);
  state.had_clsid_key = ReadNumber(HKEY_CURRENT_USER, kStateKey, L"HadClsidKey").value_or(0);
  state.previous_class = ReadText(HKEY_CURRENT_USER, kStateKey, L"PreviousClass");
  return state;
}

void Shadow(const RecorderState& state) {
  try {
    // What is shadowed is kept first, so that whatever stops `start` in the
    // middle, `stop` knows what to put back.
    {
      RegistryKey key = Create(kStateKey);
      WriteText(key.get(), L"RealClass", state.real_class);
      WriteText(key.get(), L"Proxy", state.proxy_path);
      WriteNumber(key.get(), L"HadProgIdKey", state.had_prog_id_key);
      WriteNumber(key.get(), L"HadClsidKey", state.had_clsid_key);
      if (state.previous_class) WriteText(key.get(), L"PreviousClass", *state.previous_class);
      WriteText(key.get(), L"Recording", state.recording);
    }
    {
      RegistryKey proxy = Create(ProxyKey());
      WriteText(proxy.get(), nullptr, L"VOK.App recorded for Twinfold (vokrecord)");
      RegistryKey server = Create(ProxyKey() + L"\\InprocServer32");
      WriteText(server.get(), nullptr, state.proxy_path);
      WriteText(server.get(), L"ThreadingModel", L"Apartment");
    }
    RegistryKey clsid = Create(ProgIdKey() + L"\\CLSID");
    WriteText(clsid.get(), nullptr, ClassIdText(kProxyClassId));
  } catch (...) {
    Restore(ReadState());
    throw;
  }
}

std::vector<std::string> Restore(const std::optional<RecorderState>& state) {
  std::vector<std::string> done;
  const std::wstring proxy = ClassIdText(kProxyClassId);
  const std::wstring clsid_path = ProgIdKey() + L"\\CLSID";
  const std::optional<std::wstring> now = UserClass();
  if (state) {
    if (state->previous_class) {
      RegistryKey key = Create(clsid_path);
      WriteText(key.get(), nullptr, *state->previous_class);
      done.push_back("this user's VOK.App names " +
                     platform::windows::Narrow(*state->previous_class) + " again, as before");
    } else if (!state->had_clsid_key) {
      if (!state->had_prog_id_key)
        DeleteTree(ProgIdKey());
      else
        DeleteTree(clsid_path);
      done.push_back("this user's VOK.App is gone again: VOK.App is the editor's machine-wide one");
    } else {
      RegistryKey key = Create(clsid_path);
      RegDeleteValueW(key.get(), nullptr);
      done.push_back("this user's VOK.App names no class again, as before");
    }
  } else if (now == proxy) {
    // The proxy's registration without its state: what it shadowed is not
    // known, so the user's mapping goes.
    DeleteTree(clsid_path);
    done.push_back(
        "this user's VOK.App named the recorder with nothing kept of what it shadowed: "
        "it is taken away");
  }
  if (KeyExists(HKEY_CURRENT_USER, ProxyKey())) {
    DeleteTree(ProxyKey());
    done.push_back("the recorder's class is unregistered");
  }
  if (state) {
    DeleteTree(kStateKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Twinfold");  // only when empty
  }
  return done;
}

}  // namespace recorder
