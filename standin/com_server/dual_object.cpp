/*
 * Serves the host's objects through the system's automation. MakeDualObject picks a class by the
 * object's kind; Invoke notes the form of the call and lets DispInvoke, guided by the type
 * library, call a typed method such as get_MapMode, which a client may also call directly on the
 * vtable. Either way the method packs its parameters into variants and hands them with the
 * member's name to Forward or ForwardObject, and Run passes them to RunMember on the host object.
 * The library is loaded once and shared by the whole process; without it no dual object is made.
 */
#include "standin/com_server/dual_object.h"

// The interface ids of the header are defined here.
#include <initguid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "host/com/com_ptr.h"
#include "host/com/unique_variant.h"
#include "host/status.h"
#include "platform/windows/wide_text.h"
#include "standin/com_server/com_guard.h"
#include "standin/com_server/server_dispatch.h"
#include "standin/objects/host_object.h"
#include "vok_automation.h"

namespace standin::com {
namespace {

using host::com::Bstr;
using host::com::ComPtr;
using host::com::UniqueVariant;

// The two descriptions of a dual interface: the one clients get
// (TKIND_DISPATCH), and the one DispInvoke calls the methods through
// (TKIND_INTERFACE, the interface's vtable).
struct KindTypes {
  const char* kind;
  const IID* iid;
  ComPtr<ITypeInfo> dispatch;
  ComPtr<ITypeInfo> vtable;
};

struct Library {
  // A failure until Load has succeeded. TypesOf gives no entry while it is one, so kinds that were
  // filled halfway are not used.
  HRESULT status = E_FAIL;
  ComPtr<ITypeLib> library;
  std::array<KindTypes, 6> kinds{{{"App", &IID_App, {}, {}},
                                  {"Level", &IID_Level, {}, {}},
                                  {"Sector", &IID_Sector, {}, {}},
                                  {"Surface", &IID_Surface, {}, {}},
                                  {"Thing", &IID_Thing, {}, {}},
                                  {"Light", &IID_Light, {}, {}}}};
};

// Reads the type library in this program's own file; REGKIND_NONE leaves the registry alone. The
// first kind that lacks a description fails the whole load, so after a success both descriptions
// are there for the six kinds.
HRESULT Load(Library& library) {
  wchar_t path[MAX_PATH] = {};
  if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
  HRESULT status = LoadTypeLibEx(path, REGKIND_NONE, library.library.put());
  if (FAILED(status)) return status;
  for (KindTypes& kind : library.kinds) {
    status = library.library->GetTypeInfoOfGuid(*kind.iid, kind.dispatch.put());
    if (FAILED(status)) return status;
    HREFTYPE vtable = 0;
    // For a dual interface, index -1 asks the dispatch description for its vtable twin. The answer
    // is a reference, which GetRefTypeInfo has to resolve.
    status = kind.dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable);
    if (SUCCEEDED(status)) status = kind.dispatch->GetRefTypeInfo(vtable, kind.vtable.put());
    if (FAILED(status)) return status;
  }
  return S_OK;
}

// Never destroyed: the process holds the library to its end.
Library& TheLibrary() {
  static Library& library = *new Library;
  static std::once_flag once;
  // Threads that come at the same time wait for the one load. A failure is kept too: later calls
  // see the same status and do not try again.
  std::call_once(once, [] { library.status = Load(library); });
  return library;
}

const KindTypes* TypesOf(const std::string& kind) {
  Library& library = TheLibrary();
  if (FAILED(library.status)) return nullptr;
  for (const KindTypes& types : library.kinds) {
    if (kind == types.kind) return &types;
  }
  return nullptr;
}

// Arguments as the own dispatch gets them from COM, borrowed from the
// method's parameters: RunMember reads them, and writes outputs back
// through the references.
VARIANT Long(LONG value) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}
VARIANT Ref(LONG* value) {
  VARIANT v{};
  v.vt = VT_BYREF | VT_I4;
  v.plVal = value;
  return v;
}
VARIANT Ref(double* value) {
  VARIANT v{};
  v.vt = VT_BYREF | VT_R8;
  v.pdblVal = value;
  return v;
}
// The string stays the caller's: no copy is made here, and a VARIANT is a plain struct that frees
// nothing when it goes.
VARIANT Text(BSTR value) {
  VARIANT v{};
  v.vt = VT_BSTR;
  v.bstrVal = value;
  return v;
}
VARIANT Ref(BSTR* value) {
  VARIANT v{};
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = value;
  return v;
}
// Copies the struct without VariantCopy, so a string or object in it is neither copied nor given a
// reference. Clearing this copy would take the content away from the caller.
VARIANT Any(const VARIANT& value) { return value; }

