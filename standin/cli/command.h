// A subcommand of vokstandin: the CLI11 subcommand it added, and what runs
// when that subcommand was chosen. Each command lives in a file of its own,
// <name>_command.cpp, with one function that adds it to the application;
// main.cpp lists those functions.
//
// A command reports a failure one way, as every part of the stand-in does:
// it throws standin::Error, with the text that says what went wrong and
// why; main writes "vokstandin: <text>" on standard error (and after it
// the usage of a refused command line) and exits with ExitCode.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "standin/model/error.h"

namespace vokstandin {

// Exit codes of vokstandin's own, beside those it passes on from a plug-in.
inline constexpr int kExitBadInput = 2;   // a bad command line or scenario file
inline constexpr int kExitRunFailed = 3;  // the run did not end in order

// The exit codes as `--help` lists them.
inline constexpr const char* kExitCodesHelp =
    "Exit codes:\n"
    "  0  done; run: the plug-in ended with 0 (Twinfold: it finished); verify: every check passed\n"
    "  1  run: the plug-in ended with 1 (Twinfold: it showed an error); verify: a check failed\n"
    "  2  a bad command line or file, or what run needs is missing (a plug-in that cannot start,\n"
    "     a result or picture that cannot be written): nothing was served or written\n"
    "  3  run: the run did not end in order (the plug-in was ended by a signal or stopped at its\n"
    "     time limit, the host could not be served, or the result or picture could not be\n"
    "     written)\n"
    "  128 + N  run: interrupted by signal N (SIGINT, SIGTERM, SIGHUP), what it has written\n"
    "run passes on any other exit code of the plug-in.";

using standin::Error;

// How a command that failed ends: 2 for a command line or file that cannot
// be used (or what run needs that is missing), 3 for a run that did not
// end in order.
inline int ExitCode(const Error& error) {
  return error.kind() == Error::Kind::BadInput ? kExitBadInput : kExitRunFailed;
}

struct Command {
  CLI::App* subcommand = nullptr;
  std::function<int()> run;  // gives the exit code; raises Error
};

}  // namespace vokstandin
