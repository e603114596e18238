// The COM and OLE Automation headers of the Windows SDK, after windows.h.
#pragma once

#include <ole2.h>
#include <oleauto.h>

#include "platform/windows/windows_api.h"
