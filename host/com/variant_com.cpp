/*
 * Converts between Variant and VARIANT in both directions. Going out, ToVariant first looks for a
 * host VARIANT kept inside the value and copies that; otherwise it fills the union member that
 * fits the type, with arrays built element by element through ToVariant again. Coming in,
 * FromVariant resolves references and hands FromData the address of the payload, and FromArray
 * walks an array's elements through the same two functions. Objects pass through the caller's
 * ObjectBridge. Values that do not fit raise EVariantError, which FromHostVariant catches while
 * reading in order to carry such a value unread.
 */
#include "host/com/variant_com.h"

#include <cstring>
#include <utility>
#include <vector>

#include "host/com/com_ptr.h"
#include "host/com/unique_variant.h"
#include "platform/error.h"

namespace host::com {

namespace {

[[noreturn]] void RaiseTypeConversion() {
  platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
}

// The host's own VARIANT, copied with the system's copy (a BSTR byte for
// byte, host/com/unique_variant.h).
class ComValue : public NativeValue {
 public:
  explicit ComValue(const VARIANT& value) {
    // Copied with references resolved, so that the kept value does not point at a variable of the
    // host that may be gone by the time it is passed back.
    const HRESULT status = CopyVariant(*value_.get(), value, true);
    if (FAILED(status)) RaiseTypeConversion();
  }

  const VARIANT& value() const { return *value_.get(); }

 private:
  UniqueVariant value_;
};

// What SafeArrayPutElement takes for an element held in `cell`: the
// VARIANT itself for an array of VARIANT, the pointer for strings and
// interfaces, else where the value lies.
void* ElementOf(VARTYPE element, VARIANT& cell) {
  // The union's members share one address, so &cell.llVal serves each plain number whatever its
  // width, and punkVal reads the same pointer as pdispVal. A DECIMAL begins at the start of the
  // VARIANT instead, before the union's other members, and so needs its own case.
  switch (element) {
    case VT_VARIANT:
      return &cell;
    case VT_BSTR:
      return cell.bstrVal;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return cell.punkVal;
    case VT_DECIMAL:
      return &cell.decVal;
    default:
      return &cell.llVal;
  }
}

SAFEARRAY* NewArray(const Variant& value, ObjectBridge& bridge) {
  const VARTYPE element = ToVarType(value.element_type());
  const std::vector<Variant>& elements = value.elements();
  // Owned from here on, so that an element that raises below destroys the half-filled array. The
  // lower bound is 0, the one that FromArray accepts.
  UniqueSafeArray array(SafeArrayCreateVector(element, 0, static_cast<ULONG>(elements.size())));
  if (!array.get()) RaiseTypeConversion();
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
    // A fresh cell for each element: SafeArrayPutElement stores a copy of its own (a new string,
    // an added reference), and the cell then clears the value it was made from.
    UniqueVariant cell;
    ToVariant(elements[i], bridge, *cell.get());
    // The array stores bare payloads without a type. An I2 element in an array of I4 would be read
    // at the wrong width, so a mismatch raises; an array of VARIANT takes mixed types, as each
    // element carries its own.
    if (element != VT_VARIANT && cell->vt != element) RaiseTypeConversion();
    if (FAILED(SafeArrayPutElement(array.get(), &i, ElementOf(element, *cell.get())))) {
      RaiseTypeConversion();
    }
  }
  return array.release();
}

}  // namespace

void ToVariant(const Variant& value, ObjectBridge& bridge, VARIANT& out) {
  // The type field is set after the payload in the paths below. If making a string or an array
  // raises, out still says VT_EMPTY, and the caller's clear does not free a pointer that was never
  // stored.
  VariantInit(&out);
  // A value that came from the host goes back as the host gave it.
  if (const auto* own = dynamic_cast<const ComValue*>(value.native().get())) {
    // No indirection is needed, as ComValue resolved the reference when it took its copy.
    if (FAILED(CopyVariant(out, own->value(), false))) RaiseTypeConversion();
    return;
  }
  if (value.IsArray()) {
    out.parray = NewArray(value, bridge);
    out.vt = VT_ARRAY | ToVarType(value.element_type());
    return;
  }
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
      // VARIANT_TRUE is -1, all bits set, so a payload of 1 must not be stored as it is.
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
      // The bridge returns a new reference, which out now owns and the caller's VariantClear
      // releases.
      out.pdispVal = bridge.ToDispatch(value.object());
      break;
    case VarType::Unknown:
      out.punkVal = bridge.ToUnknown(value);
      break;
    case VarType::Decimal: {
      // The DECIMAL fills the whole VARIANT, its type field included.
      const DecimalParts& d = value.decimal();
      out.decVal.scale = d.scale;
      out.decVal.sign = d.negative ? DECIMAL_NEG : 0;
      out.decVal.Hi32 = d.hi;
      out.decVal.Lo64 = d.lo;
      break;
    }
    default:
      RaiseTypeConversion();
  }
  // Must come after the switch: the DECIMAL shares its first two bytes with vt. Empty and Null
  // have no payload and are complete with this alone.
  out.vt = ToVarType(value.type());
}

