#include "standin/cli/result_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "standin/cli/command.h"

namespace vokstandin {

void WriteFileWhole(const std::string& path, const std::string& text) {
  WriteFileWhole(path, [&](std::ostream& out) { out << text; });
}

void WriteFileWhole(const std::string& path, const std::function<void(std::ostream&)>& write) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + "." +
                                                     std::to_string(std::random_device()()));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw Error(Error::Kind::NotRun, "cannot write '" + path + "': " + std::strerror(errno));
    }
    try {
      write(out);
    } catch (...) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw;
    }
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw Error(Error::Kind::NotRun, "cannot write '" + path + "': " + std::strerror(errno));
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw Error(Error::Kind::NotRun, "cannot write '" + path + "': " + error.message());
  }
}

}  // namespace vokstandin
