#include "host/com/variant_com.h"

#include <cstring>

#include "host/com/com_ptr.h"
#include "host/com/unique_variant.h"
#include "platform/error.h"

namespace host::com {

void ToVariant(const Variant& value, ObjectBridge& bridge, VARIANT& out) {
  VariantInit(&out);
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
      break;
    case VarType::I1:
      out.cVal = static_cast<CHAR>(value.signed_value());
      break;
    case VarType::I2:
      out.iVal = static_cast<SHORT>(value.signed_value());
      break;
    case VarType::I4:
      out.lVal = static_cast<LONG>(value.signed_value());
      break;
    case VarType::Int:
      out.intVal = static_cast<INT>(value.signed_value());
      break;
    case VarType::I8:
      out.llVal = value.signed_value();
      break;
    case VarType::Error:
      out.scode = static_cast<SCODE>(value.signed_value());
      break;
    case VarType::Bool:
      out.boolVal = value.signed_value() != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VarType::Currency:
      out.cyVal.int64 = value.signed_value();
      break;
    case VarType::UI1:
      out.bVal = static_cast<BYTE>(value.unsigned_value());
      break;
    case VarType::UI2:
      out.uiVal = static_cast<USHORT>(value.unsigned_value());
      break;
    case VarType::UI4:
      out.ulVal = static_cast<ULONG>(value.unsigned_value());
      break;
    case VarType::UInt:
      out.uintVal = static_cast<UINT>(value.unsigned_value());
      break;
    case VarType::UI8:
      out.ullVal = value.unsigned_value();
      break;
    case VarType::R4:
      out.fltVal = static_cast<FLOAT>(value.real());
      break;
    case VarType::R8:
      out.dblVal = value.real();
      break;
    case VarType::Date:
      out.date = value.real();
      break;
    case VarType::Text:
      out.bstrVal = NewBstr(value.text());
      break;
    case VarType::Object:
      out.pdispVal = bridge.ToDispatch(value.object());
      break;
    default:
      platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
  }
  out.vt = ToVarType(value.type());
}

namespace {

template <class T>
T Load(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// Reads a value of a plain type from where `data` points (the union of a
// VARIANT, or what a by-reference VARIANT points to).
Variant FromData(VARTYPE type, const void* data, ObjectBridge& bridge) {
  switch (type) {
    case VT_EMPTY:
      return Variant();
    case VT_NULL:
      return Variant::Null();
    case VT_I1:
      return Variant::I1(Load<CHAR>(data));
    case VT_I2:
      return Variant::I2(Load<SHORT>(data));
    case VT_I4:
      return Variant(static_cast<std::int32_t>(Load<LONG>(data)));
    case VT_INT:
      return Variant::Int(Load<INT>(data));
    case VT_I8:
      return Variant::I8(Load<LONGLONG>(data));
    case VT_ERROR:
      return Variant::ErrorCode(Load<SCODE>(data));
    case VT_BOOL:
      return Variant(Load<VARIANT_BOOL>(data) != VARIANT_FALSE);
    case VT_CY:
      return Variant::Currency(Load<CY>(data).int64);
    case VT_UI1:
      return Variant::UI1(Load<BYTE>(data));
    case VT_UI2:
      return Variant::UI2(Load<USHORT>(data));
    case VT_UI4:
      return Variant::UI4(Load<ULONG>(data));
    case VT_UINT:
      return Variant::UInt(Load<UINT>(data));
    case VT_UI8:
      return Variant::UI8(Load<ULONGLONG>(data));
    case VT_R4:
      return Variant::R4(Load<FLOAT>(data));
    case VT_R8:
      return Variant(static_cast<double>(Load<DOUBLE>(data)));
    case VT_DATE:
      return Variant::Date(Load<DATE>(data));
    case VT_BSTR:
      return Variant(BstrToUtf8(Load<BSTR>(data)));
    case VT_DISPATCH: {
      IDispatch* dispatch = Load<IDispatch*>(data);
      return dispatch ? Variant(bridge.FromDispatch(dispatch)) : Variant(ObjectRef());
    }
    case VT_UNKNOWN: {
      IUnknown* unknown = Load<IUnknown*>(data);
      if (!unknown) return Variant(ObjectRef());
      ComPtr<IDispatch> dispatch;
      if (SUCCEEDED(unknown->QueryInterface(IID_IDispatch, dispatch.put_void()))) {
        return Variant(bridge.FromDispatch(dispatch.get()));
      }
      break;
    }
    default:
      break;
  }
  platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
}

}  // namespace

Variant FromVariant(const VARIANT& value, ObjectBridge& bridge) {
  if (value.vt == (VT_BYREF | VT_VARIANT)) {
    if (!value.pvarVal)
      platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
    return FromVariant(*value.pvarVal, bridge);
  }
  if (value.vt & VT_BYREF) {
    if (!value.byref)
      platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
    return FromData(value.vt & ~VT_BYREF, value.byref, bridge);
  }
  return FromData(value.vt, &value.llVal, bridge);
}

}  // namespace host::com
