// A subcommand of vokstandin: the CLI11 subcommand it added, and what runs
// when that subcommand was chosen. Each command lives in a file of its own,
// <name>_command.cpp, with one function that adds it to the application;
// main.cpp lists those functions.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace vokstandin {

// Exit codes of vokstandin's own, beside those it passes on from a plug-in.
inline constexpr int kExitBadInput = 2;   // a bad command line or scenario file
inline constexpr int kExitRunFailed = 3;  // the run did not end in order

struct Command {
  CLI::App* subcommand = nullptr;
  std::function<int()> run;  // gives the exit code
};

}  // namespace vokstandin
