// vokstandin: the stand-in VOK host's command line.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "standin/cli/command.h"
#include "standin/files/shown_text.h"

namespace vokstandin {
// Each command is defined in its own <name>_command.cpp and listed in main.
Command AddRunCommand(CLI::App& app);
Command AddCheckCommand(CLI::App& app);
Command AddRenderCommand(CLI::App& app);
Command AddSummaryCommand(CLI::App& app);
Command AddVerifyCommand(CLI::App& app);
Command AddReplayCommand(CLI::App& app);
}  // namespace vokstandin

namespace {

using namespace vokstandin;

// The command line's first word when it names no command, else empty.
std::string UnknownCommand(int argc, char** argv, const Command* commands, std::size_t count) {
  if (argc < 2 || argv[1][0] == '-') return {};
  for (std::size_t i = 0; i < count; ++i)
    if (commands[i].subcommand->check_name(argv[1])) return {};
  return argv[1];
}

// The usage line of `app` (vokstandin or one of its commands) and where
// its help is, to follow the error of a refused command line.
std::string UsageAfterError(const CLI::App& app, const std::string& name) {
  return CLI::Formatter().make_usage(&app, name) + "(" + name + " --help says more)\n";
}

// Parses the command line and runs the chosen command: its exit code, or
// the code of the error it raised after the error has been said.
int Main(int argc, char** argv) {
  CLI::App app("The stand-in VOK host: serves a scenario's level to a plug-in.", "vokstandin");
  app.require_subcommand(1);
  app.set_version_flag("--version", "vokstandin " TWINFOLD_VERSION);
  app.footer(kExitCodesHelp);
  Command commands[] = {
      AddRunCommand(app),    AddCheckCommand(app),  AddSummaryCommand(app),
      AddVerifyCommand(app), AddRenderCommand(app), AddReplayCommand(app),
  };
  std::string names;
  for (const Command& command : commands)
    names += (names.empty() ? "" : ", ") + command.subcommand->get_name();
  const std::string usage = UsageAfterError(app, "vokstandin");
  if (argc < 2) {
    throw Error(Error::Kind::BadInput, "a command is required; the commands are " + names, {},
                usage);
  }
  if (const std::string unknown = UnknownCommand(argc, argv, commands, std::size(commands));
      !unknown.empty()) {
    throw Error(Error::Kind::BadInput,
                "unknown command '" + unknown + "'; the commands are " + names, {}, usage);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    for (const Command& command : commands) {
      if (command.subcommand->parsed()) {
        throw Error(
            Error::Kind::BadInput, e.what(), {},
            UsageAfterError(*command.subcommand, "vokstandin " + command.subcommand->get_name()));
      }
    }
    const std::string first = argv[1];
    throw Error(Error::Kind::BadInput,
                first.rfind("--", 0) == 0 || first.size() == 2 ? "unknown option '" + first + "'"
                                                               : std::string(e.what()),
                {}, usage);
  }
  for (const Command& command : commands)
    if (command.subcommand->parsed()) return command.run();
  return kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const standin::Error& e) {
    // Errors quote files and command lines: shown escaped, and by their
    // start when huge; the usage that follows a refused command line as it
    // is.
    std::cerr << "vokstandin: " << standin::ShownText(e.what()) << '\n' << e.usage();
    return ExitCode(e);
  } catch (const std::exception& e) {
    // Whatever else stops a command stops its run.
    std::cerr << "vokstandin: " << standin::ShownText(e.what(), true) << '\n';
    return kExitRunFailed;
  }
}
