// vokrecord_proxy.dll: the class that stands in for "VOK.App" while a run
// is recorded. It lives in the plug-in's process (an in-process server), so
// that it adds no round trip to the editor: every call goes on to the
// editor's own object unchanged, and comes back unchanged, exactly once.
//
// Every object the editor hands out (a result, or an output of a call) is
// handed on wrapped the same way, one wrapper per object of the editor's
// (by COM identity), holding one reference to it for as long as the plug-in
// holds any, so that identity and lifetimes are the editor's. An object the
// plug-in passes back to the editor goes as the editor's own.
//
// The recording is written as the calls happen, a line per call, straight
// to the file (a crash of the plug-in or of the editor loses at most the
// call in flight); its last line is written when the plug-in lets go of the
// last object. Objects are named by how the plug-in got them: "Level" from
// App.Level, "Sector[2]" from GetSector(2), and so on.
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/com/com_api.h"
#include "host/com/com_ptr.h"
#include "host/com/variant_com.h"
#include "host/status.h"
#include "platform/error.h"
#include "platform/windows/unique_handles.h"
#include "platform/windows/wide_text.h"
#include "recorder/registration.h"
#include "standin/files/recording.h"

namespace recorder {
namespace {

using host::com::ComPtr;
using platform::windows::Narrow;
using platform::windows::Widen;

std::atomic<long> g_objects{0};  // objects of this DLL alive, for DllCanUnloadNow
std::atomic<long> g_locks{0};

class Proxy;

// The recording of the runs of this process: one file per run.
class Recording {
 public:
  // A run starts with the first object handed out; false when the file
  // cannot be written.
  bool Begin(const RecorderState& state) {
    std::lock_guard lock(mutex_);
    if (file_) return true;
    std::wstring path = state.recording;
    // A file that holds a run already is kept: the next run goes beside it.
    for (int n = 2; FileHoldsSomething(path); ++n) path = Numbered(state.recording, n);
    file_ = platform::windows::UniqueHandle(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                                        FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file_.get() == INVALID_HANDLE_VALUE) {
      file_ = {};
      return false;
    }
    calls_ = 0, lookups_ = 0;
    standin::RecordingHead head;
    head.prog_id = Narrow(kProgId);
    head.class_id = Narrow(state.real_class);
    head.recorder = "vokrecord " TWINFOLD_VERSION;
    WriteLocked(standin::RecordingHeadLine(head));
    return true;
  }
  void Call(const standin::RecordedCall& call) {
    std::lock_guard lock(mutex_);
    ++calls_;
    WriteLocked(standin::RecordedCallLine(call));
  }
  void Lookup(const std::string& object, const std::string& member, bool found) {
    std::lock_guard lock(mutex_);
    ++lookups_;
    if (!found) WriteLocked(standin::MissingMemberLine(object, member));
  }
  void End() {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    WriteLocked(standin::RecordingEndLine(calls_, lookups_));
    file_.reset();
  }

 private:
  static bool FileHoldsSomething(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
           (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
  }
  // "run.rec" -> "run-2.rec"
  static std::wstring Numbered(const std::wstring& path, int n) {
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t dot = path.rfind(L'.');
    const std::size_t at = dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)
                               ? path.size()
                               : dot;
    return path.substr(0, at) + L"-" + std::to_wstring(n) + path.substr(at);
  }
  void WriteLocked(const std::string& line) {
    if (!file_) return;
    DWORD written = 0;
    WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }

