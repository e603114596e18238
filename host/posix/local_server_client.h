// The client side of the local-socket transport: connects to the server
// that serves a programmatic identifier and hands out Dispatch proxies for
// the objects it serves. Every call is sent and waited for; a server that
// closes the connection, fails or stays silent past the reply timeout is an
// EOleSysError, never a hang (the statuses are in host/status.h).
#pragma once

#include <chrono>

namespace host::posix {

inline constexpr std::chrono::milliseconds kDefaultReplyTimeout{120'000};

// How long each call from now on waits for its reply (and for the server to
// take its request).
void SetReplyTimeout(std::chrono::milliseconds timeout);

}  // namespace host::posix
