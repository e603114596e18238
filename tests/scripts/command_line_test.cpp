// Every script and program a user runs keeps one convention: --help (or -h)
// prints its usage and exits 0 having done nothing; an unknown option or a
// bad value is refused with the usage and exit 2 before anything is built,
// started or written.
//
// The scripts run from a copy of the repository's script folders in a
// scratch folder, with the tools they would start (cmake, ctest, wine, the
// package manager...) replaced on PATH by stand-ins that only record that
// they were started; the current folder is an empty folder of its own.
// After each command line the copy and the current folder must hold what
// they held before, and no tool must have been started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::ReadFile;
using test_support::RunProcess;

// The folders whose every executable file is a command a user may run.
const char* const kCommandFolders[] = {"scripts", "benchmarks", "examples", ".ci"};

// The tools a script would start to build, test, install or run anything.
const char* const kTools[] = {"cmake",      "ctest",    "cpack",      "make",       "gmake",
                              "wine",       "wine64",   "wineboot",   "wineserver", "apt-get",
                              "dpkg-query", "chromium", "clang++-14", "g++"};

bool IsExecutableFile(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

// Every file below `root` with its bytes: what the commands must leave as
// it was.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = entry.is_directory() ? "(folder)" : ReadFile(entry.path());
  }
  return files;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path source = TWINFOLD_SOURCE_DIR;
    fs::create_directories(tree());
    for (const char* folder : kCommandFolders) {
      fs::copy(source / folder, tree() / folder, fs::copy_options::recursive);
    }
    fs::create_directories(scratch_ / "here");
    fs::create_directories(scratch_ / "bin");
    for (const char* tool : kTools) {
      const fs::path shim = scratch_ / "bin" / tool;
      std::ofstream(shim) << "#!/bin/sh\necho \"$0 $*\" >>'" << started().string() << "'\nexit 1\n";
      fs::permissions(shim, fs::perms::owner_all);
    }
    before_tree_ = Contents(tree());
  }

  fs::path tree() const { return scratch_ / "tree"; }
  fs::path here() const { return scratch_ / "here"; }
  fs::path started() const { return scratch_ / "started.log"; }

  // The commands of the copy, as a path below it: every executable file of
  // the command folders.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const char* folder : kCommandFolders) {
      for (const auto& entry : fs::recursive_directory_iterator(tree() / folder)) {
        if (IsExecutableFile(entry.path()))
          commands.push_back(fs::relative(entry.path(), tree()).string());
      }
    }
    std::sort(commands.begin(), commands.end());
    return commands;
  }

  ProcessResult Run(const std::vector<std::string>& argv,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
    ProcessOptions options;
    options.cwd = here().string();
    env.emplace_back("PATH", (scratch_ / "bin").string() + ":" + std::getenv("PATH"));
    options.env = env;
    options.timeout = std::chrono::seconds(30);
    return RunProcess(argv, options);
  }

  // The copy and the current folder as they were, and no tool started.
  void ExpectNothingDone() {
    EXPECT_EQ(Contents(tree()), before_tree_) << "a command changed the scripts' copy";
    EXPECT_TRUE(fs::is_empty(here())) << "a command wrote into the current folder";
    EXPECT_FALSE(fs::exists(started())) << "started: " << ReadFile(started());
    fs::remove(started());
  }

  harness::TempDir scratch_{"command-line"};
  std::map<std::string, std::string> before_tree_;
};

// "Usage:" as the scripts write it, "usage:" as Python's argparse does.
bool HasUsageOf(const std::string& text, const std::string& command) {
  return text.find("Usage: " + command) != std::string::npos ||
         text.find("usage: " + command) != std::string::npos;
}

TEST_F(CommandLineTest, EveryCommandAnswersHelpAndDoesNothingElse) {
  const std::vector<std::string> commands = Commands();
  // The folders are found: the README's commands are among them.
  ASSERT_NE(std::find(commands.begin(), commands.end(), "scripts/test"), commands.end());
  ASSERT_NE(std::find(commands.begin(), commands.end(), ".ci/run"), commands.end());
  for (const std::string& command : commands) {
    for (const char* help : {"--help", "-h"}) {
      SCOPED_TRACE(command + " " + help);
      const ProcessResult run = Run({(tree() / command).string(), help});
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_TRUE(HasUsageOf(run.out, command)) << run.out;
      ExpectNothingDone();
    }
  }
}

TEST_F(CommandLineTest, EveryCommandRefusesAnUnknownOptionWithItsUsage) {
  for (const std::string& command : Commands()) {
    SCOPED_TRACE(command);
    const ProcessResult run = Run({(tree() / command).string(), "--no-such-option"});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find("--no-such-option"), std::string::npos) << run.err;
    EXPECT_TRUE(HasUsageOf(run.err, command)) << run.err;
    EXPECT_EQ(run.out, "");
    ExpectNothingDone();
  }
}

