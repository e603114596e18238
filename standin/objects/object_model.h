// The members of each kind of the stand-in host's objects, as scenario
// files name them in answers and faults.
#pragma once

#include <string_view>

namespace standin {

// Whether an object of `kind` ("Sector") has a member of that name: one of
// its member table. False for a kind that is none of the host's.
bool HasMember(std::string_view kind, std::string_view member);

}  // namespace standin
