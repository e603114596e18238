// Files for tests: a whole file read into a string, and a folder of a
// test's own that is gone again when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// The bytes of the file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// A new, empty folder below the system's temporary folder, named from
// `prefix` and a random part, removed with all it holds on destruction.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "twinfold");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
