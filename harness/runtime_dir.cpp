/*
 * Swaps XDG_RUNTIME_DIR for the whole process and restores it, keeping an unset variable distinct
 * from an empty one.
 */
#include "harness/runtime_dir.h"

#include <cstdlib>
#include <string>

namespace harness {

TempRuntimeDir::TempRuntimeDir() {
  // Copied, since setenv may invalidate getenv's pointer.
  if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
  ::setenv("XDG_RUNTIME_DIR", path().c_str(), 1);
}

TempRuntimeDir::~TempRuntimeDir() {
  if (saved_) {
    ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace harness
