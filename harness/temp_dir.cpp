/*
 * Makes a folder under a random name, trying again when the name is taken, and on destruction
 * restores the owner's rights throughout before deleting the tree.
 */
#include "harness/temp_dir.h"

#include <random>
#include <stdexcept>
#include <string>

namespace harness {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / (std::string(prefix) + "-" + std::to_string(random()));
    std::error_code error;
    // False for a folder that already exists, as for a failure: either way the next random name is
    // tried, up to 100 in all.
    if (fs::create_directory(candidate, error)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempDir::~TempDir() {
  // A test may have taken its own rights away from a folder inside.
  std::error_code ignored;
  // A folder is entered only on the increment, after the body has given back the rights needed to
  // read it.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

}  // namespace harness