namespace {

template <class T>
T Load(const void* data) {
  // Copied as bytes, so that the address need not be aligned for T or have been declared as a T.
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

Variant FromArray(const SAFEARRAY* array, VARTYPE element, ObjectBridge& bridge);

// Reads a value of a plain type from where `data` points (the union of a
// VARIANT, what a by-reference VARIANT points to, or an array's element).
Variant FromData(VARTYPE type, const void* data, ObjectBridge& bridge) {
  if (type & VT_ARRAY) {
    // The data here is a pointer to the array, not the array itself. VT_ARRAY | VT_I4 goes on as
    // element type VT_I4.
    return FromArray(Load<const SAFEARRAY*>(data), type & ~VT_ARRAY, bridge);
  }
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
      // Compared with VARIANT_FALSE and not with VARIANT_TRUE, so that a host's 1 reads as true as
      // well as -1.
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
      // The bridge must not be given a null pointer; a null one becomes an object value that holds
      // no object.
      return dispatch ? Variant(bridge.FromDispatch(dispatch)) : Variant(ObjectRef());
    }
    case VT_UNKNOWN: {
      // Still an IUnknown: its type stays, and the IDispatch that it may
      // offer is what a member call on it goes to.
      IUnknown* unknown = Load<IUnknown*>(data);
      if (!unknown) return Variant::Unknown("");
      // QueryInterface adds a reference, which this owner releases at the end of the case; the
      // bridge is only lent the pointer.
      ComPtr<IDispatch> dispatch;
      if (SUCCEEDED(unknown->QueryInterface(IID_IDispatch, dispatch.put_void()))) {
        return Variant::Unknown(bridge.UnknownName(unknown), bridge.FromDispatch(dispatch.get()));
      }
      return Variant::Unknown(bridge.UnknownName(unknown));
    }
    case VT_DECIMAL: {
      const DECIMAL d = Load<DECIMAL>(data);
      // A DECIMAL has at most 28 places and one sign bit. A scale of 29, or a sign byte with other
      // bits set, raises.
      if (d.scale > 28 || (d.sign & ~DECIMAL_NEG) != 0) RaiseTypeConversion();
      return Variant::Decimal({d.scale, d.sign == DECIMAL_NEG, d.Hi32, d.Lo64});
    }
    default:
      break;
  }
  RaiseTypeConversion();
}

// A one-dimensional array counted from 0; others have no Variant form.
Variant FromArray(const SAFEARRAY* array, VARTYPE element, ObjectBridge& bridge) {
  if (!array) RaiseTypeConversion();
  SAFEARRAY* a = const_cast<SAFEARRAY*>(array);
  VARTYPE declared = VT_EMPTY;
  LONG lower = 0, upper = -1;
  // The array's own element type must agree with the one its VARIANT claims, because the loop
  // below reads raw memory by that type.
  if (SafeArrayGetDim(a) != 1 || FAILED(SafeArrayGetVartype(a, &declared)) || declared != element ||
      element == VT_RECORD || FAILED(SafeArrayGetLBound(a, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(a, 1, &upper)) || lower != 0) {
    RaiseTypeConversion();
  }
  // Unlocks the array on every way out, also when an element raises.
  const SafeArrayData data(a);
  if (!data.data()) RaiseTypeConversion();
  std::vector<Variant> elements;
  const auto* bytes = static_cast<const unsigned char*>(data.data());
  const UINT size = SafeArrayGetElemsize(a);
  // The upper bound is inclusive: 2 means three elements, and -1 means none.
  for (LONG i = 0; i <= upper; ++i) {
    // With 4-byte elements, the one at index 3 lies 12 bytes in.
    const void* at = bytes + static_cast<std::size_t>(i) * size;
    elements.push_back(element == VT_VARIANT ? FromVariant(*static_cast<const VARIANT*>(at), bridge)
                                             : FromData(element, at, bridge));
    // An array of VARIANT may hold further arrays; these are refused.
    if (elements.back().IsArray()) RaiseTypeConversion();
  }
  return Variant::Array(static_cast<VarType>(element), std::move(elements));
}

}  // namespace

Variant FromVariant(const VARIANT& value, ObjectBridge& bridge) {
  // Handled before other references, as FromData has no case for VT_VARIANT. The call repeats for
  // a reference to a reference.
  if (value.vt == (VT_BYREF | VT_VARIANT)) {
    if (!value.pvarVal) RaiseTypeConversion();
    return FromVariant(*value.pvarVal, bridge);
  }
  if (value.vt & VT_BYREF) {
    if (!value.byref) RaiseTypeConversion();
    // For VT_BYREF | VT_ARRAY, byref points to a SAFEARRAY pointer, just as &value.parray does
    // below, so FromData treats both alike.
    return FromData(value.vt & ~VT_BYREF, value.byref, bridge);
  }
  if (value.vt == VT_DECIMAL) return FromData(VT_DECIMAL, &value.decVal, bridge);
  if (value.vt & VT_ARRAY) return FromData(value.vt, &value.parray, bridge);
  return FromData(value.vt, &value.llVal, bridge);
}

Variant FromHostVariant(const VARIANT& value, ObjectBridge& bridge) {
  // Made outside the try: if the VARIANT cannot even be copied, the error goes to the caller. The
  // reading below uses this copy, so what is read and what goes back later are the same value.
  auto own = std::make_shared<const ComValue>(value);
  Variant read;
  try {
    read = FromVariant(own->value(), bridge);
  } catch (const platform::EVariantError&) {
    // A record, an array of several dimensions or of records: carried, not
    // read.
    read = Variant::Carried(own->value().vt, nullptr);
  }
  read.set_native(std::move(own));
  return read;
}

}  // namespace host::com
