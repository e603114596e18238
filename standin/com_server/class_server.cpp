/*
 * Makes one host object reachable by name from other processes while its ClassServer lives. The
 * constructor checks the type library where the system's dispatch needs it, maps the identifier to
 * the class id in the registry and registers the class factory last; the destructor revokes the
 * factory before it removes the mapping. entries_ carries what MapProgId changed over to
 * UnmapProgId, which puts the registry back from it.
 */
#include "standin/com_server/class_server.h"

#include <cstdio>

#include "host/com/com_api.h"
#include "host/com/com_ptr.h"
#include "host/com/com_status.h"
#include "platform/windows/unique_handles.h"
#include "platform/windows/wide_text.h"
#include "standin/com_server/com_guard.h"
#include "standin/com_server/dual_object.h"
#include "standin/com_server/server_dispatch.h"
#include "standin/com_server/single_interface_object.h"

namespace standin::com {

// {AF19D201-820A-4F75-A6A2-384BDAD28EBE}
const CLSID kStandInHostClassId = {
    0xaf19d201, 0x820a, 0x4f75, {0xa6, 0xa2, 0x38, 0x4b, 0xda, 0xd2, 0x8e, 0xbe}};

namespace {

using platform::windows::RegistryKey;

// Hands out a new reference to the served object to each client.
class ClassFactory final : public SingleInterfaceObject<IClassFactory, IID_IClassFactory> {
 public:
  ClassFactory(host::ObjectRef object, DispatchKind kind)
      : object_(std::move(object)), kind_(kind) {}

  // Serve gives one reference, which the ComPtr holds, and QueryInterface adds the client's. When
  // the ComPtr goes, the client's is left, or none if the interface is refused.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return Guarded([&] {
      auto dispatch = host::com::ComPtr<IDispatch>::Adopt(Serve(object_, kind_));
      return dispatch->QueryInterface(iid, out);
    });
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  host::ObjectRef object_;
  DispatchKind kind_;
};

std::wstring ClassIdText(const CLSID& class_id) {
  // The braced form of a class id has 38 characters, 39 with its end, so 40 are enough.
  wchar_t text[40] = {};
  StringFromGUID2(class_id, text, 40);
  return text;
}

std::optional<std::wstring> ReadDefault(HKEY key) {
  wchar_t value[64] = {};
  // One character is held back from the call, so that a string stored without its terminating zero
  // still ends in the zeroed buffer.
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  return std::wstring(value);
}

bool WriteDefault(HKEY key, const std::wstring& value) {
  // The size counts the terminating zero: a class id of 38 characters makes 78 bytes.
  return RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

ClassServer::ClassServer(const std::string& prog_id, const CLSID& class_id, host::ObjectRef object,
                         DispatchKind kind)
    : prog_id_(platform::windows::Widen(prog_id)), class_id_(ClassIdText(class_id)) {
  // Checked before the registry is touched, so that this failure leaves nothing to undo.
  if (kind == DispatchKind::System) {
    if (const HRESULT status = LoadAutomationTypes(); FAILED(status)) {
      throw Error(Error::Kind::NotServed,
                  "Cannot serve " + prog_id +
                      " through the system's dispatch: no type library in this program: " +
                      host::com::SystemText(status));
    }
  }
  ServeResultsThrough(kind);
  MapProgId();
  if (entries_.empty()) {
    throw Error(Error::Kind::NotServed, "Cannot register " + prog_id + " in the system's classes.");
  }
  auto factory = host::com::ComPtr<IClassFactory>::Adopt(new ClassFactory(std::move(object), kind));
  const HRESULT status = CoRegisterClassObject(class_id, factory.get(), CLSCTX_LOCAL_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie_);
  if (FAILED(status)) {
    // A constructor that throws gets no destructor call, so the mapping is undone here.
    UnmapProgId();
    char code[16];
    std::snprintf(code, sizeof code, "%.8lx", static_cast<unsigned long>(status));
    throw Error(Error::Kind::NotServed, "Cannot serve " + prog_id + ": " +
                                            host::com::SystemText(status) + " (" + code + ")");
  }
}

ClassServer::~ClassServer() {
  CoRevokeClassObject(cookie_);
  UnmapProgId();
}

void ClassServer::MapProgId() {
  const std::wstring key_path = L"Software\\Classes\\" + prog_id_;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegistryKey key;
    DWORD disposition = 0;
    if (RegCreateKeyExW(root, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                        &disposition) != ERROR_SUCCESS) {
      continue;  // not this user's to write
    }
    Entry entry{root, disposition == REG_CREATED_NEW_KEY, std::nullopt};
    RegistryKey clsid;
    if (RegCreateKeyExW(key.get(), L"CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, clsid.put(),
                        nullptr) == ERROR_SUCCESS) {
      entry.previous = ReadDefault(clsid.get());
      if (entry.previous == class_id_) {  // left by an earlier run of ours
        // With no previous value and the key counted as ours, UnmapProgId deletes the left-over
        // instead of putting it back.
        entry.previous.reset();
        entry.created_key = true;
      }
      // Noted only once the write succeeded, so that UnmapProgId touches no place where the
      // mapping was not written.
      if (WriteDefault(clsid.get(), class_id_)) entries_.push_back(entry);
    }
  }
}

void ClassServer::UnmapProgId() {
  const std::wstring key_path = L"Software\\Classes\\" + prog_id_;
  for (const Entry& entry : entries_) {
    if (entry.previous) {
      RegistryKey clsid;
      if (RegOpenKeyExW(entry.root, (key_path + L"\\CLSID").c_str(), 0, KEY_SET_VALUE,
                        clsid.put()) == ERROR_SUCCESS) {
        WriteDefault(clsid.get(), *entry.previous);
      }
      continue;
    }
    // RegDeleteKeyW refuses a key that has subkeys, so CLSID goes before its parent. A parent that
    // was there before stays.
    RegDeleteKeyW(entry.root, (key_path + L"\\CLSID").c_str());
    if (entry.created_key) RegDeleteKeyW(entry.root, key_path.c_str());
  }
  entries_.clear();
}

}  // namespace standin::com
