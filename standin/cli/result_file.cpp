/*
 * Both writers end in one routine that fills a temporary file, checks the stream and only then
 * renames it over the target. CheckWritable probes with the same naming scheme before a run, so
 * its failures are BadInput, while the writers' own are NotRun.
 */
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

namespace {

// The temporary file that a file is first written to, beside it.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
  // For "a/r.json" this gives "a/.r.json." and a random number: the same folder keeps the rename
  // within one file system, and the number keeps simultaneous writers apart.
  return target.parent_path() /
         ("." + target.filename().string() + "." + std::to_string(std::random_device()()));
}

}  // namespace

void CheckWritable(const std::string& path, const std::string& what) {
  namespace fs = std::filesystem;
  const auto refuse = [&](const std::string& why) {
    throw Error(Error::Kind::BadInput, "cannot write " + what + " '" + path + "': " + why);
  };
  const fs::path target(path);
  // A bare "r.json" has an empty parent path, which would not be found as a folder.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code error;
  if (fs::is_directory(target, error)) {
    refuse(std::make_error_code(std::errc::is_a_directory).message());
  }
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) refuse("there is no folder " + folder.string());
  if (!fs::is_directory(status)) refuse(folder.string() + " is not a folder");
  const fs::path probe = TemporaryBeside(target);
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) refuse(std::string("the folder takes no new file: ") + std::strerror(errno));
  }
  fs::remove(probe, error);
}

void WriteFileWhole(const std::string& path, const std::string& text) {
  WriteFileWhole(path, [&](std::ostream& out) { out << text; });
}

void WriteFileWhole(const std::string& path, const std::function<void(std::ostream&)>& write) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path temporary = TemporaryBeside(target);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw Error(Error::Kind::NotRun, "cannot write '" + path + "': " + std::strerror(errno));
    }
    try {
      write(out);
    } catch (...) {
      // Windows does not remove a file that is still open; the callback's exception then goes on
      // unchanged.
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw;
    }
    // Buffered text may fail only here, as on a full disk; the destructor would hide that and the
    // rename would install a cut file.
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw Error(Error::Kind::NotRun, "cannot write '" + path + "': " + std::strerror(errno));
    }
  }
  std::error_code error;
  // The block above has closed the stream; an existing target file is replaced.
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw Error(Error::Kind::NotRun, "cannot write '" + path + "': " + error.message());
  }
}

}  // namespace vokstandin
