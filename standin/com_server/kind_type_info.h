// The type description that the stand-in's COM server gives for the objects
// of one kind ("Sector", "Surface", ...) where it declares types: its type
// attributes name the kind's own dispatch interface (one GUID per kind),
// and its name is the kind. It describes no members one by one; a client
// learns from it only that every object of the kind has the same member
// ids.
#pragma once

#include <string>

#include "host/com/com_api.h"

namespace standin::com {

// The one type description of a kind, with a new reference for the caller.
ITypeInfo* KindTypeInfo(const std::string& kind);

// The GUID that names the dispatch interface of a kind.
GUID KindInterfaceId(const std::string& kind);

}  // namespace standin::com