// Raises the error object of a failure and gives the status the method
// returns: E_FAIL for a host exception, with its description; a failed
// status as itself, with no error object.
HRESULT Raise(const host::Failure& failure, const IID& iid) {
  if (failure.kind == host::FailureKind::Status) {
    // Clears the thread's error object, so that the client does not read an older description with
    // this status.
    SetErrorInfo(0, nullptr);
    return failure.status;
  }
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) return E_OUTOFMEMORY;
  try {
    Bstr source("VOK");
    Bstr description(failure.description);
    create->SetGUID(iid);
    create->SetSource(source.get());
    create->SetDescription(description.get());
  } catch (...) {
    return E_OUTOFMEMORY;  // no room for the texts; nothing may leave the method
  }
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void()))) {
    SetErrorInfo(0, info.get());
  }
  return E_FAIL;
}

// What every dual object shares: the identity, IDispatch through the
// system, ISupportErrorInfo, and the forwarding of a member to the host
// object.
template <class Interface>
class Dual : public Interface, public ISupportErrorInfo, public ServedObject {
 public:
  // A new object already counts one reference, which belongs to whoever made it, so no AddRef
  // follows the construction.
  Dual(host::ObjectRef object, standin::HostObject& host, const KindTypes& types)
      : object_(std::move(object)), host_(host), types_(types) {}
  // Release deletes through a Dual pointer, so the destructor must be virtual to reach the derived
  // class.
  virtual ~Dual() = default;

  const host::ObjectRef& served() const override { return object_; }

  // The casts matter: each base has a vtable pointer of its own, and the client must get the one
  // of the interface it asked for. IUnknown goes through Interface, not ISupportErrorInfo, so that
  // comparing IUnknown pointers, COM's test of identity, gives the same address from whichever
  // interface the client starts.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == *types_.iid) {
      *out = static_cast<Interface*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else if (iid == kServedObjectId) {
      *out = static_cast<ServedObject*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count that is left is kept in a local, because no member may be read after the delete.
    const ULONG left = ReleaseServed(references_, object_.get(), DispatchKind::System);
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == *types_.iid || iid == IID_IDispatch ? S_OK : S_FALSE;
  }

