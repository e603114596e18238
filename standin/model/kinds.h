// The kinds of the stand-in host's objects, and the selectors with which
// scenario files name them in answers and faults.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// The kinds' names as a list for messages: "App, Level, Sector, ...".
std::string ObjectKindNames();

// A selector names every object of a kind ("Sector") or one object by its
// label ("Sector[2]", "Surface[2,0]", "Thing[1]", "Light[0]"). Returns false
// for anything else; otherwise sets `kind`.
bool ParseObjectSelector(std::string_view selector, std::string& kind);

}  // namespace standin
