// Recordings: a run written line by line as a recorder writes it replays to
// the same run, names the host did not know become missing members, a
// recording cut off by a crash still replays, and a recording that is cut
// short, edited or of another format is refused with its place.
#include "standin/files/recording.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "standin/files/scenario_json.h"
#include "standin/model/error.h"
#include "standin/replay/replay.h"
#include "tests/faults/sweep.h"
#include "tests/render/in_process_run.h"
#include "tests/replay/replay_support.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace replay_test {
namespace {

using nlohmann::json;
using standin::Scenario;

standin::RecordingHead Head() {
  return {standin::kRecordingFormat, "VOK.App", "{AF19D201-820A-4F75-A6A2-384BDAD28EBE}",
          "vokrecord test"};
}

// The lines a recorder writes for the run of a result file: its head, a
// line per call, the missing names after the calls and the end.
std::vector<std::string> RecordingLines(const json& result, const harness::TempDir& dir,
                                        const std::vector<standin::MissingMember>& missing = {},
                                        bool end = true) {
  std::ofstream(dir / "result.json") << result.dump();
  const standin::RecordedRun run = standin::LoadRecordedRun((dir / "result.json").string());
  std::vector<std::string> lines{standin::RecordingHeadLine(Head())};
  for (const standin::RecordedCall& call : run.calls)
    lines.push_back(standin::RecordedCallLine(call));
  for (const standin::MissingMember& m : missing)
    lines.push_back(standin::MissingMemberLine(m.object, m.member));
  if (end) lines.push_back(standin::RecordingEndLine(run.calls.size(), 3));
  return lines;
}

std::string Write(const harness::TempDir& dir, const std::vector<std::string>& lines) {
  const std::string path = (dir / "run.rec").string();
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line;
  return path;
}

const Scenario& MixedLevel() {
  static const Scenario level = standin::LoadScenario(faults_test::SourcePath("mixed_level.json"));
  return level;
}

std::vector<std::string> ReplayedDifferences(const json& first, const std::string& path,
                                             standin::Replay* out = nullptr) {
  const standin::Replay replay = standin::ReplayRun(standin::LoadRecordedRun(path));
  if (out) *out = replay;
  std::vector<std::string> problems;
  if (!replay.divergence.empty()) problems.push_back("replay parts: " + replay.divergence);
  for (std::string& p : DifferencesOfRuns(first, render_test::RunInProcess(replay.scenario)))
    problems.push_back(p);
  return problems;
}

TEST(Recording, OfACleanRunReplaysToTheSameRun) {
  harness::TempDir dir("recording");
  const json first = render_test::RunInProcess(MixedLevel());
  const std::vector<std::string> problems =
      ReplayedDifferences(first, Write(dir, RecordingLines(first, dir)));
  EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
}

// The name that the host did not know ends the run where it did: every
// third of the sweep's missing members.
TEST(Recording, ANameTheHostDidNotKnowIsReplayedAsAMissingMember) {
  const json clean = render_test::RunInProcess(MixedLevel());
  const std::vector<faults_test::Injection> injections =
      faults_test::MissingMembers(clean.at("trace"));
  ASSERT_FALSE(injections.empty());
  for (std::size_t i = 0; i < injections.size(); i += 3) {
    const standin::Fault& fault = injections[i].fault;
    harness::TempDir dir("recording");
    const json first =
        render_test::RunInProcess(faults_test::WithFault(MixedLevel(), injections[i]));
    ASSERT_EQ(first.at("exit_code"), 1);
    standin::Replay replay;
    const std::vector<std::string> problems = ReplayedDifferences(
        first, Write(dir, RecordingLines(first, dir, {{fault.object, fault.member, 0, ""}})),
        &replay);
    EXPECT_TRUE(problems.empty()) << fault.object << "." << fault.member << ": "
                                  << testing::PrintToString(problems);
    ASSERT_EQ(replay.scenario.faults.size(), 1u);
    EXPECT_EQ(replay.scenario.faults[0].kind, standin::Fault::Kind::Missing);
  }
}

// The plug-in or the editor ended without letting go of the host: no end
// line. What was recorded replays, and the replay says so.
TEST(Recording, WithoutItsEndReplaysTheCallsRecordedAndSaysSo) {
  harness::TempDir dir("recording");
  const json first = render_test::RunInProcess(MixedLevel());
  std::vector<std::string> lines = RecordingLines(first, dir, {}, false);
  lines.resize(40);
  standin::Replay replay = standin::ReplayRun(standin::LoadRecordedRun(Write(dir, lines)));
  EXPECT_EQ(replay.divergence, "");
  EXPECT_EQ(replay.reproduced, 39u);
  EXPECT_NE(testing::PrintToString(replay.notes).find("no end"), std::string::npos);
  // Its scenario runs the plug-in through the same first calls.
  const json second = render_test::RunInProcess(replay.scenario);
  for (std::size_t i = 0; i < 39; ++i)
    EXPECT_EQ(second.at("trace").at(i), first.at("trace").at(i)) << "call " << i;
}

// A host exception keeps the description as the host wrote it, which the
// trace shows trimmed.
TEST(Recording, AHostExceptionIsReplayedWithItsWholeDescription) {
  harness::TempDir dir("recording");
  const json first = render_test::RunInProcess(MixedLevel());
  std::vector<std::string> lines = RecordingLines(first, dir, {}, false);
  json call = json::parse(lines[5]);
  call["error"] = "EOleException: Level is locked";
  call["exception"] = {
      {"code", 7},       {"source", "VOK"},   {"description", "Level is locked.\r\n"},
      {"help_file", ""}, {"help_context", 0}, {"scode", "0x80004005"}};
  call["status"] = "0x80020009";
  call["result"] = {{"vt", "EMPTY"}};
  call["out"] = call["in"];
  lines.resize(5);
  lines.push_back(call.dump() + "\n");
  lines.push_back(standin::RecordingEndLine(5, 0));
  const standin::Replay replay = standin::ReplayRun(standin::LoadRecordedRun(Write(dir, lines)));
  ASSERT_EQ(replay.divergence, "");
  ASSERT_EQ(replay.scenario.faults.size(), 1u);
  EXPECT_EQ(replay.scenario.faults[0].description, "Level is locked.\r\n");
  const json second = render_test::RunInProcess(replay.scenario);
  EXPECT_EQ(second.at("exit_code"), 1);
  EXPECT_EQ(second.at("trace").back().at("error"), "EOleException: Level is locked");
}

// Numbers far beyond any level, as an edited recording may hold them: the
// replay holds no such level, answers the calls instead, and where nothing
// can answer a call (an object that was never handed out), names it.
TEST(Recording, NumbersFarBeyondAnyLevelAreAnsweredNotHeld) {
  harness::TempDir dir("recording");
  const json first = render_test::RunInProcess(MixedLevel());
  std::vector<std::string> lines = RecordingLines(first, dir, {}, false);
  std::size_t counted = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    json call = json::parse(lines[i]);
    if (call.at("member") == "NMultiSelected" && call.at("in") == json{0}) {
      call["result"] = 2000000000;
      lines[i] = call.dump() + "\n";
      counted = i;
      break;
    }
  }
  ASSERT_NE(counted, 0u);
  lines.resize(counted + 1);
  standin::Replay replay = standin::ReplayRun(standin::LoadRecordedRun(Write(dir, lines)));
  EXPECT_EQ(replay.divergence, "");
  EXPECT_LT(replay.scenario.level.sectors.size(), 100u);
  ASSERT_FALSE(replay.scenario.answers.empty());
  EXPECT_EQ(replay.scenario.answers.back().member, "NMultiSelected");

