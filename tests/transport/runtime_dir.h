// A private runtime directory for one test: XDG_RUNTIME_DIR points at a new
// temporary directory while the guard lives, so that the servers and
// clients of different tests never meet.
#pragma once

#include <optional>
#include <string>

namespace transport_test {

class TempRuntimeDir {
 public:
  TempRuntimeDir();
  ~TempRuntimeDir();
  TempRuntimeDir(const TempRuntimeDir&) = delete;
  TempRuntimeDir& operator=(const TempRuntimeDir&) = delete;

  const std::string& path() const { return path_; }
  // Where the servers put their sockets: path() + "/vok-automation".
  std::string rendezvous() const { return path_ + "/vok-automation"; }

 private:
  std::string path_;
  std::optional<std::string> saved_;
};

}  // namespace transport_test
