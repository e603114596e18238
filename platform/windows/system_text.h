// The system's text for a status or error code (what FormatMessageW gives),
// as UTF-8 and without its trailing line break and blanks; empty when the
// system has none.
#pragma once

#include <string>

#include "platform/windows/windows_api.h"

namespace platform::windows {

std::string SystemText(DWORD code);

}  // namespace platform::windows
