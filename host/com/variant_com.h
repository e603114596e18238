// host::Variant <-> VARIANT, for every automation type that Variant holds,
// with nothing lost: the VARTYPE is kept, numbers keep their bits, text
// turns between UTF-8 and UTF-16 unit for unit. A Variant that holds the
// host's own VARIANT (FromHostVariant) goes back as a copy of it. Objects cross through an
// ObjectBridge, as the two sides of a connection wrap them differently: the plug-in wraps a host's
// IDispatch in a Dispatch of its own; the stand-in host's server wraps its objects in new IDispatch
// objects.
#pragma once

#include <string>

#include "host/com/com_api.h"
#include "host/variant.h"

namespace host::com {

class ObjectBridge {
 public:
  virtual ~ObjectBridge() = default;
  // A new reference (the caller owns it) for an object; null for none.
  virtual IDispatch* ToDispatch(const ObjectRef& object) = 0;
  // An object for a borrowed IDispatch pointer, which is never null.
  virtual ObjectRef FromDispatch(IDispatch* dispatch) = 0;
  // A new reference for an IUnknown value (Variant::Unknown): the object's
  // own when it has one, else the one that this side knows by that name.
  virtual IUnknown* ToUnknown(const Variant& value) = 0;
  // The name that this side knows a borrowed IUnknown by ("" if none).
  virtual std::string UnknownName(IUnknown* unknown) = 0;
};

// Fills `out`, which must be empty (VT_EMPTY), with a value the caller then
// owns (it clears it).
void ToVariant(const Variant& value, ObjectBridge& bridge, VARIANT& out);

// Reads a VARIANT. A by-reference VARIANT is read through its reference; an
// IUnknown stays an IUnknown, with the IDispatch it may offer as its
// object; a BSTR keeps every UTF-16 unit (host/utf16_text.h). Raises
// EVariantError "Invalid variant type conversion" for a type that Variant
// cannot hold (records, arrays of several dimensions or not counted from 0).
Variant FromVariant(const VARIANT& value, ObjectBridge& bridge);

// A value that the host gave: read as FromVariant reads it where it can
// (a type that it cannot read comes with its type code alone), and holding
// a copy of the host's own VARIANT, which ToVariant passes back as it is.
Variant FromHostVariant(const VARIANT& value, ObjectBridge& bridge);

// The VARTYPE of a value of the given kind.
inline VARTYPE ToVarType(VarType type) { return static_cast<VARTYPE>(type); }

}  // namespace host::com
