// The headers that a target linking the platform's library alone sees: the
// platform's, and not the host door's. The build of headers_probe fails at
// the second include, and its message names this file in the source tree.
#pragma once

#include "platform/error.h"
// Not found: twinfold_host is not linked.
#include "host/variant.h"
