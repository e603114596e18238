/*
 * Moves bytes over a stream socket and turns errno values into result codes. A FrameReader
 * collects whatever recv delivers in one buffer: Fill adds to its end and Receive cuts frames from
 * its start, while ReceiveExactly finishes a frame too large for the buffer. Bytes beyond a frame
 * stay in the reader between calls, so one reader must serve one connection only.
 */
#include "host/wire/frame_io.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "host/wire/frame.h"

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
      return ReceiveResult::Closed;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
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
    // MSG_NOSIGNAL makes a vanished peer show up as EPIPE below instead of a signal. A send may
    // take only part of the bytes, so the view shrinks by what went.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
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

FrameReader::FrameReader() : buffer_(std::make_unique<char[]>(kBufferSize)) {}

ReceiveResult FrameReader::Fill(int fd, std::string& error) {
  // The space must not be empty: a recv of zero bytes returns 0, which would read as Closed.
  // Receive calls this only while less than a full buffer is held, so the move frees room. With
  // begin_ 65000 and end_ 65536, 536 bytes move; end_ is set first because held() needs the old
  // begin_.
  if (end_ == kBufferSize) {  // what is held moves to the start
    std::memmove(buffer_.get(), buffer_.get() + begin_, held());
    end_ = held();
    begin_ = 0;
  }
  while (true) {
    const ssize_t n = ::recv(fd, buffer_.get() + end_, kBufferSize - end_, 0);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return ReceiveResult::Frame;
    }
    if (n == 0) return ReceiveResult::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReceiveResult::TimedOut;
    if (errno == ECONNRESET) return ReceiveResult::Closed;
    error = std::strerror(errno);
    return ReceiveResult::Failed;
  }
}

ReceiveResult FrameReader::Receive(int fd, std::string& payload, std::string& error) {
  while (held() < wire::kPrefixSize) {
    const ReceiveResult result = Fill(fd, error);
    if (result != ReceiveResult::Frame) return result;
  }
  std::uint32_t length = 0;
  try {
    length = wire::PayloadLength(std::string_view(buffer_.get() + begin_, wire::kPrefixSize));
  } catch (const wire::WireError& e) {
    error = e.what();
    return ReceiveResult::Malformed;
  }
  // A length of 65532 makes 65536 with the prefix and still fits; 65533 takes the direct path.
  const std::size_t whole = wire::kPrefixSize + length;
  if (whole > kBufferSize) {
    // What has come of it so far, then the rest straight into the payload.
    const std::size_t have = held() - wire::kPrefixSize;
    payload.resize(length);
    std::memcpy(payload.data(), buffer_.get() + begin_ + wire::kPrefixSize, have);
    // All held bytes belong to this frame, since the buffer is smaller than it.
    begin_ = end_ = 0;
    return ReceiveExactly(fd, payload.data() + have, length - have, error);
  }
  while (held() < whole) {
    const ReceiveResult result = Fill(fd, error);
    if (result != ReceiveResult::Frame) return result;
  }
  payload.assign(buffer_.get() + begin_ + wire::kPrefixSize, length);
  begin_ += whole;
  // Starting over when drained gives the next recv the whole buffer and saves a move.
  if (begin_ == end_) begin_ = end_ = 0;
  return ReceiveResult::Frame;
}

}  // namespace host::posix
