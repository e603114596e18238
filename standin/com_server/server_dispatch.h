// ServerDispatch: a COM object with a hand-made IDispatch over one of the
// stand-in host's objects (a host::Dispatch). Names are looked up with
// Lookup, calls go to Invoke with the VARIANTs turned into Variants and
// back; by-reference arguments are written back, objects in results go out
// as their ServerDispatch (one per host object while it is held, so that
// COM sees one identity), and failures come back as
// DISP_E_EXCEPTION with an EXCEPINFO (host exceptions) or as the failed
// status itself. Where the host declares the object's type, GetTypeInfo
// gives the kind's type description (kind_type_info.h). No type library is
// needed: oleaut32's standard marshaling carries IDispatch and ITypeInfo
// between processes.
#pragma once

#include <atomic>

#include "host/com/com_api.h"
#include "host/com/variant_com.h"
#include "host/variant.h"

namespace standin::com {

class ServerDispatch final : public IDispatch {
 public:
  // The object of a host object (made if it has none) with one more
  // reference, which the caller owns. Raises std::bad_alloc, and then
  // leaves the table of objects as it was.
  static ServerDispatch* Create(host::ObjectRef object);

  const host::ObjectRef& object() const { return object_; }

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

// The bridge of the server's side: its own objects go out as new
// ServerDispatch objects and come back as what they wrap; objects of other
// servers are reached through host::com::ComDispatch.
host::com::ObjectBridge& ServerBridge();

}  // namespace standin::com
