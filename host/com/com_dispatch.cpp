#include "host/com/com_dispatch.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/com/com_status.h"
#include "host/com/unique_variant.h"
#include "platform/error.h"
#include "platform/windows/wide_text.h"

namespace host::com {

namespace {

// Sends one request and adds the time waited on it to `waited_ns`.
template <class Request>
HRESULT Timed(std::atomic<std::uint64_t>& waited_ns, Request request) {
  const auto start = std::chrono::steady_clock::now();
  const HRESULT status = request();
  waited_ns += static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
  return status;
}

class Bridge : public ObjectBridge {
 public:
  IDispatch* ToDispatch(const ObjectRef& object) override {
    if (!object) return nullptr;
    auto* com = dynamic_cast<ComDispatch*>(object.get());
    if (!com) {
      platform::Raise<platform::EOleError>(platform::kNoAutomationObject);
    }
    return ComPtr<IDispatch>::Share(com->dispatch()).release();
  }
  ObjectRef FromDispatch(IDispatch* dispatch) override {
    return std::make_shared<ComDispatch>(ComPtr<IDispatch>::Share(dispatch));
  }
  // The plug-in's IUnknown values are the host's own (FromHostVariant), so
  // they go back as they came; one without an object has no other form.
  IUnknown* ToUnknown(const Variant& value) override {
    if (value.object()) return ToDispatch(value.object());
    platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
  }
  std::string UnknownName(IUnknown*) override { return {}; }
};

WORD InvokeFlags(CallForm form, const std::span<Arg> args) {
  switch (form) {
    case CallForm::Read:
      return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    case CallForm::Call:
    case CallForm::CallNoResult:
      return DISPATCH_METHOD;
    case CallForm::Write:
      break;
  }
  // An object, IDispatch or IUnknown, is put by reference.
  const bool object =
      !args.empty() && args[0].passing == Passing::ByValue &&
      (args[0].value.type() == VarType::Object || args[0].value.type() == VarType::Unknown);
  return object ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
}

// The member ids of declared types (by interface GUID) and of COM
// identities, process-wide.
struct Tables {
  std::mutex mutex;
  // Each type description seen, held so that the same one comes back as
  // the same pointer, with the table of its type.
  std::map<ITypeInfo*, std::pair<ComPtr<ITypeInfo>, SharedMemberIds>> by_info;
  std::map<std::string, SharedMemberIds> by_type;
  // Tables of identities while a reference uses them; an identity lives at
  // least as long as any reference that holds its table.
  std::map<IUnknown*, std::weak_ptr<MemberIds>> by_identity;
  std::size_t sweep_at = 64;
  // Whether the application object declared a type; unknown until it is
  // asked, on its first call.
  enum class HostTypes { Unknown, Declared, None } host_types = HostTypes::Unknown;
};

// Never destroyed: what it holds must not be released after COM has
// stopped (ForgetTypes lets go of it in time).
Tables& KnownTables() {
  static Tables& tables = *new Tables;
  return tables;
}

// The table of the object's declared type, or null where it declares none.
SharedMemberIds TypeTable(IDispatch* dispatch) {
  ComPtr<ITypeInfo> info;
  ++Requests().type_requests;
  const HRESULT got = Timed(Requests().type_ns, [&] {
    return dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put());
  });
  if (FAILED(got) || !info) return nullptr;
  Tables& tables = KnownTables();
  {
    std::lock_guard lock(tables.mutex);
    if (auto known = tables.by_info.find(info.get()); known != tables.by_info.end()) {
      return known->second.second;
    }
  }
  TYPEATTR* attr = nullptr;
  ++Requests().type_requests;
  ++Requests().type_attributes;
  if (FAILED(Timed(Requests().type_ns, [&] { return info->GetTypeAttr(&attr); })) || !attr) {
    return nullptr;
  }
  const GUID guid = attr->guid;
  const bool dispatchable = attr->typekind == TKIND_DISPATCH;
  info->ReleaseTypeAttr(attr);
  if (!dispatchable || guid == GUID_NULL) return nullptr;
  const std::string key(reinterpret_cast<const char*>(&guid), sizeof guid);
  std::lock_guard lock(tables.mutex);
  SharedMemberIds& ids = tables.by_type[key];
  if (!ids) ids = std::make_shared<MemberIds>();
  ITypeInfo* const raw = info.get();
  tables.by_info.emplace(raw, std::make_pair(std::move(info), ids));
  return ids;
}

}  // namespace

RequestCounts& Requests() {
  static RequestCounts counts;
  return counts;
}

