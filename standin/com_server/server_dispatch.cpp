#include "standin/com_server/server_dispatch.h"

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/com/com_dispatch.h"
#include "host/com/com_ptr.h"
#include "host/com/unique_variant.h"
#include "host/dispatch.h"
#include "host/status.h"
#include "platform/error.h"
#include "platform/windows/wide_text.h"
#include "standin/com_server/com_guard.h"
#include "standin/com_server/dual_object.h"
#include "standin/com_server/kind_type_info.h"
#include "standin/com_server/single_interface_object.h"

namespace standin::com {

namespace {

using host::com::Bstr;
using host::com::ComPtr;
using host::com::UniqueVariant;

// An object that offers IUnknown alone, as a host may hand out; the stand-in
// host serves one per name that its files give such a value.
class PlainUnknown final : public SingleInterfaceObject<IUnknown, IID_IUnknown> {};

// The object's identity: the IUnknown that QueryInterface gives for it.
ComPtr<IUnknown> Identity(IUnknown* unknown) {
  ComPtr<IUnknown> identity;
  if (FAILED(unknown->QueryInterface(IID_IUnknown, identity.put_void()))) return {};
  return identity;
}

class Bridge : public host::com::ObjectBridge {
 public:
  // One object per name, kept while the server runs, so that a value that
  // comes back is known by its identity.
  IUnknown* ToUnknown(const host::Variant& value) override {
    if (value.object()) return ToDispatch(value.object());
    std::lock_guard lock(mutex_);
    for (const auto& [name, unknown] : unknowns_) {
      if (name == value.text()) return ComPtr<IUnknown>::Share(unknown.get()).release();
    }
    unknowns_.emplace_back(value.text(), ComPtr<IUnknown>::Adopt(new PlainUnknown));
    return ComPtr<IUnknown>::Share(unknowns_.back().second.get()).release();
  }
  std::string UnknownName(IUnknown* unknown) override {
    const ComPtr<IUnknown> identity = Identity(unknown);
    std::lock_guard lock(mutex_);
    for (const auto& [name, own] : unknowns_) {
      if (own.get() == identity.get()) return name;
    }
    return "(not served here)";
  }
  IDispatch* ToDispatch(const host::ObjectRef& object) override {
    if (!object) return nullptr;
    if (auto* com = dynamic_cast<host::com::ComDispatch*>(object.get())) {
      return ComPtr<IDispatch>::Share(com->dispatch()).release();
    }
    return Serve(object, results_kind);
  }
  host::ObjectRef FromDispatch(IDispatch* dispatch) override {
    void* served = nullptr;
    if (SUCCEEDED(dispatch->QueryInterface(kServedObjectId, &served))) {
      host::ObjectRef object = static_cast<ServedObject*>(served)->served();
      dispatch->Release();  // the reference that QueryInterface added
      return object;
    }
    return std::make_shared<host::com::ComDispatch>(ComPtr<IDispatch>::Share(dispatch));
  }