TEST_F(CommandLineTest, BadValuesAreRefusedBeforeAnythingIsDone) {
  const struct {
    std::vector<std::string> args;  // the command first
    std::string error;              // part of what is said
    std::vector<std::pair<std::string, std::string>> env;
  } cases[] = {
      {{"scripts/fuzz", "--help-me"}, "unknown option", {}},
      {{"scripts/fuzz", "0"}, "SECONDS must be a whole number", {}},
      {{"scripts/fuzz", "ten"}, "SECONDS must be a whole number", {}},
      {{"scripts/fuzz", "10", "20"}, "one argument at most", {}},
      {{"scripts/deps.sh", "native", "windwos"}, "unknown group 'windwos'", {}},
      {{"scripts/deps.sh"}, "a group is required", {}},
      {{"scripts/demo", "no_such_level.json"}, "no scenario file 'no_such_level.json'", {}},
      {{"scripts/demo", "a.json", "b.json"}, "one scenario at most", {}},
      {{"scripts/test-windows.sh", "-R", "e2e"}, "ctest's options go after --", {}},
      {{"scripts/wine-prefix.sh"}, "PREFIX is required", {}},
      {{"scripts/wine-run.sh"}, "PROGRAM.exe is required", {}},
      {{"scripts/wine-run.sh", "x.exe"},
       "TWINFOLD_WINE_TIMEOUT",
       {{"TWINFOLD_WINE_TIMEOUT", "soon"}}},
      {{"scripts/guide-pictures", "now"}, "takes no arguments", {}},
      {{"benchmarks/report.py", ".", "--only", "grwoth"}, "unknown section grwoth", {}},
      {{"benchmarks/report.py", "no_such_build"}, "no build folder", {}},
      {{"benchmarks/report.py"}, "BUILD_DIR", {}},
      {{"benchmarks/standin_scale.sh", "1000", "lots"}, "N must be a whole number", {}},
      {{"scripts/test"}, "CMAKE_BUILD_PARALLEL_LEVEL", {{"CMAKE_BUILD_PARALLEL_LEVEL", "all"}}},
      {{"scripts/test-windows.sh"},
       "CMAKE_BUILD_PARALLEL_LEVEL",
       {{"CMAKE_BUILD_PARALLEL_LEVEL", "0"}}},
      {{"scripts/fuzz"}, "CMAKE_BUILD_PARALLEL_LEVEL", {{"CMAKE_BUILD_PARALLEL_LEVEL", "-4"}}},
      {{".ci/run", "quick"}, "takes no arguments", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.args;
    SCOPED_TRACE(argv[0] + (argv.size() > 1 ? " " + argv[1] : ""));
    const std::string command = argv[0];
    argv[0] = (tree() / command).string();
    const ProcessResult run = Run(argv, c.env);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_TRUE(HasUsageOf(run.err, command)) << run.err;
    ExpectNothingDone();
  }
}

// vokstandin's own: --help of the program and of each command, --version,
// and refusals that say what was wrong and show the usage.
TEST_F(CommandLineTest, VokstandinAnswersHelpAndVersionAndRefusesBadOptions) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // part of standard output
    std::string err;  // part of standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: vokstandin [OPTIONS] SUBCOMMAND", ""},
      {{"-h"}, 0, "Usage: vokstandin [OPTIONS] SUBCOMMAND", ""},
      {{"run", "--help"}, 0, "Usage: vokstandin run [OPTIONS] SCENARIO", ""},
      {{"--help"}, 0, "\nExit codes:\n  0  done", ""},
      {{"run", "--help"}, 0, "\n  3  run: the run did not end in order", ""},
      {{"summary", "-h"}, 0, "Usage: vokstandin summary [OPTIONS] RESULT", ""},
      {{"--version"}, 0, "vokstandin 1.", ""},
      {{"--no-such-option"},
       2,
       "",
       "vokstandin: unknown option '--no-such-option'\nUsage: vokstandin"},
      {{"run", "level.json", "--plugin", "Twinfold", "--no-such-option"},
       2,
       "",
       "--no-such-option\nUsage: vokstandin run [OPTIONS] SCENARIO\n"},
      {{"render", "level.json", "--svg"}, 2, "", "Usage: vokstandin render"},
      {{"check"}, 2, "", "SCENARIO is required\nUsage: vokstandin check"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.args;
    SCOPED_TRACE(argv[0] + (argv.size() > 1 ? " " + argv[1] : ""));
    argv.insert(argv.begin(), VOKSTANDIN_PATH);
    const ProcessResult run = Run(argv);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.exit_code != 0) {
      EXPECT_EQ(run.out, "");
    }
    ExpectNothingDone();
  }
}

}  // namespace
