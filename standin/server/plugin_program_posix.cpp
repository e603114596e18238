/*
 * Settles which program file a run will start, and probes whether a host already answers at the
 * shared socket. A bare name is tried in the current folder before PATH; a path is checked where
 * it points. The returned string goes to posix_spawnp, so its form decides whether PATH is
 * searched again.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "host/wire/local_socket.h"
#include "host/wire/rendezvous.h"
#include "host/wire/unique_fd.h"
#include "standin/server/plugin_program.h"
#include "standin/server/plugin_runner.h"

namespace standin {
namespace {

namespace fs = std::filesystem;

bool IsExecutableFile(const fs::path& path) {
  // Directories can carry the execute bit too, so access alone would accept them. A path that
  // cannot be examined gives false instead of throwing.
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Whether a program of this name is on PATH, as posix_spawnp finds it (an
// empty entry is the current folder).
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view entries = path ? path : "";
  while (true) {
    const std::size_t colon = entries.find(':');
    // "/bin::/opt" gives "/bin", "" and "/opt"; at the last entry colon is npos and substr takes
    // the rest.
    const std::string_view entry = entries.substr(0, colon);
    if (IsExecutableFile(fs::path(entry.empty() ? "." : std::string(entry)) / name)) return true;
    if (colon == std::string_view::npos) return false;
    entries.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string FindPluginProgram(const std::string& plugin) {
  const auto refuse = [&](const std::string& why) {
    throw Error(Error::Kind::BadInput, "cannot start the plug-in '" + plugin + "': " + why);
  };
  fs::path program(plugin);
  std::error_code error;
  if (!program.has_parent_path()) {
    if (!fs::exists(program, error)) {
      if (OnPath(plugin)) return plugin;
      refuse("there is no such program in the current folder or on PATH");
    }
    // The slash in "./tool" keeps posix_spawnp from searching PATH, where a bare "tool" could name
    // another program.
    program = fs::path(".") / program;
  }
  const fs::file_status status = fs::status(program, error);
  if (!fs::exists(status)) {
    refuse(std::make_error_code(std::errc::no_such_file_or_directory).message());
  }
  if (fs::is_directory(status)) refuse(std::make_error_code(std::errc::is_a_directory).message());
  if (!IsExecutableFile(program)) refuse("not an executable file");
  return program.string();
}

std::string SharedSocketInUse() {
  std::string path;
  try {
    path = host::posix::SocketPath(kHostProgId);
  } catch (const std::exception&) {
    return {};  // no such place to serve at: the server says why when it tries
  }
  const host::posix::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe) return {};
  const sockaddr_un address = host::posix::LocalAddress(path);
  // A socket file left by a server that is gone refuses the connection, so the file alone does not
  // count.
  const bool listens =
      ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  return listens ? path : std::string();
}

}  // namespace standin