  std::atomic<DispatchKind> results_kind{DispatchKind::Own};

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, ComPtr<IUnknown>>> unknowns_;
};

// The size of the value that a by-reference VARIANT of this plain type
// points at; 0 for the types that own what they hold.
std::size_t PlainSize(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return 0;
  }
}

// Writes a value back where a by-reference argument points, in the type
// that the caller's variable has. False when it cannot take the value.
bool StoreByRef(const VARIANT& reference, const host::Variant& value) {
  if (reference.vt == (VT_BYREF | VT_VARIANT)) {
    UniqueVariant fresh;
    host::com::ToVariant(value, ServerBridge(), *fresh.get());
    VariantClear(reference.pvarVal);
    *reference.pvarVal = fresh.release();
    return true;
  }
  const VARTYPE type = reference.vt & ~VT_BYREF;
  UniqueVariant converted;
  host::com::ToVariant(value, ServerBridge(), *converted.get());
  if (converted->vt != type &&
      FAILED(VariantChangeType(converted.get(), converted.get(), 0, type))) {
    return false;
  }
  switch (type) {
    case VT_BSTR:
      SysFreeString(*reference.pbstrVal);
      *reference.pbstrVal = converted.release().bstrVal;
      return true;
    case VT_DISPATCH:
      if (*reference.ppdispVal) (*reference.ppdispVal)->Release();
      *reference.ppdispVal = converted.release().pdispVal;
      return true;
    default:
      if (const std::size_t size = PlainSize(type)) {
        std::memcpy(reference.byref, &converted->llVal, size);
        return true;
      }
      return false;
  }
}

// What Invoke returns for a failure: a failed status as itself, the host's
// exception as DISP_E_EXCEPTION with its description in the EXCEPINFO.
HRESULT Answer(const host::Failure& failure, EXCEPINFO* exception) {
  if (failure.kind == host::FailureKind::Status) return failure.status;
  if (exception) {
    try {
      Bstr source("VOK");
      Bstr description(failure.description);
      *exception = EXCEPINFO{};
      exception->bstrSource = source.release();
      exception->bstrDescription = description.release();
      exception->scode = E_FAIL;
    } catch (...) {
      return host::kStatusOutOfMemory;  // no room for the texts; nothing may leave Invoke
    }
  }
  return DISP_E_EXCEPTION;
}

Bridge& TheBridge() {
  static Bridge bridge;
  return bridge;
}

// The COM object of each host object that has one, per kind of dispatch,
// so that one host object is one COM identity for as long as anyone holds
// it.
std::mutex& IdentityMutex() {
  static std::mutex mutex;
  return mutex;
}
using IdentityMap = std::unordered_map<const host::Dispatch*, IDispatch*>;
IdentityMap& Identities(DispatchKind kind) {
  static IdentityMap system, own;
  return kind == DispatchKind::System ? system : own;
}

// The COM object of `object` in `identities`, with one more reference; else
// the one that `make` gives (nullptr: none), entered. The entry is made
// before the object and filled after it, so that an object that cannot be
// made leaves no entry behind.
template <class Make>
IDispatch* Enter(IdentityMap& identities, const host::ObjectRef& object, Make make) {
  const auto [entry, fresh] = identities.try_emplace(object.get(), nullptr);
  if (!fresh) {
    entry->second->AddRef();
    return entry->second;
  }
  IDispatch* made = nullptr;
  try {
    made = make();
  } catch (...) {
    identities.erase(entry);
    throw;
  }
  if (made) {
    entry->second = made;
  } else {
    identities.erase(entry);
  }
  return made;
}

}  // namespace

// {5C2F4B1E-9D3A-4E7B-8A61-2F0D94C37E15}
const IID kServedObjectId = {
    0x5c2f4b1e, 0x9d3a, 0x4e7b, {0x8a, 0x61, 0x2f, 0x0d, 0x94, 0xc3, 0x7e, 0x15}};

host::com::ObjectBridge& ServerBridge() { return TheBridge(); }

void ServeResultsThrough(DispatchKind kind) { TheBridge().results_kind = kind; }

IDispatch* Serve(host::ObjectRef object, DispatchKind kind) {
  std::lock_guard lock(IdentityMutex());
  if (kind == DispatchKind::System) {
    IDispatch* dual = Enter(Identities(kind), object, [&] { return MakeDualObject(object); });
    if (dual) return dual;
  }
  return Enter(Identities(DispatchKind::Own), object,
               [&] { return static_cast<IDispatch*>(ServerDispatch::Create(object)); });
}

ULONG ReleaseServed(std::atomic<ULONG>& references, const host::Dispatch* object,
                    DispatchKind kind) {
  std::lock_guard lock(IdentityMutex());
  const ULONG left = --references;
  if (left == 0) Identities(kind).erase(object);
  return left;
}

