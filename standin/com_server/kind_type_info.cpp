/*
 * Gives COM clients a minimal type description for each kind of host object, enough to identify
 * its dispatch interface but not its members. KindTypeInfo looks the kind up in a process-wide
 * table under a lock and creates the description on first use, so repeated requests give the same
 * pointer. The constructor takes the GUID from KindInterfaceId, a pure function of the name, so a
 * kind gets the same GUID in every process. After construction an object is never modified, which
 * lets threads share it without further locking.
 */
#include "standin/com_server/kind_type_info.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/windows/wide_text.h"
#include "standin/com_server/com_guard.h"

namespace standin::com {
namespace {

class TypeInfo final : public ITypeInfo {
 public:
  TypeInfo(std::string kind) : kind_(std::move(kind)), guid_(KindInterfaceId(kind_)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
      AddRef();
      *out = static_cast<ITypeInfo*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Kept for the life of the process.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  // The fixed count never reaches 0, so a client's last Release cannot destroy the object that the
  // table still points to.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** out) override {
    if (!out) return E_POINTER;
    auto* attr = static_cast<TYPEATTR*>(CoTaskMemAlloc(sizeof(TYPEATTR)));
    if (!attr) return E_OUTOFMEMORY;
    *attr = TYPEATTR{};
    // The zeroed structure leaves cFuncs and cVars at 0, which tells a client not to ask for
    // member descriptions.
    attr->guid = guid_;
    attr->lcid = LOCALE_NEUTRAL;
    attr->memidConstructor = MEMBERID_NIL;
    attr->memidDestructor = MEMBERID_NIL;
    // Three methods come from IUnknown and four from IDispatch: 56 bytes with 8-byte pointers.
    attr->cbSizeVft = 7 * sizeof(void*);  // IDispatch's seven methods
    attr->cbAlignment = alignof(void*);
    attr->typekind = TKIND_DISPATCH;
    attr->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
    *out = attr;
    return S_OK;
  }
  // Must match the CoTaskMemAlloc in GetTypeAttr.
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override { CoTaskMemFree(attr); }

  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID member, BSTR* name, BSTR* doc,
                                             DWORD* help_context, BSTR* help_file) override {
    // Only the description as a whole, MEMBERID_NIL, has a name here; for a member id the outputs
    // stay untouched.
    if (member != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
    if (doc) *doc = nullptr;
    if (help_context) *help_context = 0;
    if (help_file) *help_file = nullptr;
    if (!name) return S_OK;
    *name = nullptr;
    return Guarded([&] {
      *name = SysAllocString(platform::windows::Widen(kind_).c_str());
      return *name ? S_OK : E_OUTOFMEMORY;
    });
  }

  // Nothing is described member by member.
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** out) override { return Nothing(out); }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT, FUNCDESC** out) override { return Nothing(out); }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC** out) override { return Nothing(out); }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID, BSTR*, UINT, UINT* count) override {
    if (count) *count = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo** out) override {
    return Nothing(out);
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID* out) override {
    return Nothing(out);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID* out) override {
    return Nothing(out);
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR* out) override { return Nothing(out); }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** out, UINT* index) override {
    if (index) *index = 0;
    return Nothing(out);
  }
  // GetFuncDesc and GetVarDesc never hand out a description, so there is nothing to free.
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

 private:
  // Clears the output as well as failing, so that a caller never finds a stale pointer there.
  template <class T>
  static HRESULT Nothing(T** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  std::string kind_;
  GUID guid_;
};

}  // namespace

GUID KindInterfaceId(const std::string& kind) {
  // A fixed stem, the kind's name hashed (FNV-1a) into its last eight bytes.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // The unsigned type keeps bytes above 0x7F from being sign-extended into the upper hash bits;
  // the product wraps modulo 2^64.
  for (unsigned char c : kind) hash = (hash ^ c) * 0x100000001b3ull;
  GUID guid = {0x3f6b2a90, 0x1c4e, 0x4d2b, {}};
  // Lowest byte first: a hash of 0x1122334455667788 would give 88 77 66 55 44 33 22 11.
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<unsigned char>(hash >> (8 * i));
  return guid;
}

ITypeInfo* KindTypeInfo(const std::string& kind) {
  static std::mutex mutex;
  static std::map<std::string, TypeInfo*> infos;  // never freed: the process holds them
  std::lock_guard lock(mutex);
  // A new kind is entered as null; should the creation below throw, the null stays and the next
  // call tries again.
  TypeInfo*& info = infos[kind];
  if (!info) info = new TypeInfo(kind);
  return info;
}

}  // namespace standin::com
