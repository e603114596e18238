// A folder of a test's or a benchmark's own: new and empty below the
// system's temporary folder, named from a prefix and a random part, and
// removed with all it holds on destruction.
#pragma once

#include <filesystem>
#include <string_view>

namespace harness {

class TempDir {
 public:
  // Throws std::runtime_error when no folder can be made.
  explicit TempDir(std::string_view prefix = "twinfold");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace harness
