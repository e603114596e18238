// POSIX message boxes: a block on standard error that the stand-in host
// reads back as the message the user was shown.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/message_box.h"

namespace platform {

void ShowMessageBox(std::string_view caption, std::string_view text, std::uint32_t type) {
  if (ShowInMessageBoxSink(caption, text, type)) return;
  const std::string block = FormatMessageBlock({std::string(caption), type, std::string(text)});
  // Whatever was printed before goes first; the block itself is one write,
  // so that it is not interleaved with other output.
  std::cerr.flush();
  std::fflush(stderr);
  std::size_t written = 0;
  while (written < block.size()) {
    const ssize_t n = ::write(STDERR_FILENO, block.data() + written, block.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nowhere to show it: the user cannot be reached anyway
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace platform