  // Where the host declares its types, the library's description; where it
  // declares none (--no-types, or members that come and go), none.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return Guarded([&] {
      *count = object_->DeclaredType().empty() ? 0 : 1;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    return Guarded([&] {
      if (index != 0 || object_->DeclaredType().empty()) return DISP_E_BADINDEX;
      *info = ComPtr<ITypeInfo>::Share(types_.dispatch.get()).release();
      return S_OK;
    });
  }

  // The host object's own look-up first, which counts the look-up and
  // applies a missing-member fault; then the system's.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_INVALIDARG;
    try {
      host::MemberId id = 0;
      // names[0] is the member. The names after it are those of its parameters, which the host is
      // not asked about and DispGetIDsOfNames finds in the type description.
      if (!object_->Lookup(platform::windows::Narrow(names[0]), id)) {
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
      }
    } catch (...) {
      const host::Failure failure = host::FailureOf(std::current_exception());
      return failure.kind == host::FailureKind::Status ? failure.status : E_FAIL;
    }
    // The ids come from the same description that Invoke gives to DispInvoke, so the two agree.
    return DispGetIDsOfNames(types_.vtable.get(), names, count, ids);
  }

  // The flags and the place for a result are kept for the forwarding
  // method, so that the host sees the invocation's own form.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // Exchanged rather than just set, so that an Invoke that arrives on this object while another
    // is still running puts the outer call's form back when it ends. For example, a read of
    // MapMode sets flags_ to DISPATCH_PROPERTYGET, DispInvoke calls get_MapMode, and Run finds the
    // flags there and tells the host of a read as the client asked for it.
    const WORD outer_flags = std::exchange(flags_, flags);
    const bool outer_place = std::exchange(result_place_, result != nullptr);
    // The instance must be the Interface base, as the description is of that vtable. DispInvoke
    // converts the arguments to the types of the parameters and then calls the method's slot.
    const HRESULT status = DispInvoke(static_cast<Interface*>(this), types_.vtable.get(), id, flags,
                                      params, result, exception, argument_error);
    flags_ = outer_flags;
    result_place_ = outer_place;
    return status;
  }

 protected:
  enum class Kind { Get, Put, Method };

  // Runs the member with the arguments in the caller's order; the result
  // into `result` where the member gives one.
  HRESULT Forward(const char* member, Kind kind, std::initializer_list<VARIANT> args,
                  VARIANT* result = nullptr) {
    host::Variant value;
    const HRESULT status = Run(member, kind, args, value);
    // Without a place for the result the member has still run, and its value is dropped.
    if (FAILED(status) || !result) return status;
    try {
      // The client's place may hold garbage, so it is initialised, not cleared, before it is
      // written.
      VariantInit(result);
      host::com::ToVariant(value, ServerBridge(), *result);
    } catch (...) {
      return Raise(host::FailureOf(std::current_exception()), *types_.iid);
    }
    return S_OK;
  }

  // The same for a member that gives an object: none for an empty or null
  // answer; an answer of another type cannot be given as an object.
  HRESULT ForwardObject(const char* member, std::initializer_list<VARIANT> args,
                        IDispatch** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    host::Variant value;
    const HRESULT status = Run(member, Kind::Method, args, value);
    if (FAILED(status)) return status;
    switch (value.type()) {
      case host::VarType::Object:
        *result = ServerBridge().ToDispatch(value.object());
        return S_OK;
      case host::VarType::Empty:
      case host::VarType::Null:
        return S_OK;
      default:
        return DISP_E_TYPEMISMATCH;
    }
  }

 private:
  HRESULT Run(const char* member, Kind kind, std::initializer_list<VARIANT> args,
              host::Variant& value) {
    // An error object found after the call thus belongs to this call, not to an earlier one.
    SetErrorInfo(0, nullptr);
    // The member is found by name in the host, so the type library's ids and the host's need not
    // be the same numbers.
    const std::optional<host::MemberId> id = host_.MemberIdOf(member);
    if (!id) return DISP_E_MEMBERNOTFOUND;
    // Called through Invoke: the invocation's form; called on the vtable:
    // the member's own.
    host::CallForm form = kind == Kind::Get   ? host::CallForm::Read
                          : kind == Kind::Put ? host::CallForm::Write
                                              : host::CallForm::Call;
    if (flags_) form = FormOf(flags_, static_cast<UINT>(args.size()), result_place_);
    // RunMember takes the arguments as COM passes them, last first: {sector, a, b} of
    // SaveUndoForSector becomes {b, a, sector}. The copy is needed because an initializer list
    // cannot be reordered.
    std::vector<VARIANT> rgvarg(args);
    std::reverse(rgvarg.begin(), rgvarg.end());
    try {
      return RunMember(*object_, *id, form, rgvarg, value, nullptr);
    } catch (...) {
      return Raise(host::FailureOf(std::current_exception()), *types_.iid);
    }
  }

  std::atomic<ULONG> references_{1};
  // Keeps the host object alive for as long as this wrapper. host_ is the same object seen as its
  // own class, and stays valid only through this reference.
  host::ObjectRef object_;
  standin::HostObject& host_;
  const KindTypes& types_;
  // 0 outside Invoke, which Run takes as a direct call on the vtable.
  WORD flags_ = 0;
  bool result_place_ = false;
};

