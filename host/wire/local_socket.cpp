/*
 * Builds the address of a socket file and sets equal receive and send time-outs on a socket.
 */
#include "host/wire/local_socket.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host::posix {

sockaddr_un LocalAddress(std::string_view path) {
  sockaddr_un address{};
  // A path as long as sun_path is refused too, which leaves a byte for the terminating zero from
  // the zeroed address.
  if (path.size() >= sizeof address.sun_path) {
    throw std::length_error("The socket path " + std::string(path) +
                            " is too long for a local socket.");
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

void SetTimeouts(int fd, std::chrono::milliseconds timeout) {
  // A zero timeval would mean waiting without limit.
  const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 1);
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(ms / 1000);
  // 1500 ms becomes 1 s and 500000 us.
  limit.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace host::posix