  std::mutex mutex_;
  platform::windows::UniqueHandle file_;
  std::size_t calls_ = 0;
  std::int64_t lookups_ = 0;
};

Recording& TheRecording() {
  static Recording& recording = *new Recording;  // outlives every object
  return recording;
}

// The wrappers alive, by the COM identity of the editor's object, and the
// names that look-ups gave to member ids (by object, and by kind of object
// for a host whose objects of a kind share their ids).
struct Registry {
  std::mutex mutex;
  std::map<IUnknown*, Proxy*> by_identity;
  std::set<const void*> proxies;
  std::map<std::string, std::map<DISPID, std::string>> names_of_kind;
  std::map<IUnknown*, std::string> unknown_names;
};

Registry& TheRegistry() {
  static Registry& registry = *new Registry;
  return registry;
}

std::string KindOf(const std::string& label) { return label.substr(0, label.find('[')); }

ComPtr<IUnknown> Identity(IUnknown* object) {
  ComPtr<IUnknown> identity;
  object->QueryInterface(IID_IUnknown, identity.put_void());
  return identity;
}

IDispatch* Wrap(IDispatch* real, const std::string& label);

// Values as the recording shows them: the editor's objects by their
// wrappers' labels, an IUnknown by a name of its own.
class TraceBridge final : public host::com::ObjectBridge {
 public:
  IDispatch* ToDispatch(const host::ObjectRef&) override { return nullptr; }
  host::ObjectRef FromDispatch(IDispatch*) override { return nullptr; }
  IUnknown* ToUnknown(const host::Variant&) override { return nullptr; }
  std::string UnknownName(IUnknown* unknown) override {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto [it, added] = r.unknown_names.emplace(unknown, "");
    if (added) it->second = "unknown " + std::to_string(r.unknown_names.size());
    return it->second;
  }
};

std::string LabelOfDispatch(IDispatch* dispatch);

standin::TracedValue Traced(const VARIANT& value) {
  const VARIANT* v = &value;
  if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
  const VARTYPE type = V_VT(v) & ~VT_BYREF;
  if (type == VT_DISPATCH) {
    IDispatch* dispatch =
        (V_VT(v) & VT_BYREF) ? (V_DISPATCHREF(v) ? *V_DISPATCHREF(v) : nullptr) : V_DISPATCH(v);
    standin::TracedValue traced{host::Variant(host::ObjectRef()), {}};
    if (dispatch) traced.label = LabelOfDispatch(dispatch);
    return traced;
  }
  TraceBridge bridge;
  try {
    return {host::com::FromHostVariant(*v, bridge), {}};
  } catch (const std::exception&) {
    return {host::Variant(), {}};
  }
}

host::Passing PassingOf(const VARIANT& value) {
  if (V_VT(&value) == (VT_BYREF | VT_VARIANT)) return host::Passing::ByRefAny;
  return (V_VT(&value) & VT_BYREF) ? host::Passing::ByRef : host::Passing::ByValue;
}

std::optional<std::int32_t> IndexOf(const standin::TracedValue& value) {
  if (value.value.type() != host::VarType::I4) return std::nullopt;
  return static_cast<std::int32_t>(value.value.signed_value());
}

// The failure as the stand-in host's trace words it.
std::string FailureText(bool exception, const std::string& text, HRESULT status) {
  try {
    if (exception) host::RaiseHostException(text);
    host::RaiseStatus(status, text);
  } catch (const platform::Error& e) {
    return e.kind() + ": " + e.message();
  }
  return {};
}

class Proxy final : public IDispatch {
 public:
  Proxy(ComPtr<IDispatch> real, ComPtr<IUnknown> identity, std::string label)
      : real_(std::move(real)), identity_(std::move(identity)), label_(std::move(label)) {
    ++g_objects;
  }

