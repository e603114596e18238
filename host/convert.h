// The conversions and comparisons that the plug-in applies to host values.
#pragma once

#include <compare>
#include <cstdint>

#include "host/variant.h"

namespace host {

// "to int": a 32-bit signed integer. Integers as they are; floating-point,
// date, currency and decimal values rounded to nearest, halves to even (a
// decimal exactly, every one of its places read); text by the system's
// conversion under the user's locale (host/system_conversion.h) into a
// double, then rounded.
// Empty is 0, Bool is -1 or 0. Null, an error code, an object reference or
// text that is no number: EVariantError "Invalid variant type conversion".
// Beyond 32 bits, whatever the type: EInvalidOp "Invalid floating point
// operation".
std::int32_t ToInt(const Variant& value);

// A double from any numeric value or numeric text (text by the system's
// conversion); the other types as ToInt names them.
double ToDouble(const Variant& value);

// The last index of a count: count - 1, computed in the count's own kind of
// number (integer, floating, currency or decimal), then ToInt. An empty
// count counts as 0 (last index -1); the other types as ToInt.
std::int32_t LastIndex(const Variant& count);

// Compares a host value with an integer constant: integers as integers,
// currency and decimals exactly, everything else as floating point. Null is
// less than every number; Empty raises EVariantError "Invalid variant operation"; text that is no
// number, an error code or an object "Invalid variant type conversion";
// not-a-number EInvalidOp "Invalid floating point operation".
std::strong_ordering CompareWithInt(const Variant& value, std::int32_t constant);

// Compares a host value with a threshold held as fixed point with four
// decimals (units of 0.0001), the value brought to the same fixed point,
// rounded to nearest, halves to even (a decimal exactly). Currency compares
// its own units; text becomes fixed point by the system's conversion itself.
// Null is less than every threshold; Empty raises EVariantError "Invalid
// variant operation"; a floating value that has no fixed-point form
// (not-a-number, infinite, or beyond 64-bit units) EInvalidOp "Invalid
// floating point operation"; otherwise as CompareWithInt.
std::strong_ordering CompareWithFixed(const Variant& value, std::int64_t threshold_units);

// A floating value brought to units of 0.0001, rounded to nearest, halves
// to even; EInvalidOp when it has no such form (not-a-number, infinite, or
// beyond 64-bit units). Shared by the comparisons and the POSIX system
// conversion.
std::int64_t FloatingToUnits(long double value);

}  // namespace host
