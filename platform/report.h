// The report of an unhandled error.
#pragma once

#include <string>

#include "platform/error.h"

namespace platform {

// "Exception %s in module %s at %p.\n%s%s": kind, the file name of the
// module holding the raising code, its offset in that module as eight
// upper-case hex digits, the message, and "." when the message is not
// empty and does not end with ".".
std::string ReportText(const Error& error);
std::string ReportText(const std::string& kind, const std::string& module, std::uintptr_t offset,
                       const std::string& message);

// The module holding a code address (file name, no directory) and the
// address's offset from the module's start. Unknown: "" and the address.
void LocateCode(const void* address, std::string& module, std::uintptr_t& offset);

// Shows the report: caption "Application Error", type 0x2010.
void ShowReport(const Error& error);

}  // namespace platform
