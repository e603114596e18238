#include <filesystem>
#include <string>
#include <system_error>

#include "standin/server/plugin_program.h"
#include "standin/server/plugin_runner.h"

namespace standin {

// The runner starts the program by its file name, relative to the current
// folder, without a search; whether the file is a program only its start
// can tell.
std::string FindPluginProgram(const std::string& plugin) {
  namespace fs = std::filesystem;
  const auto refuse = [&](const std::error_code& why) {
    throw Error(Error::Kind::BadInput,
                "cannot start the plug-in '" + plugin + "': " + why.message());
  };
  std::error_code error;
  const fs::file_status status = fs::status(plugin, error);
  if (!fs::exists(status)) refuse(std::make_error_code(std::errc::no_such_file_or_directory));
  if (fs::is_directory(status)) refuse(std::make_error_code(std::errc::is_a_directory));
  return plugin;
}

std::string SharedSocketInUse() { return {}; }

}  // namespace standin
