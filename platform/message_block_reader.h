// The reader of the message blocks that a plug-in writes on standard error
// (platform/message_box.h), for the stand-in host's runner and the tests.
// A library of its own (twinfold_message_blocks), which the plug-in does
// not link: it only writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"

namespace platform {

// Splits a captured standard error into the message blocks it holds and
// the other text (appended to `rest`, line by line, as it came).
std::vector<ShownMessage> ParseMessageBlocks(std::string_view captured, std::string* rest);

}  // namespace platform
