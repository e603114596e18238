// The command: a result replayed and run again through the built programs,
// and a bad recording refused with exit code 2 and its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "standin/files/recording.h"
#include "tests/render/in_process_run.h"
#include "tests/replay/replay_support.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace replay_test {
namespace {

using nlohmann::json;

TEST(ReplayCommand, ReplaysAResultThatRunsTheSameAndRefusesABadRecording) {
  harness::TempDir dir("replay-command");
  const std::string scenario = render_test::ExamplePath("sample_level.json");
  // Taking the arguments by value lets each call put the program's path in front without touching
  // the caller's list.
  auto vokstandin = [&](std::vector<std::string> args) {
    args.insert(args.begin(), VOKSTANDIN_PATH);
    return test_support::RunProcess(args);
  };
  const auto first =
      vokstandin({"run", scenario, "--plugin", TWINFOLD_PATH, "--out", dir / "a.json"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto replayed = vokstandin({"replay", dir / "a.json", "--out", dir / "replayed.json"});
  ASSERT_EQ(replayed.exit_code, 0) << replayed.err;
  // These notes come on the error stream of a replay that succeeded, so text there does not mean
  // failure; the exit code decides.
  EXPECT_NE(replayed.err.find("never read"), std::string::npos) << replayed.err;
  EXPECT_NE(replayed.err.find("answers all"), std::string::npos) << replayed.err;
  const auto second = vokstandin(
      {"run", dir / "replayed.json", "--plugin", TWINFOLD_PATH, "--out", dir / "b.json"});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  // Compares the run of the original scenario with the run of the replayed one, both read back
  // from the files the program wrote.
  const std::vector<std::string> problems =
      DifferencesOfRuns(json::parse(test_support::ReadFile(dir / "a.json")),
                        json::parse(test_support::ReadFile(dir / "b.json")));
  EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);

  // A recording whose eighth line breaks off.
  const std::string bad = dir / "cut.rec";
  {
    // The inner block closes the stream, so the whole text is in the file before the command below
    // reads it.
    std::ofstream out(bad, std::ios::binary);
    standin::RecordingHead head;
    out << standin::RecordingHeadLine(head);
    for (int i = 0; i < 6; ++i)
      out << R"({"object":"App","member":"Version","form":"read","passing":[],"in":[],"out":[],"result":1.0})"
          << "\n";
    // Ends inside a string and without a newline, unlike the lines before it.
    out << R"({"object":"App","member":"Vers)";
  }
  const auto refused = vokstandin({"replay", bad, "--out", dir / "never.json"});
  EXPECT_EQ(refused.exit_code, 2);
  // rfind from position 0 can match only at the start, so the message has to begin with this text.
  EXPECT_EQ(refused.err.rfind("vokstandin: " + bad + ": line 8: the line breaks off", 0), 0u)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "never.json"));
}

}  // namespace
}  // namespace replay_test
