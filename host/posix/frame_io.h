// Blocking transfer of whole frames over a connected stream socket.
#pragma once

#include <string>
#include <string_view>

namespace host::posix {

enum class SendResult {
  Sent,      // every byte has gone
  Closed,    // the peer has gone
  TimedOut,  // the socket's send timeout ran out
  Failed,    // the connection failed (`error` says how)
};

// Sends all of `bytes`, retrying after interruptions, never raising SIGPIPE.
SendResult SendAll(int fd, std::string_view bytes, std::string& error);

enum class ReceiveResult {
  Frame,      // `payload` holds one whole payload
  Closed,     // the peer closed the connection
  TimedOut,   // the socket's receive timeout ran out
  Failed,     // the connection failed (`error` says how)
  Malformed,  // the length prefix is not a valid one (`error` says why)
};

// Receives one frame and gives back its payload.
ReceiveResult ReceiveFrame(int fd, std::string& payload, std::string& error);

}  // namespace host::posix