// Like the classes after it, this one adds no state to Dual. A method's signature must match the
// interface's declaration, while the string it passes must match the host's member: a wrong string
// still compiles and shows as DISP_E_MEMBERNOTFOUND when the method is called.
class DualApp final : public Dual<::App> {
 public:
  using Dual::Dual;
  using K = Dual::Kind;
  HRESULT STDMETHODCALLTYPE get_Version(VARIANT* r) override {
    return Forward("Version", K::Get, {}, r);
  }
  HRESULT STDMETHODCALLTYPE get_Level(IDispatch** r) override {
    return ForwardObject("Level", {}, r);
  }
  HRESULT STDMETHODCALLTYPE get_CurSC(VARIANT* r) override {
    return Forward("CurSC", K::Get, {}, r);
  }
  HRESULT STDMETHODCALLTYPE get_CurTH(VARIANT* r) override {
    return Forward("CurTH", K::Get, {}, r);
  }
  // The value comes as a pointer, unlike the plain number of put_MapMode, so it goes on by
  // reference and is not read in this method.
  HRESULT STDMETHODCALLTYPE put_CurTH(LONG* thing) override {
    return Forward("CurTH", K::Put, {Ref(thing)});
  }
  HRESULT STDMETHODCALLTYPE get_CurLT(VARIANT* r) override {
    return Forward("CurLT", K::Get, {}, r);
  }
  HRESULT STDMETHODCALLTYPE get_MapMode(VARIANT* r) override {
    return Forward("MapMode", K::Get, {}, r);
  }
  HRESULT STDMETHODCALLTYPE put_MapMode(LONG mode) override {
    return Forward("MapMode", K::Put, {Long(mode)});
  }
  HRESULT STDMETHODCALLTYPE NMultiSelected(LONG kind, VARIANT* r) override {
    return Forward("NMultiSelected", K::Method, {Long(kind)}, r);
  }
  HRESULT STDMETHODCALLTYPE GetSelectedSC(LONG i, VARIANT* r) override {
    return Forward("GetSelectedSC", K::Method, {Long(i)}, r);
  }
  HRESULT STDMETHODCALLTYPE GetSelectedTH(LONG i, VARIANT* r) override {
    return Forward("GetSelectedTH", K::Method, {Long(i)}, r);
  }
  HRESULT STDMETHODCALLTYPE GetSelectedLT(LONG i, VARIANT* r) override {
    return Forward("GetSelectedLT", K::Method, {Long(i)}, r);
  }
  HRESULT STDMETHODCALLTYPE ClearMultiselection(LONG kind) override {
    return Forward("ClearMultiselection", K::Method, {Long(kind)});
  }
  HRESULT STDMETHODCALLTYPE SendKey(LONG a, LONG b) override {
    return Forward("SendKey", K::Method, {Long(a), Long(b)});
  }
  HRESULT STDMETHODCALLTYPE StartUndo(BSTR name) override {
    return Forward("StartUndo", K::Method, {Text(name)});
  }
  HRESULT STDMETHODCALLTYPE GetCurSF(LONG* sector, LONG* surface) override {
    return Forward("GetCurSF", K::Method, {Ref(sector), Ref(surface)});
  }
  HRESULT STDMETHODCALLTYPE SetCurSF(LONG* sector, LONG* surface) override {
    return Forward("SetCurSF", K::Method, {Ref(sector), Ref(surface)});
  }
  HRESULT STDMETHODCALLTYPE SaveUndoForSector(LONG* sector, LONG a, LONG b) override {
    return Forward("SaveUndoForSector", K::Method, {Ref(sector), Long(a), Long(b)});
  }
  HRESULT STDMETHODCALLTYPE SaveUndoForThing(LONG* thing, LONG a) override {
    return Forward("SaveUndoForThing", K::Method, {Ref(thing), Long(a)});
  }
  HRESULT STDMETHODCALLTYPE SaveUndoForLight(LONG* light, LONG a) override {
    return Forward("SaveUndoForLight", K::Method, {Ref(light), Long(a)});
  }
};