  json call = json::parse(lines[counted]);
  call["object"] = "Sector[-7]";
  lines[counted] = call.dump() + "\n";
  replay = standin::ReplayRun(standin::LoadRecordedRun(Write(dir, lines)));
  EXPECT_NE(replay.divergence.find("Sector[-7]"), std::string::npos) << replay.divergence;
  EXPECT_EQ(replay.reproduced, counted - 1);
}

// Bad recordings: each refused at its place, with what is wrong.
struct BadRecording {
  const char* name;
  std::function<void(std::vector<std::string>&)> edit;
  std::string where;
  std::string says;
};
using test_support::PrintTo;

json Parsed(const std::string& line) { return json::parse(line); }
std::string Line(const json& value) { return value.dump() + "\n"; }

std::vector<BadRecording> BadRecordings() {
  return {
      {"CutShortInALine", [](auto& lines) { lines[7] = lines[7].substr(0, 30), lines.resize(8); },
       "line 8", "cut short"},
      {"NoJson", [](auto& lines) { lines[3] = lines[3].substr(0, 20) + "\n"; }, "line 4",
       "no JSON"},
      {"AnUnknownField",
       [](auto& lines) {
         json call = Parsed(lines[2]);
         call["colour"] = 1;
         lines[2] = Line(call);
       },
       "line 3: /colour", "unknown field 'colour'"},
      {"AnEditedForm",
       [](auto& lines) {
         json call = Parsed(lines[2]);
         call["form"] = "get";
         lines[2] = Line(call);
       },
       "line 3: /form", "expected \"read\", \"call\" or \"write\""},
      {"AnArgumentTooMany",
       [](auto& lines) {
         json call = Parsed(lines[2]);
         call["in"].push_back(1);
         lines[2] = Line(call);
       },
       "line 3: /in", ""},
      {"AStatusOnACallThatDidNotFail",
       [](auto& lines) {
         json call = Parsed(lines[2]);
         call["status"] = "0x80004005";
         lines[2] = Line(call);
       },
       "line 3: /status", "did not fail"},
      {"ACallTakenOut", [](auto& lines) { lines.erase(lines.begin() + 4); }, "/end/calls",
       "taken out"},
      {"OfAnotherFormat",
       [](auto& lines) {
         json head = Parsed(lines[0]);
         head["recording"]["format"] = 2;
         lines[0] = Line(head);
       },
       "line 1: /recording/format", "format 2"},
      {"TwoRuns", [](auto& lines) { lines.insert(lines.begin() + 3, lines[0]); }, "line 4",
       "a second recording"},
      {"ALineAfterTheEnd", [](auto& lines) { lines.push_back(lines[1]); }, "",
       "after the end of the run"},
      {"AnEmptyLine", [](auto& lines) { lines.insert(lines.begin() + 2, "\n"); }, "line 3",
       "an empty line"},
      {"Empty", [](auto& lines) { lines.clear(); }, "", "neither a result nor a recording"},
  };
}

