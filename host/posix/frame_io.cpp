/*
 * Moves whole frames over a stream socket, looping because one send or recv may transfer only a
 * part. ReceiveFrame reads the fixed-size length prefix, then exactly the payload bytes it
 * announces. The error text is set only for Failed and Malformed.
 */
#include "host/posix/frame_io.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "host/posix/wire.h"

namespace host::posix {
namespace {

// Fills `out` completely. Returns Frame when it did.
ReceiveResult ReceiveExactly(int fd, char* out, std::size_t size, std::string& error) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd, out + done, size - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      // The end of the stream counts as Closed even in the middle of a frame.
      return ReceiveResult::Closed;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The socket's timeout bounds each recv, not the whole frame, so a slow trickle of bytes can
      // take longer.
      return ReceiveResult::TimedOut;
    } else if (errno == ECONNRESET) {
      return ReceiveResult::Closed;
    } else {
      error = std::strerror(errno);
      return ReceiveResult::Failed;
    }
  }
  return ReceiveResult::Frame;
}

}  // namespace

SendResult SendAll(int fd, std::string_view bytes, std::string& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Some bytes may already have gone, so sending the frame again on this stream would put it
      // out of step.
      return SendResult::TimedOut;
    } else if (errno == EPIPE || errno == ECONNRESET) {
      return SendResult::Closed;
    } else {
      error = std::strerror(errno);
      return SendResult::Failed;
    }
  }
  return SendResult::Sent;
}

ReceiveResult ReceiveFrame(int fd, std::string& payload, std::string& error) {
  char prefix[wire::kPrefixSize];
  ReceiveResult result = ReceiveExactly(fd, prefix, sizeof prefix, error);
  if (result != ReceiveResult::Frame) return result;
  std::uint32_t length = 0;
  try {
    length = wire::PayloadLength(std::string_view(prefix, sizeof prefix));
  } catch (const wire::WireError& e) {
    error = e.what();
    return ReceiveResult::Malformed;
  }
  // Sized before reading, so on any result but Frame the payload has its full length but not its
  // full contents.
  payload.resize(length);
  return ReceiveExactly(fd, payload.data(), length, error);
}

}  // namespace host::posix
