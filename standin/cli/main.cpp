// vokstandin: the stand-in VOK host's command line.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "standin/cli/command.h"

namespace vokstandin {
// Each command is defined in its own <name>_command.cpp and listed in main.
Command AddRunCommand(CLI::App& app);
Command AddCheckCommand(CLI::App& app);
Command AddRenderCommand(CLI::App& app);
Command AddSummaryCommand(CLI::App& app);
Command AddVerifyCommand(CLI::App& app);
}  // namespace vokstandin

int main(int argc, char** argv) {
  using namespace vokstandin;
  CLI::App app("The stand-in VOK host: serves a scenario's level to a plug-in.", "vokstandin");
  app.require_subcommand(1);
  Command commands[] = {
      AddRunCommand(app),
      AddCheckCommand(app),
      AddSummaryCommand(app),
      AddVerifyCommand(app),
      AddRenderCommand(app),
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kExitBadInput;
  }
  for (const Command& command : commands) {
    if (!command.subcommand->parsed()) continue;
    try {
      return command.run();
    } catch (const std::exception& e) {
      std::cerr << "vokstandin: " << e.what() << '\n';
      return kExitRunFailed;
    }
  }
  return kExitBadInput;
}
