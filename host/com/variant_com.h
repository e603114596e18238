// host::Variant <-> VARIANT, for every automation type that Variant holds,
// with nothing lost: the VARTYPE is kept, numbers keep their bits, text
// turns between UTF-8 and UTF-16. Objects cross through an ObjectBridge, as
// the two sides of a connection wrap them differently: the plug-in wraps a
// host's IDispatch in a Dispatch of its own; the stand-in host's server
// wraps its objects in new IDispatch objects.
#pragma once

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
};

// Fills `out`, which must be empty (VT_EMPTY), with a value the caller then
// owns (it clears it).
void ToVariant(const Variant& value, ObjectBridge& bridge, VARIANT& out);

// Reads a VARIANT. A by-reference VARIANT is read through its reference; an
// IUnknown is taken as the IDispatch it offers. Raises EVariantError
// "Invalid variant type conversion" for a type that Variant cannot hold
// (arrays, decimals, interfaces without IDispatch, ...).
Variant FromVariant(const VARIANT& value, ObjectBridge& bridge);

// The VARTYPE of a value of the given kind.
inline VARTYPE ToVarType(VarType type) { return static_cast<VARTYPE>(type); }

}  // namespace host::com