host::CallForm FormOf(WORD flags, UINT count, bool result_place) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return host::CallForm::Write;
  if ((flags & DISPATCH_PROPERTYGET) && (count == 0 || !(flags & DISPATCH_METHOD))) {
    return host::CallForm::Read;
  }
  // A method call with no place for a result is a call whose result the
  // caller does not use.
  return result_place ? host::CallForm::Call : host::CallForm::CallNoResult;
}

HRESULT RunMember(host::Dispatch& object, host::MemberId id, host::CallForm form,
                  std::span<const VARIANT> rgvarg, host::Variant& result, UINT* argument_error) {
  const std::size_t count = rgvarg.size();
  // rgvarg holds the last argument first.
  std::vector<host::Arg> args(count);
  for (std::size_t i = 0; i < count; ++i) {
    const VARIANT& param = rgvarg[count - 1 - i];
    try {
      args[i].value = host::com::FromVariant(param, ServerBridge());
    } catch (const platform::EVariantError&) {
      if (argument_error) *argument_error = static_cast<UINT>(count - 1 - i);
      return DISP_E_TYPEMISMATCH;
    }
    if (param.vt == (VT_BYREF | VT_VARIANT)) {
      args[i].passing = host::Passing::ByRefAny;
    } else if (param.vt & VT_BYREF) {
      args[i].passing = host::Passing::ByRef;
    }
  }

  result = object.Invoke(id, form, args);

  for (std::size_t i = 0; i < count; ++i) {
    if (args[i].passing == host::Passing::ByValue) continue;
    if (!StoreByRef(rgvarg[count - 1 - i], args[i].value)) {
      if (argument_error) *argument_error = static_cast<UINT>(count - 1 - i);
      return DISP_E_TYPEMISMATCH;
    }
  }
  return S_OK;
}

ServerDispatch* ServerDispatch::Create(host::ObjectRef object) {
  return new ServerDispatch(std::move(object));
}

HRESULT ServerDispatch::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    AddRef();
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  if (iid == kServedObjectId) {
    AddRef();
    *out = static_cast<ServedObject*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG ServerDispatch::AddRef() { return ++references_; }

ULONG ServerDispatch::Release() {
  const ULONG left = ReleaseServed(references_, object_.get(), DispatchKind::Own);
  // Outside the lock: the host object may let go of others as it goes.
  if (left == 0) delete this;
  return left;
}

// Where the host declares the object's type, one description of the kind.
HRESULT ServerDispatch::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return Guarded([&] {
    *count = object_->DeclaredType().empty() ? 0 : 1;
    return S_OK;
  });
}

HRESULT ServerDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  return Guarded([&] {
    const std::string type = object_->DeclaredType();
    if (index != 0 || type.empty()) return DISP_E_BADINDEX;
    *info = KindTypeInfo(type);
    return S_OK;
  });
}

HRESULT ServerDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  // Named arguments are not offered: every name past the member's is
  // unknown.
  for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  try {
    host::MemberId id = 0;
    if (!object_->Lookup(platform::windows::Narrow(names[0]), id)) {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = id;
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  } catch (...) {
    const host::Failure failure = host::FailureOf(std::current_exception());
    return failure.kind == host::FailureKind::Status ? failure.status : E_FAIL;
  }
}

HRESULT ServerDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* argument_error) {
  if (!params) return E_INVALIDARG;
  const host::CallForm form = FormOf(flags, params->cArgs, result != nullptr);
  // The one named argument that COM knows, the value of a property put.
  if (params->cNamedArgs > 1 ||
      (params->cNamedArgs == 1 &&
       (form != host::CallForm::Write || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))) {
    return DISP_E_NONAMEDARGS;
  }
  try {
    host::Variant value;
    const HRESULT status =
        RunMember(*object_, id, form, std::span<const VARIANT>(params->rgvarg, params->cArgs),
                  value, argument_error);
    if (FAILED(status)) return status;
    if (result) {
      VariantInit(result);
      host::com::ToVariant(value, ServerBridge(), *result);
    }
    return S_OK;
  } catch (...) {
    return Answer(host::FailureOf(std::current_exception()), exception);
  }
}

}  // namespace standin::com
