// Test failures show host values in their readable form.
#pragma once

#include <ostream>

#include "host/variant.h"

namespace host {
inline void PrintTo(const Variant& value, std::ostream* out) { *out << Describe(value); }
}  // namespace host
