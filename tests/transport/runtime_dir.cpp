/*
 * Swaps XDG_RUNTIME_DIR on construction and puts it back on destruction; the variable is
 * process-wide, so nested guards must end in reverse order.
 */
#include "tests/transport/runtime_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace transport_test {

TempRuntimeDir::TempRuntimeDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "transport-XXXXXX").string();
  // mkdtemp writes the real name over the X's in pattern.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Copied before setenv, which may invalidate the pointer.
  if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
  ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

TempRuntimeDir::~TempRuntimeDir() {
  if (saved_) {
    ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  std::error_code ignored;
  // Without owner access to the directory, remove_all could not empty it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace transport_test
