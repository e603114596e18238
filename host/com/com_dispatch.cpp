#include "host/com/com_dispatch.h"

#include <memory>
#include <vector>

#include "host/com/com_status.h"
#include "host/com/unique_variant.h"
#include "platform/error.h"
#include "platform/windows/wide_text.h"

namespace host::com {

namespace {

class Bridge : public ObjectBridge {
 public:
  IDispatch* ToDispatch(const ObjectRef& object) override {
    if (!object) return nullptr;
    auto* com = dynamic_cast<ComDispatch*>(object.get());
    if (!com) {
      platform::Raise<platform::EOleError>("Variant does not reference an automation object");
    }
    return ComPtr<IDispatch>::Share(com->dispatch()).release();
  }
  ObjectRef FromDispatch(IDispatch* dispatch) override {
    return std::make_shared<ComDispatch>(ComPtr<IDispatch>::Share(dispatch));
  }
};

WORD InvokeFlags(CallForm form, const std::span<Arg> args) {
  switch (form) {
    case CallForm::Read:
      return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    case CallForm::Call:
      return DISPATCH_METHOD;
    case CallForm::Write:
      break;
  }
  const bool object = !args.empty() && args[0].passing == Passing::ByValue &&
                      args[0].value.type() == VarType::Object;
  return object ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
}

}  // namespace

ObjectBridge& ClientBridge() {
  static Bridge bridge;
  return bridge;
}

bool ComDispatch::Lookup(std::string_view name, MemberId& id) {
  std::wstring wide = platform::windows::Widen(name);
  LPOLESTR names[] = {wide.data()};
  DISPID dispid = DISPID_UNKNOWN;
  const HRESULT status = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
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
  const HRESULT status = dispatch_->Invoke(
      id, IID_NULL, LOCALE_USER_DEFAULT, InvokeFlags(form, args), &parameters,
      form == CallForm::Write ? nullptr : result.get(), &exception, &argument_error);
  if (status == DISP_E_EXCEPTION) RaiseExcepInfo(exception);
  if (FAILED(status)) RaiseComStatus(status);

  for (std::size_t i = 0; i < count; ++i) {
    if (args[i].passing != Passing::ByValue) {
      args[i].value = FromVariant(*cells[i].get(), ClientBridge());
    }
  }
  return FromVariant(*result.get(), ClientBridge());
}

}  // namespace host::com
