// `vokstandin run --svg`, `render`, `summary` and `verify` as a user runs
// them: separate processes, Twinfold started by vokstandin, files between
// them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "tests/render/in_process_run.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using testing::HasSubstr;
using Args = std::vector<std::string>;

// The arguments as one line, for the messages of failed checks.
std::string Line(const Args& args) {
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  return line;
}

struct Outcome {
  int exit_code = -1;
  std::string out, err;
};

class CommandsTest : public testing::Test {
 protected:
  // vokstandin with these arguments, in a runtime directory of this test's
  // own (its working directory too), so that its server meets no other
  // test's.
  Outcome Vokstandin(Args args) {
    // The program's path becomes the first argument. The list is taken by value, so the insertion
    // leaves the caller's own list as it was and a failed check can still print it.
    args.insert(args.begin(), VOKSTANDIN_PATH);
    const test_support::ProcessResult run = test_support::RunProcess(
        args, {.env = {{"XDG_RUNTIME_DIR", dir_.path().string()}}, .cwd = dir_.path().string()});
    // A process that leaves no exit code is reported as -1. The tests here expect 0 to 3, so it
    // fails their check and its output is still there to be shown.
    return {run.exit_code.value_or(-1), run.out, run.err};
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  harness::TempDir dir_{"twinfold-commands"};
};

// The four commands depend on their order: run writes result.json and level.svg, then verify,
// summary and render each read that result, and the last picture is compared with the first. Only
// the first exit code is an ASSERT, because without the result the later steps have nothing to
// read.
TEST_F(CommandsTest, RunDrawsTheRunAndVerifyPassesOnIt) {
  const std::string sample = render_test::ExamplePath("sample_level.json");
  const Outcome run = Vokstandin({"run", sample, "--plugin", TWINFOLD_PATH, "--out",
                                  Path("result.json"), "--svg", Path("level.svg")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("picture written to"));
  const std::string svg = ReadFile(dir_ / "level.svg");
  // The bytes C2 B7 are the middle dot in UTF-8. The title holds the bare file name, although the
  // command was given a full path.
  EXPECT_THAT(svg, HasSubstr("Twinfold \xC2\xB7 sample_level.json"));
  // The angle brackets tie the match to the whole text of an element, so a longer label that
  // merely contains these words does not count.
  EXPECT_THAT(svg, HasSubstr(">copy of S0<"));

  const Outcome verify = Vokstandin({"verify", Path("result.json")});
  EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  EXPECT_THAT(verify.out, HasSubstr("Passed: "));

  const Outcome summary = Vokstandin({"summary", Path("result.json")});
  EXPECT_EQ(summary.exit_code, 0) << summary.err;
  EXPECT_THAT(summary.out, HasSubstr("[Twinfold] TWINFOLD HAS FINISHED."));

  // The result drawn again is the picture that run drew, bar its name.
  const Outcome render = Vokstandin({"render", Path("result.json"), "--svg", Path("again.svg")});
  EXPECT_EQ(render.exit_code, 0) << render.err;
  std::string again = ReadFile(dir_ / "again.svg");
  const std::string title = "Twinfold \xC2\xB7 ";
  // 11 is the length of "result.json", so title and name are replaced together and the rest stays
  // byte for byte. If the title is absent, find gives npos and replace throws std::out_of_range,
  // which fails the test.
  again.replace(again.find(title + "result.json"), title.size() + 11, title + "sample_level.json");
  EXPECT_EQ(again, svg);
}

// The level designer's guide shows the sample level before and after a run;
// its pictures must be what vokstandin draws today.
TEST_F(CommandsTest, TheGuidesPicturesAreWhatVokstandinDraws) {
  // The examples folder's parent is the root of the source tree, and docs/pictures is reached from
  // there. The kept pictures are therefore read from the sources, while the new ones land in the
  // test's own directory.
  const fs::path examples = fs::path(render_test::ExamplePath("sample_level.json")).parent_path();
  const fs::path pictures = examples.parent_path() / "docs" / "pictures";
  const std::string sample = (examples / "sample_level.json").string();
  const Outcome render = Vokstandin({"render", sample, "--svg", Path("before.svg")});
  ASSERT_EQ(render.exit_code, 0) << render.err;
  const Outcome run = Vokstandin({"run", sample, "--plugin", TWINFOLD_PATH, "--out",
                                  Path("result.json"), "--svg", Path("after.svg")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* picture : {"before", "after"}) {
    const std::string kept = "sample_level_" + std::string(picture) + ".svg";
    // Comparing inside EXPECT_TRUE keeps two whole SVG texts out of the failure message, which
    // names the stale picture instead. The comparison is exact, so a change of a single byte in
    // the drawing calls for new pictures.
    EXPECT_TRUE(ReadFile(pictures / kept) == ReadFile(dir_ / (std::string(picture) + ".svg")))
        << "docs/pictures/" << kept
        << " is not what vokstandin draws now; scripts/guide-pictures draws it anew";
  }
}

TEST_F(CommandsTest, VerifyFailsOnAResultWithAWrongCopy) {
  // The result comes from a real run in this process, so the one number changed below is the only
  // difference from what the plug-in produced.
  nlohmann::json result = render_test::ExampleResult("sample_level.json");
  result["level"]["lights"][4]["position"][0] = 0.0;  // L4, the copy of L0, not mirrored
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next process opens it. A named stream would have to be closed first.
  std::ofstream(dir_ / "result.json") << result.dump();
  const Outcome verify = Vokstandin({"verify", Path("result.json")});
  // Exit code 1 means that the file was read and a check on it failed; a file that cannot be used
  // at all gives 2, as the tests below show.
  EXPECT_EQ(verify.exit_code, 1);
  EXPECT_THAT(verify.out, HasSubstr("FAILED"));
  // The 0 is the x set above; 4 and 2.7 are the y and z that the run gave the copy.
  EXPECT_THAT(verify.out, HasSubstr("position is (0, 4, 2.7)"));
}

// A result that every command refuses with exit 2, the file and the place.
TEST_F(CommandsTest, DamagedResultsAreRefusedAtTheirPlaceByEveryCommand) {
  const nlohmann::json result = render_test::ExampleResult("sample_level.json");
  // Wrong types can be set in the parsed tree. A key given twice and the number 1e400 cannot be
  // held there, so those two cases are edited into the text instead.
  nlohmann::json bad_message = result, bad_trace = result;
  bad_message["messages"][0]["type"] = "warning";
  bad_trace["trace"][3]["out"] = 5;
  // dump() without an indent writes no spaces, and the search strings in the cases below rely on
  // that.
  const std::string text = result.dump();
  // Changes the first occurrence in a fresh copy of the text. For huge.json it puts an "in" list
  // right behind the brace that opens the first trace entry, hence the place /trace/0/in/0. A
  // string that is not found makes replace throw, so a case cannot silently test an undamaged
  // file.
  auto replaced = [&](const std::string& what, const std::string& with) {
    std::string changed = text;
    changed.replace(changed.find(what), what.size(), with);
    return changed;
  };
  const struct {
    const char* name;
    std::string text;
    const char* place;
  } cases[] = {
      {"message.json", bad_message.dump(), ": /messages/0/type: expected an integer"},
      {"trace.json", bad_trace.dump(), ": /trace/3/out: expected an array"},
      {"huge.json", replaced("\"trace\":[{", "\"trace\":[{\"in\":[1e400],"),
       ": /trace/0/in/0: the number 1e400 is beyond the range of a double"},
      {"twice.json", replaced("\"exit_code\":0", "\"exit_code\":0,\"exit_code\":1"),
       ": /exit_code: field 'exit_code' given twice"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir_ / c.name) << c.text;
    // The message has to give the program, the full path and the place in one unbroken piece.
    const std::string expected = "vokstandin: " + (dir_ / c.name).string() + c.place;
    for (const Args& words :
         {Args{"check"}, Args{"verify"}, Args{"summary"}, Args{"render", "--svg", Path("x.svg")}}) {
      // The file name goes last, behind --svg and its value in the case of render.
      Args args = words;
      args.push_back(Path(c.name));
      const std::string command = Line(words);
      const Outcome outcome = Vokstandin(args);
      EXPECT_EQ(outcome.exit_code, 2) << command << " " << c.name << "\n" << outcome.err;
      EXPECT_THAT(outcome.err, HasSubstr(expected)) << command << " " << c.name;
      EXPECT_EQ(outcome.out, "") << command << " " << c.name;
    }
  }
  // Each render above named this same picture, so one look at the end shows that no refused file
  // left one behind.
  EXPECT_FALSE(fs::exists(dir_ / "x.svg"));
}

// Text from a file reaches the terminal with its control characters
// escaped (this one would set the terminal's title and clear it), and a
// huge one only by its start.
TEST_F(CommandsTest, FileTextReachesTheTerminalEscaped) {
  const std::string raw = "\x1b]0;owned\x07\x1b[2J";
  const std::string escaped = "\\u001b]0;owned\\u0007\\u001b[2J";
  nlohmann::json result = render_test::ExampleResult("sample_level.json");
  // The sequence is planted in a caption, in a message text behind a line break, and in the name
  // of the last undo entry.
  result["messages"][0]["caption"] = raw;
  result["messages"][0]["text"] = "line\n" + raw;
  result["host"]["undo"].back()["name"] = raw;
  std::ofstream(dir_ / "result.json") << result.dump();
  // A string and a value in inner braces make an object with one key. dump() escapes the control
  // characters, so the file is valid JSON and the raw ones return only when it is parsed.
  std::ofstream(dir_ / "key.json") << nlohmann::json{{raw + "\n", 1}}.dump();
  // The key is 1,048,576 letters long and the control characters come after them, far behind the
  // part that may be shown.
  std::ofstream(dir_ / "huge.json") << nlohmann::json{{std::string(1 << 20, 'k') + raw, 1}}.dump();
  struct Case {
    Args args;
    int exit_code;
    bool to_out;  // the text goes to standard output, else to standard error
  };
  for (const Case& c : {
           Case{{"summary", Path("result.json")}, 0, true},
           Case{{"verify", Path("result.json")}, 1, true},
           Case{{"check", Path("key.json")}, 2, false},
           Case{{"check", Path("huge.json")}, 2, false},
       }) {
    const Outcome outcome = Vokstandin(c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << Line(c.args) << "\n" << outcome.err;
    const std::string& shown = c.to_out ? outcome.out : outcome.err;
    // Both streams are checked, whichever is meant to carry the text, so nothing raw can slip out
    // on the other one.
    for (const std::string& text : {outcome.out, outcome.err}) {
      EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << Line(c.args);
      EXPECT_LT(text.size(), 5000u) << Line(c.args);
    }
    // The first line break must be the last character. The key in key.json ends in a line break of
    // its own, which would split the message if it were printed raw.
    if (!c.to_out) {
      EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    }
    // The huge key is cut long before its control characters, so their escaped form cannot be
    // expected there.
    if (c.args[1] != Path("huge.json")) {
      EXPECT_THAT(shown, HasSubstr(escaped)) << Line(c.args);
    }
  }
}

TEST_F(CommandsTest, BadFilesAreRefusedClearly) {
  std::ofstream(dir_ / "broken.json") << "{\"level\": ";
  const std::string scenario = render_test::ExamplePath("thing_mode.json");
  struct Case {
    Args args;
    int exit_code;
    std::string error;
  };
  // Exit code 2 covers input that cannot be used and a missing --svg; 3 is for a picture that
  // cannot be written. Path("") names the test's directory itself, which exists but cannot be read
  // as a file.
  for (const Case& c : {
           Case{{"verify", scenario}, 2, "a scenario, not the result of a run"},
           Case{{"summary", scenario}, 2, "a scenario, not the result of a run"},
           Case{{"verify", Path("missing.json")},
                2,
                "vokstandin: cannot open '" + (dir_ / "missing.json").string() +
                    "': No such file or directory\n"},
           Case{{"render", Path(""), "--svg", Path("x.svg")},
                2,
                "vokstandin: cannot open '" + (dir_ / "").string() + "': Is a directory\n"},
           Case{{"summary", Path("broken.json")}, 2, "not valid JSON"},
           Case{{"render", Path("broken.json"), "--svg", Path("x.svg")}, 2, "not valid JSON"},
           Case{{"render", scenario, "--svg", Path("no/such/dir/x.svg")},
                3,
                "vokstandin: cannot write '" + (dir_ / "no/such/dir/x.svg").string() +
                    "': No such file or directory\n"},
           Case{{"render", scenario}, 2, "--svg"},
       }) {
    const Outcome outcome = Vokstandin(c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << Line(c.args) << "\n" << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr(c.error)) << Line(c.args);
    EXPECT_EQ(outcome.out, "") << Line(c.args);
  }
}

}  // namespace
