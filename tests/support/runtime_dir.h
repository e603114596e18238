// A private runtime directory for one test: XDG_RUNTIME_DIR points at a new
// temporary directory while the guard lives, so that the servers and
// clients of different tests never meet.
#pragma once

#include <optional>
#include <string>

#include "tests/support/files.h"

namespace test_support {

class TempRuntimeDir {
 public:
  TempRuntimeDir();
  ~TempRuntimeDir();
  TempRuntimeDir(const TempRuntimeDir&) = delete;
  TempRuntimeDir& operator=(const TempRuntimeDir&) = delete;

  std::string path() const { return folder_.path().string(); }
  // Where the servers put their sockets: path() + "/vok-automation".
  std::string rendezvous() const { return path() + "/vok-automation"; }

 private:
  test_support::TempDir folder_{"runtime"};
  std::optional<std::string> saved_;
};

}  // namespace test_support