class BadRecordingTest : public testing::TestWithParam<BadRecording> {};

TEST_P(BadRecordingTest, IsRefusedWithItsPlace) {
  harness::TempDir dir("recording");
  std::vector<std::string> lines = RecordingLines(render_test::RunInProcess(MixedLevel()), dir);
  GetParam().edit(lines);
  const std::string path = Write(dir, lines);
  try {
    standin::LoadRecordedRun(path);
    FAIL() << "accepted";
  } catch (const standin::Error& e) {
    EXPECT_NE(e.where().find(GetParam().where), std::string::npos) << e.where();
    if (GetParam().where.starts_with("line")) {
      EXPECT_TRUE(e.where().starts_with(GetParam().where));
    }
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRecordingTest, testing::ValuesIn(BadRecordings()),
                         [](const auto& info) { return std::string(info.param.name); });

// The recording that the recorder made under wine (scripts/test-windows.sh
// names it and the result of the run it recorded), replayed here: the same
// calls and answers.
TEST(WineRecording, ReplaysNativelyToTheTraceOfTheRunItRecorded) {
  const char* recording = std::getenv("TWINFOLD_WINE_RECORDING");
  const char* result = std::getenv("TWINFOLD_WINE_RESULT");
  if (!recording || !result) GTEST_SKIP() << "scripts/test-windows.sh runs it on its recording";
  const json recorded = json::parse(test_support::ReadFile(result));
  const standin::Replay replay = standin::ReplayRun(standin::LoadRecordedRun(recording));
  EXPECT_EQ(replay.divergence, "");
  const json replayed = render_test::RunInProcess(replay.scenario);
  replay_test::ExpectReplayedAsRecorded(replayed, recorded);
}

}  // namespace
}  // namespace replay_test
