// The members of each kind of the stand-in host's objects, as scenario
// files name them in answers and faults.
#pragma once

#include <string_view>
#include <vector>

namespace standin {

// Whether an object of `kind` ("Sector") has a member of that name: one of
// its member table. False for a kind that is none of the host's.
bool HasMember(std::string_view kind, std::string_view member);

// The kinds that have a member table, in the order of the host's kinds.
std::vector<std::string_view> MemberTableKinds();

}  // namespace standin
