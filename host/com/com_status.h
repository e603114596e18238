// Failed statuses of COM calls, turned into the program's errors here and
// nowhere else.
#pragma once

#include <string>

#include "host/com/com_api.h"

namespace host::com {

// The system's text for a status, without its trailing line break and
// blanks; empty when the system has none.
std::string SystemText(HRESULT status);

// EOleSysError with the system's text (or "OLE error %.8x").
[[noreturn]] void RaiseComStatus(HRESULT status);

// EOleException with the host's description from a DISP_E_EXCEPTION's
// EXCEPINFO, filled in first when the host deferred it; EOleSysError for
// its scode where it carries a failed status and no description. Frees
// the texts the EXCEPINFO holds.
[[noreturn]] void RaiseExcepInfo(EXCEPINFO& info);

}  // namespace host::com
