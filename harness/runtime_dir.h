// A private runtime directory for one test or benchmark: XDG_RUNTIME_DIR
// points at a new temporary directory while the guard lives, so that the
// servers and clients of different runs never meet.
#pragma once

#include <optional>
#include <string>

#include "harness/temp_dir.h"

namespace harness {

class TempRuntimeDir {
 public:
  TempRuntimeDir();   // throws std::runtime_error when no folder can be made
  ~TempRuntimeDir();  // restores XDG_RUNTIME_DIR and removes the folder with what it holds
  TempRuntimeDir(const TempRuntimeDir&) = delete;
  TempRuntimeDir& operator=(const TempRuntimeDir&) = delete;

  std::string path() const { return folder_.path().string(); }
  // Where the servers put their sockets: path() + "/vok-automation".
  std::string rendezvous() const { return path() + "/vok-automation"; }

 private:
  TempDir folder_{"runtime"};
  std::optional<std::string> saved_;
};

}  // namespace harness
