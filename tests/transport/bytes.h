// Builds raw messages byte by byte, little-endian, for the tests that send
// what our own encoder never would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace transport_test {

class Bytes {
 public:
  Bytes& u8(std::uint8_t v) { return Put(v, 1); }
  Bytes& u16(std::uint16_t v) { return Put(v, 2); }
  Bytes& u32(std::uint32_t v) { return Put(v, 4); }
  Bytes& u64(std::uint64_t v) { return Put(v, 8); }
  Bytes& text(std::string_view t) {
    u32(static_cast<std::uint32_t>(t.size()));
    bytes_.append(t);
    return *this;
  }
  Bytes& raw(std::string_view b) {
    bytes_.append(b);
    return *this;
  }

  const std::string& payload() const { return bytes_; }
  // The payload with its length prefix.
  std::string frame() const {
    return Bytes().u32(static_cast<std::uint32_t>(bytes_.size())).raw(bytes_).payload();
  }

 private:
  Bytes& Put(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  std::string bytes_;
};

}  // namespace transport_test
