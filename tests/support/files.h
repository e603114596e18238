// Files for tests: a whole file read into a string. A folder of a test's
// own is harness::TempDir.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// The bytes of the file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace test_support
