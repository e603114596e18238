// Whether an object of a kind ("Sector") has a member of a name: which
// members the answers and the faults of a scenario or result file may name.
// The host's automation objects know, and their caller hands it to the
// reader (standin::HasMember of "standin/objects/object_model.h"); a file
// read without a check may name any member of a kind.
#pragma once

#include <string_view>

namespace standin {

using MemberCheck = bool (*)(std::string_view kind, std::string_view member);

}  // namespace standin