// The Add members answer through Forward with a VARIANT of whatever type the host gives. The Get
// members answer through ForwardObject with an interface pointer, so an empty answer reaches the
// client as success with a null pointer, and a client has to test the pointer as well as the
// status.
class DualLevel final : public Dual<::Level> {
 public:
  using Dual::Dual;
  using K = Dual::Kind;
  HRESULT STDMETHODCALLTYPE AddSector(VARIANT* r) override {
    return Forward("AddSector", K::Method, {}, r);
  }
  HRESULT STDMETHODCALLTYPE AddThing(VARIANT* r) override {
    return Forward("AddThing", K::Method, {}, r);
  }
  HRESULT STDMETHODCALLTYPE AddLight(VARIANT* r) override {
    return Forward("AddLight", K::Method, {}, r);
  }
  HRESULT STDMETHODCALLTYPE GetSector(LONG* i, IDispatch** r) override {
    return ForwardObject("GetSector", {Ref(i)}, r);
  }
  HRESULT STDMETHODCALLTYPE GetThing(LONG* i, IDispatch** r) override {
    return ForwardObject("GetThing", {Ref(i)}, r);
  }
  HRESULT STDMETHODCALLTYPE GetLight(LONG* i, IDispatch** r) override {
    return ForwardObject("GetLight", {Ref(i)}, r);
  }
  HRESULT STDMETHODCALLTYPE GetSurface(LONG* sector, LONG* surface, IDispatch** r) override {
    return ForwardObject("GetSurface", {Ref(sector), Ref(surface)}, r);
  }
};