  const std::string& label() const { return label_; }
  IDispatch* real() const { return real_.get(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // Only what the plug-in may call: any other interface of the editor's
    // would pass the recording by.
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return real_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return real_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override;

 private:
  std::string MemberName(DISPID id);
  std::string ResultLabel(const std::string& member, const std::vector<standin::TracedValue>& in);

  ComPtr<IDispatch> real_;
  ComPtr<IUnknown> identity_;
  std::string label_;
  std::atomic<ULONG> refs_{1};
  std::map<DISPID, std::string> names_;
  int handed_out_ = 0;
};

std::string LabelOfDispatch(IDispatch* dispatch) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (r.proxies.contains(dispatch)) return static_cast<Proxy*>(dispatch)->label();
  return "Object";
}

ULONG Proxy::Release() {
  const ULONG left = --refs_;
  if (left) return left;
  bool last = false;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.by_identity.find(identity_.get());
    if (it != r.by_identity.end() && it->second == this) r.by_identity.erase(it);
    r.proxies.erase(static_cast<IDispatch*>(this));
    last = r.proxies.empty();
  }
  delete this;
  --g_objects;
  // The plug-in has let go of the editor: the run is over.
  if (last) TheRecording().End();
  return 0;
}

std::string Proxy::MemberName(DISPID id) {
  if (auto it = names_.find(id); it != names_.end()) return it->second;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const auto& kind = r.names_of_kind[KindOf(label_)];
  if (auto it = kind.find(id); it != kind.end()) return it->second;
  return "#" + std::to_string(id);
}

HRESULT Proxy::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) {
  const HRESULT status = real_->GetIDsOfNames(iid, names, count, locale, ids);
  if (!names || !ids || count == 0) return status;
  const std::string member = names[0] ? Narrow(names[0]) : std::string();
  const bool found = SUCCEEDED(status) || ids[0] != DISPID_UNKNOWN;
  if (found) {
    names_[ids[0]] = member;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.names_of_kind[KindOf(label_)][ids[0]] = member;
  }
  TheRecording().Lookup(label_, member, found);
  return status;
}

// The label of an object handed out by a call, from the call that gave it.
std::string Proxy::ResultLabel(const std::string& member,
                               const std::vector<standin::TracedValue>& in) {
  auto index = [&](std::size_t i) { return i < in.size() ? IndexOf(in[i]) : std::nullopt; };
  const std::string kind = KindOf(label_);
  if (label_ == "App" && member == "Level") return "Level";
  if (label_ == "Level" && in.size() == 1 && index(0)) {
    const std::string i = std::to_string(*index(0));
    if (member == "GetSector") return "Sector[" + i + "]";
    if (member == "GetThing") return "Thing[" + i + "]";
    if (member == "GetLight") return "Light[" + i + "]";
  }
  if (label_ == "Level" && member == "GetSurface" && in.size() == 2 && index(0) && index(1))
    return "Surface[" + std::to_string(*index(0)) + "," + std::to_string(*index(1)) + "]";
  if (kind == "Sector" && member == "GetSurface" && in.size() == 1 && index(0))
    return "Surface[" + label_.substr(7, label_.size() - 8) + "," + std::to_string(*index(0)) + "]";
  return label_ + "." + member + "#" + std::to_string(++handed_out_);
}

// The editor's object, wrapped in its place, for the plug-in.
void WrapInPlace(IDispatch*& dispatch, const std::string& label) {
  if (!dispatch) return;
  IDispatch* real = dispatch;
  dispatch = Wrap(real, label);
  real->Release();  // the wrapper holds its own reference
}

HRESULT Proxy::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argument_error) {
  standin::RecordedCall call;
  call.object = label_;
  call.member = MemberName(id);
  const UINT count = params ? params->cArgs : 0;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    call.form = host::CallForm::Write;
  else if ((flags & DISPATCH_PROPERTYGET) && (count == 0 || !(flags & DISPATCH_METHOD)))
    call.form = host::CallForm::Read;
  else
    call.form = host::CallForm::Call;
  call.result_asked = result != nullptr && call.form != host::CallForm::Write;
  // Arguments come last first.
  for (UINT i = count; i-- > 0;) {
    call.passing.push_back(PassingOf(params->rgvarg[i]));
    call.in.push_back(Traced(params->rgvarg[i]));
  }

  // The plug-in's wrappers go to the editor as the editor's own objects.
  DISPPARAMS forwarded = params ? *params : DISPPARAMS{};
  std::vector<VARIANT> arguments;
  if (params && count) {
    arguments.assign(params->rgvarg, params->rgvarg + count);
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (VARIANT& v : arguments)
      if (V_VT(&v) == VT_DISPATCH && r.proxies.contains(V_DISPATCH(&v)))
        V_DISPATCH(&v) = static_cast<Proxy*>(V_DISPATCH(&v))->real();
    forwarded.rgvarg = arguments.data();
  }

  const HRESULT status = real_->Invoke(id, iid, locale, flags, params ? &forwarded : nullptr,
                                       result, exception, argument_error);

  if (SUCCEEDED(status)) {
    if (result && V_VT(result) == VT_DISPATCH)
      WrapInPlace(V_DISPATCH(result), ResultLabel(call.member, call.in));
    for (UINT i = 0; i < count; ++i) {
      VARIANT& v = params->rgvarg[i];
      if (V_VT(&v) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(&v))
        WrapInPlace(*V_DISPATCHREF(&v), label_ + "." + call.member + ".out");
      if (V_VT(&v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&v) &&
          V_VT(V_VARIANTREF(&v)) == VT_DISPATCH)
        WrapInPlace(V_DISPATCH(V_VARIANTREF(&v)), label_ + "." + call.member + ".out");
    }
  }
  for (UINT i = count; i-- > 0;) call.out.push_back(Traced(params->rgvarg[i]));
  if (SUCCEEDED(status) && result && call.result_asked) call.result = Traced(*result);
  if (FAILED(status)) {
    call.status = status;
    if (status == DISP_E_EXCEPTION && exception) {
      if (exception->pfnDeferredFillIn) {
        exception->pfnDeferredFillIn(exception);
        exception->pfnDeferredFillIn = nullptr;
      }
      standin::HostException e;
      e.code = exception->wCode;
      e.source = exception->bstrSource ? Narrow(exception->bstrSource) : "";
      e.description = exception->bstrDescription ? Narrow(exception->bstrDescription) : "";
      e.help_file = exception->bstrHelpFile ? Narrow(exception->bstrHelpFile) : "";
      e.help_context = static_cast<std::int32_t>(exception->dwHelpContext);
      e.scode = exception->scode;
      call.error = FailureText(true, e.description, status);
      call.exception = std::move(e);
    } else {
      call.error = FailureText(false, std::string(host::StatusText(status)), status);
    }
  }
  TheRecording().Call(call);
  return status;
}

