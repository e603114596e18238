// What both ends of a local stream socket build the same way: the address
// of a socket file and the time-outs of a blocking socket.
#pragma once

#include <sys/un.h>

#include <chrono>
#include <string_view>

namespace host::posix {

// The address of the socket file at `path`, which must fit an address
// (SocketPath checks that); raises std::length_error when it does not.
sockaddr_un LocalAddress(std::string_view path);

// Bounds every blocking send and receive on `fd` (and a connect) by
// `timeout`, which is at least a millisecond.
void SetTimeouts(int fd, std::chrono::milliseconds timeout);

}  // namespace host::posix