// A property of any type: read, put and put by reference.
#define ANY_PROPERTY(Name)                                          \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT* r) override {       \
    return Forward(#Name, K::Get, {}, r);                           \
  }                                                                 \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT value) override {    \
    return Forward(#Name, K::Put, {Any(value)});                    \
  }                                                                 \
  HRESULT STDMETHODCALLTYPE putref_##Name(VARIANT value) override { \
    return Forward(#Name, K::Put, {Any(value)});                    \
  }

// Getters and setters of N doubles by reference.
#define DOUBLES_3(Name)                                                      \
  HRESULT STDMETHODCALLTYPE Name(double* a, double* b, double* c) override { \
    return Forward(#Name, K::Method, {Ref(a), Ref(b), Ref(c)});              \
  }

class DualSector final : public Dual<::Sector> {
 public:
  using Dual::Dual;
  using K = Dual::Kind;
  // Makes get_Flags, put_Flags and putref_Flags, which forward the same name. On the vtable put
  // and putref both become a plain write; through Invoke the flags that the client gave decide the
  // form.
  ANY_PROPERTY(Flags)
  ANY_PROPERTY(Ambient)
  ANY_PROPERTY(ExtraLight)
  ANY_PROPERTY(ColorMap)
  ANY_PROPERTY(Sound)
  ANY_PROPERTY(Volume)
  ANY_PROPERTY(Layer)
  DOUBLES_3(GetTint)
  DOUBLES_3(SetTint)
  HRESULT STDMETHODCALLTYPE get_NVertices(VARIANT* r) override {
    return Forward("NVertices", K::Get, {}, r);
  }
  HRESULT STDMETHODCALLTYPE get_NSurfaces(VARIANT* r) override {
    return Forward("NSurfaces", K::Get, {}, r);
  }
  HRESULT STDMETHODCALLTYPE AddSurface(VARIANT* r) override {
    return Forward("AddSurface", K::Method, {}, r);
  }
  // The vertex comes as a VARIANT and is passed on as it is, so its type is for the host to accept
  // or refuse. The coordinates travel through the client's pointers.
  HRESULT STDMETHODCALLTYPE GetVertex(VARIANT vertex, double* x, double* y, double* z) override {
    return Forward("GetVertex", K::Method, {Any(vertex), Ref(x), Ref(y), Ref(z)});
  }
  DOUBLES_3(AddVertex)
  HRESULT STDMETHODCALLTYPE GetSurface(VARIANT surface, IDispatch** r) override {
    return ForwardObject("GetSurface", {Any(surface)}, r);
  }
  HRESULT STDMETHODCALLTYPE Update() override { return Forward("Update", K::Method, {}); }
};

// Positions are plain numbers, while coordinates and colours are pointers in getters and setters
// alike. The variants therefore look the same for GetVertexUV and SetVertexUV, and the member's
// name alone tells the host which way the values go. GetVertex and GetVertexLight differ: they
// give their value as the result.
class DualSurface final : public Dual<::Surface> {
 public:
  using Dual::Dual;
  using K = Dual::Kind;
  HRESULT STDMETHODCALLTYPE GetFlags(LONG* a, LONG* b, LONG* c) override {
    return Forward("GetFlags", K::Method, {Ref(a), Ref(b), Ref(c)});
  }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG* a, LONG* b, LONG* c) override {
    return Forward("SetFlags", K::Method, {Ref(a), Ref(b), Ref(c)});
  }
  HRESULT STDMETHODCALLTYPE GetGeoLightTex(LONG* a, LONG* b, LONG* c) override {
    return Forward("GetGeoLightTex", K::Method, {Ref(a), Ref(b), Ref(c)});
  }
  HRESULT STDMETHODCALLTYPE SetGeoLightTex(LONG* a, LONG* b, LONG* c) override {
    return Forward("SetGeoLightTex", K::Method, {Ref(a), Ref(b), Ref(c)});
  }
  ANY_PROPERTY(Material)
  ANY_PROPERTY(ExtraLight)
  ANY_PROPERTY(TXScale)
  HRESULT STDMETHODCALLTYPE get_NVertices(VARIANT* r) override {
    return Forward("NVertices", K::Get, {}, r);
  }
  HRESULT STDMETHODCALLTYPE GetVertex(LONG position, VARIANT* r) override {
    return Forward("GetVertex", K::Method, {Long(position)}, r);
  }
  HRESULT STDMETHODCALLTYPE InsertVertex(LONG position, LONG* vertex) override {
    return Forward("InsertVertex", K::Method, {Long(position), Ref(vertex)});
  }
  HRESULT STDMETHODCALLTYPE GetVertexUV(LONG position, double* u, double* v) override {
    return Forward("GetVertexUV", K::Method, {Long(position), Ref(u), Ref(v)});
  }
  HRESULT STDMETHODCALLTYPE SetVertexUV(LONG position, double* u, double* v) override {
    return Forward("SetVertexUV", K::Method, {Long(position), Ref(u), Ref(v)});
  }
  HRESULT STDMETHODCALLTYPE GetVertexLight(LONG position, VARIANT* r) override {
    return Forward("GetVertexLight", K::Method, {Long(position)}, r);
  }
  HRESULT STDMETHODCALLTYPE SetVertexLight(LONG position, LONG* light) override {
    return Forward("SetVertexLight", K::Method, {Long(position), Ref(light)});
  }
  HRESULT STDMETHODCALLTYPE GetVertexRGB(LONG position, double* r, double* g, double* b) override {
    return Forward("GetVertexRGB", K::Method, {Long(position), Ref(r), Ref(g), Ref(b)});
  }
  HRESULT STDMETHODCALLTYPE SetVertexRGB(LONG position, double* r, double* g, double* b) override {
    return Forward("SetVertexRGB", K::Method, {Long(position), Ref(r), Ref(g), Ref(b)});
  }
  DOUBLES_3(GetNormal)
  HRESULT STDMETHODCALLTYPE Update() override { return Forward("Update", K::Method, {}); }
};

class DualThing final : public Dual<::Thing> {
 public:
  using Dual::Dual;
  using K = Dual::Kind;
  ANY_PROPERTY(Template)
  ANY_PROPERTY(Layer)
  DOUBLES_3(GetXYZ)
  DOUBLES_3(SetXYZ)
  DOUBLES_3(GetOrient)
  DOUBLES_3(SetOrient)
  HRESULT STDMETHODCALLTYPE get_NValues(VARIANT* r) override {
    return Forward("NValues", K::Get, {}, r);
  }
  // The addresses of the client's two BSTR variables are passed, so that the host can write the
  // strings there. AddValue uses the same form, although there the client supplies the strings.
  HRESULT STDMETHODCALLTYPE GetValue(LONG index, BSTR* name, BSTR* text) override {
    return Forward("GetValue", K::Method, {Long(index), Ref(name), Ref(text)});
  }
  HRESULT STDMETHODCALLTYPE AddValue(BSTR* name, BSTR* text) override {
    return Forward("AddValue", K::Method, {Ref(name), Ref(text)});
  }
  HRESULT STDMETHODCALLTYPE Update() override { return Forward("Update", K::Method, {}); }
};

class DualLight final : public Dual<::Light> {
 public:
  using Dual::Dual;
  using K = Dual::Kind;
  DOUBLES_3(GetXYZ)
  DOUBLES_3(SetXYZ)
  HRESULT STDMETHODCALLTYPE GetIntensity(double* a, double* b) override {
    return Forward("GetIntensity", K::Method, {Ref(a), Ref(b)});
  }
  HRESULT STDMETHODCALLTYPE SetIntensity(double* a, double* b) override {
    return Forward("SetIntensity", K::Method, {Ref(a), Ref(b)});
  }
  DOUBLES_3(GetRGB)
  DOUBLES_3(SetRGB)
  ANY_PROPERTY(Range)
  ANY_PROPERTY(Flags)
  ANY_PROPERTY(Layer)
  HRESULT STDMETHODCALLTYPE Update() override { return Forward("Update", K::Method, {}); }
};

#undef ANY_PROPERTY
#undef DOUBLES_3

// Object reaches IDispatch by one path, through its Interface base, so the cast is unambiguous.
// The new object's first reference goes to the caller.
template <class Object>
IDispatch* Make(const host::ObjectRef& object, standin::HostObject& host, const KindTypes& types) {
  return static_cast<IDispatch*>(new Object(object, host, types));
}

}  // namespace

