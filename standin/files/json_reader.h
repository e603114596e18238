// Reading a scenario file's JSON with its path in hand: every accessor
// checks the type it expects, and every failure is an Error of kind BadInput that
// names the JSON path ("/level/sectors/0/flags") and says what is wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace standin {

class JsonAt {
 public:
  JsonAt(const nlohmann::json& value, std::string path) : value_(value), path_(std::move(path)) {}

  const nlohmann::json& json() const { return value_; }
  const std::string& path() const { return path_; }
  [[noreturn]] void Fail(const std::string& message) const;

  // An object whose fields are all among `known`: an unknown field is an
  // error at its own path.
  void ExpectObject(std::initializer_list<std::string_view> known) const {
    ExpectObject(std::span<const std::string_view>(known.begin(), known.size()));
  }
  void ExpectObject(std::span<const std::string_view> known) const;
  JsonAt Field(std::string_view key) const;  // required
  std::optional<JsonAt> Optional(std::string_view key) const;

  std::size_t ArraySize() const;  // an array; its length
  void ExpectArraySize(std::size_t size) const;
  JsonAt Item(std::size_t index) const;

  std::int32_t Int32() const;
  std::int64_t Int64() const;
  // A number, or "NaN", "Infinity" or "-Infinity".
  double Double() const;
  std::string Text() const;
  bool Bool() const;

  template <std::size_t N>
  std::array<double, N> Doubles() const {
    ExpectArraySize(N);
    std::array<double, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = Item(i).Double();
    return out;
  }
  template <std::size_t N>
  std::array<std::int32_t, N> Int32s() const {
    ExpectArraySize(N);
    std::array<std::int32_t, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = Item(i).Int32();
    return out;
  }

 private:
  const nlohmann::json& value_;
  std::string path_;
};

}  // namespace standin
