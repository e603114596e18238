// The client side of the local-socket transport: connects to the server
// that serves a programmatic identifier and hands out Dispatch proxies for
// the objects it serves. Every call is sent and waited for; a server that
// closes the connection, fails or stays silent past the reply timeout is an
// EOleSysError, never a hang.
#pragma once

#include <chrono>
#include <cstdint>

namespace host::posix {

// Statuses of the transport beyond those of host/dispatch.h.
inline constexpr std::int32_t kStatusAccessDenied = static_cast<std::int32_t>(0x80070005);
inline constexpr std::int32_t kStatusProtocolError = static_cast<std::int32_t>(0x800706C0);
inline constexpr std::int32_t kStatusTimeout = static_cast<std::int32_t>(0x8001011F);
inline constexpr std::int32_t kStatusDisconnected = static_cast<std::int32_t>(0x80010108);

inline constexpr const char* kServerUnavailableText = "The RPC server is unavailable.";
inline constexpr const char* kClassNotRegisteredText = "Class not registered";
inline constexpr const char* kTimeoutText =
    "This operation returned because the timeout period expired.";
inline constexpr const char* kProtocolErrorText =
    "A remote procedure call (RPC) protocol error occurred.";

inline constexpr std::chrono::milliseconds kDefaultReplyTimeout{120'000};

// How long each call from now on waits for its reply (and for the server to
// take its request).
void SetReplyTimeout(std::chrono::milliseconds timeout);

}  // namespace host::posix