// The first call loads the library. ClassServer makes it before it registers anything for the
// system's dispatch, so that a missing library shows there and not at a client's call.
HRESULT LoadAutomationTypes() { return TheLibrary().status; }

// The caller owns the reference it gets and must release it. Null when the library did not load or
// has no such kind.
ITypeInfo* AutomationTypeInfo(const char* kind) {
  const KindTypes* types = TypesOf(kind);
  return types ? ComPtr<ITypeInfo>::Share(types->dispatch.get()).release() : nullptr;
}

// Null, not an exception, tells the caller that the object is no HostObject, that its kind has no
// entry or that the library did not load. Otherwise the caller owns the one reference.
IDispatch* MakeDualObject(const host::ObjectRef& object) {
  auto* host = dynamic_cast<standin::HostObject*>(object.get());
  if (!host) return nullptr;
  const KindTypes* types = TypesOf(host->kind());
  if (!types) return nullptr;
  const std::string& kind = host->kind();
  if (kind == "App") return Make<DualApp>(object, *host, *types);
  if (kind == "Level") return Make<DualLevel>(object, *host, *types);
  if (kind == "Sector") return Make<DualSector>(object, *host, *types);
  if (kind == "Surface") return Make<DualSurface>(object, *host, *types);
  if (kind == "Thing") return Make<DualThing>(object, *host, *types);
  // TypesOf has let just the six kinds through and five are handled above, so this one is Light. A
  // seventh kind in the library needs a line of its own before this, or it would be served as a
  // Light.
  return Make<DualLight>(object, *host, *types);
}

}  // namespace standin::com
