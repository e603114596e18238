// The stand-in host's COM objects and how they are served. Each host
// object (a host::Dispatch) is served by one COM object while anyone holds
// it, of one of two kinds of IDispatch:
// - the system's (dual_object.h): the object implements its interface of
//   the type library, and the system looks names up and invokes;
// - the stand-in's own, ServerDispatch: names are looked up with Lookup,
//   calls go to Invoke with the VARIANTs turned into Variants and back;
//   by-reference arguments are written back, and failures come back as
//   DISP_E_EXCEPTION with an EXCEPINFO (host exceptions) or as the failed
//   status itself. Where the host declares the object's type, GetTypeInfo
//   gives the kind's type description (kind_type_info.h).
// oleaut32's standard marshaling carries IDispatch and ITypeInfo between
// processes for both.
#pragma once

#include <atomic>
#include <span>

#include "host/com/com_api.h"
#include "host/com/variant_com.h"
#include "host/dispatch.h"
#include "host/variant.h"

namespace standin::com {

// Which IDispatch serves the stand-in host's objects.
enum class DispatchKind { System, Own };

// The COM object of a host object, made if it has none, with one more
// reference, which the caller owns. The system's dispatch serves the
// stand-in's objects of the six declared kinds; any other object is served
// by the own dispatch. Raises std::bad_alloc, and then leaves the objects
// served as they were.
IDispatch* Serve(host::ObjectRef object, DispatchKind kind);

// The kind of dispatch of the objects that the server's bridge hands out
// (objects in results and by-reference outputs): that of the served
// application. Own until set.
void ServeResultsThrough(DispatchKind kind);

// What each served COM object offers besides its interfaces: the host
// object it serves. QueryInterface with kServedObjectId gives it (as a
// ServedObject*, with a reference of the COM object), never across a
// process.
class ServedObject {
 public:
  virtual const host::ObjectRef& served() const = 0;

 protected:
  ~ServedObject() = default;
};
extern const IID kServedObjectId;

// A served object's Release: one reference less under the identity table's
// lock, the object forgotten at the last. The caller deletes it at 0.
ULONG ReleaseServed(std::atomic<ULONG>& references, const host::Dispatch* object,
                    DispatchKind kind);

// The form of an invocation from its flags, its argument count, and
// whether the caller gave a place for a result.
host::CallForm FormOf(WORD flags, UINT count, bool result_place);

// Runs member `id` of `object` with the arguments as COM passes them
// (rgvarg order: the last argument first), the way an automation server
// does: each VARIANT read (a by-reference one through its reference), the
// outputs written back into the by-reference cells in their own types. An
// argument that cannot be read or written back gives DISP_E_TYPEMISMATCH
// with its place in rgvarg in *argument_error; a host failure is raised as
// the host raised it.
HRESULT RunMember(host::Dispatch& object, host::MemberId id, host::CallForm form,
                  std::span<const VARIANT> rgvarg, host::Variant& result, UINT* argument_error);

class ServerDispatch final : public IDispatch, public ServedObject {
 public:
  // A new object with one reference, which the caller owns; Serve keeps
  // one per host object.
  static ServerDispatch* Create(host::ObjectRef object);

  const host::ObjectRef& served() const override { return object_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override;

 private:
  explicit ServerDispatch(host::ObjectRef object) : object_(std::move(object)) {}
  ~ServerDispatch() = default;

  std::atomic<ULONG> references_{1};
  host::ObjectRef object_;
};

// The bridge of the server's side: its own objects go out as COM objects of
// the kind that ServeResultsThrough set and come back as what they wrap;
// objects of other servers are reached through host::com::ComDispatch.
host::com::ObjectBridge& ServerBridge();

}  // namespace standin::com
