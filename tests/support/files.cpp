/*
 * Copies a file's bytes unchanged through stream-buffer iterators; a failed open yields an empty
 * range.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

namespace test_support {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