void ForgetTypes() {
  Tables& tables = KnownTables();
  std::lock_guard lock(tables.mutex);
  tables.by_info.clear();
  tables.by_type.clear();
  tables.host_types = Tables::HostTypes::Unknown;
}

SharedMemberIds ComDispatch::SharedIds() {
  Tables& tables = KnownTables();
  bool ask = true;
  {
    std::lock_guard lock(tables.mutex);
    ask = role_ == Role::Application || tables.host_types != Tables::HostTypes::None;
  }
  if (ask) {
    SharedMemberIds typed = TypeTable(dispatch_.get());
    if (role_ == Role::Application) {
      std::lock_guard lock(tables.mutex);
      tables.host_types = typed ? Tables::HostTypes::Declared : Tables::HostTypes::None;
    }
    if (typed) return typed;
  }
  // The proxy answers for its identity without a round trip.
  ComPtr<IUnknown> identity;
  if (FAILED(dispatch_->QueryInterface(IID_IUnknown, identity.put_void()))) {
    return Dispatch::SharedIds();
  }
  std::lock_guard lock(tables.mutex);
  std::weak_ptr<MemberIds>& slot = tables.by_identity[identity.get()];
  SharedMemberIds ids = slot.lock();
  if (!ids) {
    ids = std::make_shared<MemberIds>();
    slot = ids;
  }
  // Tables of identities that have gone, now and then.
  if (tables.by_identity.size() > tables.sweep_at) {
    std::erase_if(tables.by_identity, [](const auto& entry) { return entry.second.expired(); });
    tables.sweep_at = 2 * tables.by_identity.size() + 64;
  }
  return ids;
}

ObjectBridge& ClientBridge() {
  static Bridge bridge;
  return bridge;
}

ComDispatch::~ComDispatch() {
  ++Requests().releases;
  Timed(Requests().release_ns, [&] {
    dispatch_.reset();
    return S_OK;
  });
}

bool ComDispatch::Lookup(std::string_view name, MemberId& id) {
  std::wstring wide = platform::windows::Widen(name);
  LPOLESTR names[] = {wide.data()};
  DISPID dispid = DISPID_UNKNOWN;
  ++Requests().lookups;
  const HRESULT status = Timed(Requests().lookup_ns, [&] {
    return dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  });
  if (status == DISP_E_UNKNOWNNAME) return false;
  if (FAILED(status)) RaiseComStatus(status);
  id = dispid;
  return true;
}

Variant ComDispatch::Invoke(MemberId id, CallForm form, std::span<Arg> args) {
  const std::size_t count = args.size();
  // cells[i] holds argument i: its value when passed by value, the
  // variable that a reference points at otherwise. params holds them as
  // COM sees them, last argument first.
  std::vector<UniqueVariant> cells(count);
  std::vector<VARIANT> params(count);
  for (std::size_t i = 0; i < count; ++i) {
    VARIANT& cell = *cells[i].get();
    VARIANT& param = params[count - 1 - i];
    ToVariant(args[i].value, ClientBridge(), cell);
    switch (args[i].passing) {
      case Passing::ByValue:
        param = cell;
        break;
      case Passing::ByRef:
        VariantInit(&param);
        param.vt = VT_BYREF | cell.vt;
        param.byref = &cell.llVal;
        break;
      case Passing::ByRefAny:
        VariantInit(&param);
        param.vt = VT_BYREF | VT_VARIANT;
        param.pvarVal = &cell;
        break;
    }
  }

  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{};
  parameters.rgvarg = params.data();
  parameters.cArgs = static_cast<UINT>(count);
  if (form == CallForm::Write) {
    parameters.rgdispidNamedArgs = &put;
    parameters.cNamedArgs = 1;
  }

  UniqueVariant result;
  EXCEPINFO exception{};
  UINT argument_error = 0;
  ++Requests().invokes;
  const HRESULT status = Timed(Requests().invoke_ns, [&] {
    return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, InvokeFlags(form, args),
                             &parameters, ResultAsked(form) ? result.get() : nullptr, &exception,
                             &argument_error);
  });
  if (status == DISP_E_EXCEPTION) RaiseExcepInfo(exception);
  if (FAILED(status)) RaiseComStatus(status);

  for (std::size_t i = 0; i < count; ++i) {
    if (args[i].passing != Passing::ByValue) {
      args[i].value = FromHostVariant(*cells[i].get(), ClientBridge());
    }
  }
  return FromHostVariant(*result.get(), ClientBridge());
}

}  // namespace host::com
