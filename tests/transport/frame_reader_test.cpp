// Frames as they come off a socket: whole, in pieces, several in one piece,
// larger than the reader's buffer; each payload handed out once and intact,
// and the end of the stream seen after the last.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/wire/frame.h"
#include "host/wire/frame_io.h"
#include "host/wire/unique_fd.h"

namespace transport_test {
namespace {

using host::posix::FrameReader;
using host::posix::ReceiveResult;
using host::posix::UniqueFd;

constexpr std::size_t kBuffer = FrameReader::kBufferSize;

// A payload whose bytes tell where they belong: the frame's number and
// each byte's place in it.
std::string Payload(std::size_t number, std::size_t size) {
  std::string payload(size, '\0');
  for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>(number * 31 + i * 7);
  return payload;
}

std::string Frame(const std::string& payload) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string frame(host::wire::kPrefixSize, '\0');
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(length >> (8 * i));
  return frame + payload;
}

// Writes `bytes` to `fd` in pieces of `piece` bytes (all at once for 0),
// pausing between them so that the reader sees each piece on its own, then
// closes `fd`.
std::thread Writer(UniqueFd fd, std::string bytes, std::size_t piece) {
  return std::thread([fd = std::move(fd), bytes = std::move(bytes), piece]() mutable {
    const std::size_t step = piece == 0 ? bytes.size() : piece;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      std::string error;
      const std::string_view part = std::string_view(bytes).substr(at, step);
      if (host::posix::SendAll(fd.get(), part, error) != host::posix::SendResult::Sent) return;
      if (piece != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
}

std::pair<UniqueFd, UniqueFd> SocketPair() {
  int ends[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

TEST(FrameReader, HandsOutEachPayloadIntactHoweverTheBytesArrive) {
  const struct {
    const char* name;
    std::vector<std::size_t> sizes;  // the payloads' sizes, in order
    std::size_t piece;               // written in pieces of this many bytes; 0: at once
  } cases[] = {
      {"one small frame", {10}, 0},
      {"several frames in one piece", {3, 1, 100, 7}, 0},
      {"byte by byte, the length prefix split too", {5, 6}, 1},
      {"pieces that cut frames anywhere", {1000, 2000, 3000, 10}, 777},
      {"frames that run past the buffer's end", {30000, 30000, 30000, 30000, 5}, 0},
      {"a frame that fills the buffer exactly", {kBuffer - host::wire::kPrefixSize, 1}, 0},
      {"a frame larger than the buffer between small ones", {10, 3 * kBuffer + 5, 10}, 0},
      {"a frame larger than the buffer, in pieces", {2 * kBuffer, 9}, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (std::size_t n = 0; n < c.sizes.size(); ++n) bytes += Frame(Payload(n, c.sizes[n]));
    auto [reading, writing] = SocketPair();
    std::thread writer = Writer(std::move(writing), bytes, c.piece);

    FrameReader reader;
    for (std::size_t n = 0; n < c.sizes.size(); ++n) {
      std::string payload, error;
      ASSERT_EQ(reader.Receive(reading.get(), payload, error), ReceiveResult::Frame)
          << "frame " << n << ": " << error;
      EXPECT_TRUE(payload == Payload(n, c.sizes[n])) << "frame " << n << " differs";
    }
    std::string payload, error;
    EXPECT_EQ(reader.Receive(reading.get(), payload, error), ReceiveResult::Closed);
    writer.join();
  }
}

TEST(FrameReader, ABrokenStreamIsToldApartFromItsEnd) {
  const struct {
    const char* name;
    std::string bytes;  // after one good frame
    ReceiveResult result;
  } cases[] = {
      {"closed inside a length prefix", std::string("\x05\x00", 2), ReceiveResult::Closed},
      {"closed inside a payload", Frame("abcdef").substr(0, 7), ReceiveResult::Closed},
      {"closed inside a payload larger than the buffer",
       Frame(std::string(kBuffer + 100, 'x')).substr(0, kBuffer / 2), ReceiveResult::Closed},
      {"a zero length", std::string(4, '\0') + "rest", ReceiveResult::Malformed},
      {"a length beyond the largest message", std::string("\xff\xff\xff\xff", 4) + "rest",
       ReceiveResult::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [reading, writing] = SocketPair();
    std::thread writer = Writer(std::move(writing), Frame("good") + c.bytes, 0);
    FrameReader reader;
    std::string payload, error;
    ASSERT_EQ(reader.Receive(reading.get(), payload, error), ReceiveResult::Frame);
    EXPECT_EQ(payload, "good");
    EXPECT_EQ(reader.Receive(reading.get(), payload, error), c.result);
    if (c.result == ReceiveResult::Malformed) {
      EXPECT_NE(error, "");
    }
    writer.join();
  }
}

}  // namespace
}  // namespace transport_test
