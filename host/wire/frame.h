// A frame of the socket messages (host/wire/wire.h has the messages): a
// little-endian u32 payload length, then the payload. What reads and writes
// frames needs this much, not the messages inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace host::wire {

inline constexpr std::uint32_t kMagic = 0x574B4F56;  // "VOKW" as little-endian bytes
inline constexpr std::uint16_t kVersion = 3;
inline constexpr std::uint32_t kMaxPayload = 16u << 20;  // 16 MiB
inline constexpr std::size_t kPrefixSize = 4;

class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The payload length of a frame whose first kPrefixSize bytes are `prefix`;
// raises WireError for 0 or more than kMaxPayload.
std::uint32_t PayloadLength(std::string_view prefix);

}  // namespace host::wire
