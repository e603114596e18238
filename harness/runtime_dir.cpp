#include "harness/runtime_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace harness {

namespace fs = std::filesystem;

TempRuntimeDir::TempRuntimeDir() {
  std::string name = (fs::temp_directory_path() / "runtime-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder for " + name);
  }
  folder_ = name;
  if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
  ::setenv("XDG_RUNTIME_DIR", path().c_str(), 1);
}

TempRuntimeDir::~TempRuntimeDir() {
  if (saved_) {
    ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  // A test may have taken its own rights away from a folder inside.
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(folder_, ignored);
}

}  // namespace harness