IDispatch* Wrap(IDispatch* real, const std::string& label) {
  ComPtr<IUnknown> identity = Identity(real);
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.by_identity.find(identity.get()); it != r.by_identity.end()) {
    it->second->AddRef();
    return it->second;
  }
  auto* proxy = new Proxy(ComPtr<IDispatch>::Share(real), identity, label);
  r.by_identity[identity.get()] = proxy;
  r.proxies.insert(static_cast<IDispatch*>(proxy));
  return proxy;
}

// Creates the editor's object by the editor's class, wrapped.
class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++g_locks, 2; }
  ULONG STDMETHODCALLTYPE Release() override { return --g_locks, 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const std::optional<RecorderState> state = ReadState();
    CLSID real_class;
    if (!state || FAILED(CLSIDFromString(state->real_class.c_str(), &real_class)) ||
        real_class == kProxyClassId)
      return CLASS_E_CLASSNOTAVAILABLE;
    ComPtr<IDispatch> real;
    const HRESULT status =
        CoCreateInstance(real_class, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                         IID_IDispatch, real.put_void());
    if (FAILED(status)) return status;
    TheRecording().Begin(*state);
    IDispatch* app = Wrap(real.get(), "App");
    const HRESULT asked = app->QueryInterface(iid, out);
    app->Release();
    return asked;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }
};

ClassFactory g_factory;

}  // namespace
}  // namespace recorder

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID class_id, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (class_id != recorder::kProxyClassId) return CLASS_E_CLASSNOTAVAILABLE;
  return recorder::g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() {
  return recorder::g_objects == 0 && recorder::g_locks == 0 ? S_OK : S_FALSE;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // A plug-in that ends without letting go of the editor has ended its run.
  if (reason == DLL_PROCESS_DETACH) recorder::TheRecording().End();
  return TRUE;
}
