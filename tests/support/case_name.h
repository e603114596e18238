// A case of a table of cases prints as its name in test output (and in the
// failure messages of a parameterised test). A suite makes it its own with
// `using test_support::PrintTo;` in the namespace of its cases, where the
// test framework's look-up by argument finds it.
#pragma once

#include <ostream>
#include <string_view>

namespace test_support {

template <class Case>
requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace test_support
