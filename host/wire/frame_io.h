// Blocking transfer of whole frames over a connected stream socket.
#pragma once

#include <cstddef>
#include <memory>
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

// Receives frames from one stream socket with as few receives as it can:
// one for a frame that fits its buffer and arrives whole. Bytes that come
// beyond a frame are kept for the next; a frame larger than the buffer is
// received straight into its payload.
class FrameReader {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  FrameReader();

  // Receives the next frame from `fd` and gives back its payload.
  ReceiveResult Receive(int fd, std::string& payload, std::string& error);

 private:
  std::size_t held() const { return end_ - begin_; }
  // Receives once more into the buffer, at its end.
  ReceiveResult Fill(int fd, std::string& error);

  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // received and not handed out: [begin_, end_)
  std::size_t end_ = 0;
};

}  // namespace host::posix
