// The recorder under wine: Twinfold.exe run through vokrecord against
// vokstandin.exe as the editor gives the same run as without it, makes no
// host call and no look-up more, leaves the registry as it found it, and
// its recording replays to the same trace.
//
// Wine resolves no class of the user's own (HKCU\Software\Classes), where
// vokrecord registers: the test checks the keys that vokrecord writes and
// takes away there, and the plug-in it runs (recorded_plugin.cpp) copies
// the shadowing to the machine-wide classes of this test's private prefix
// for the run, which is how it reaches Twinfold under wine.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/windows/unique_handles.h"
#include "platform/windows/wide_text.h"
#include "recorder/registration.h"
#include "standin/files/json_document.h"
#include "standin/files/recording.h"
#include "standin/files/scenario_json.h"
#include "standin/replay/replay.h"
#include "tests/render/in_process_run.h"
#include "tests/replay/replay_support.h"
#include "tests/windows/recorded_run_files.h"

namespace {

using nlohmann::json;
using platform::windows::Narrow;

json ReadJson(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
}

// vokstandin.exe run SCENARIO --plugin PLUGIN --out RESULT: the result.
json RunUnderVokstandin(const windows_test::RecordedRunFiles& files, const std::wstring& plugin,
                        const std::wstring& result, const std::string& dispatch) {
  DeleteFileW(result.c_str());
  std::wstring command = L"\"" + files.vokstandin + L"\" run \"" +
                         windows_test::WinePath(render_test::ExamplePath("sample_level.json")) +
                         L"\" --plugin \"" + plugin + L"\" --out \"" + result + L"\" --dispatch " +
                         platform::windows::Widen(dispatch);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(files.vokstandin.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    ADD_FAILURE() << "cannot start vokstandin.exe";
    return json();
  }
  const platform::windows::ProcessHandles child(info);
  EXPECT_EQ(WaitForSingleObject(child.process.get(), 120'000), WAIT_OBJECT_0);
  return ReadJson(result);
}

// Through both of the stand-in's dispatches: the system's, which answers
// type information from the type library, and the stand-in's own.
class Recorder : public testing::TestWithParam<std::string> {};

TEST_P(Recorder, RecordsARunThatGoesAsWithoutItAndReplaysToTheSameTrace) {
  const windows_test::RecordedRunFiles files;
  DeleteFileW(files.recording.c_str());
  DeleteFileW(files.report.c_str());
  const std::wstring folder = files.report.substr(0, files.report.find_last_of(L'\\') + 1);

  const json direct =
      RunUnderVokstandin(files, files.twinfold, folder + L"twinfold-direct.json", GetParam());
  ASSERT_TRUE(direct.is_object());
  ASSERT_EQ(direct.at("exit_code"), 0);
  const json recorded = RunUnderVokstandin(files, files.recorded_plugin,
                                           folder + L"twinfold-recorded.json", GetParam());
  ASSERT_TRUE(recorded.is_object());
  const json report = ReadJson(files.report);
  ASSERT_TRUE(report.is_object()) << "no report from the recorded plug-in";

  // The registry: the recorder's keys while it records, none after stop,
  // this user's VOK.App as vokstandin had made it before start.
  const std::string proxy = Narrow(recorder::ClassIdText(recorder::kProxyClassId));
  EXPECT_EQ(report.at("start_exit"), 0);
  EXPECT_EQ(report.at("started").at("vok_app"), proxy);
  EXPECT_NE(report.at("started").at("proxy_server").get<std::string>().find("vokrecord_proxy.dll"),
            std::string::npos);
  EXPECT_EQ(report.at("started").at("threading"), "Apartment");
  EXPECT_EQ(report.at("started").at("state"), Narrow(files.recording));
  EXPECT_EQ(report.at("stop_exit"), 0);
  EXPECT_EQ(report.at("stopped"), report.at("before"));
  EXPECT_EQ(report.at("machine_after"), report.at("machine_before"));
  EXPECT_FALSE(recorder::ReadState().has_value());

  // The same run: every call and answer, as many look-ups (no round trip
  // added), the same boxes, exit code and level.
  ASSERT_EQ(report.at("twinfold_ended"), true);
  EXPECT_EQ(recorded.at("trace"), direct.at("trace"));
  EXPECT_EQ(recorded.at("lookups"), direct.at("lookups"));
  EXPECT_EQ(report.at("messages"), direct.at("messages"));
  EXPECT_EQ(recorded.at("exit_code"), direct.at("exit_code"));
  EXPECT_EQ(recorded.at("level"), direct.at("level"));
  EXPECT_EQ(recorded.at("host"), direct.at("host"));

  // The recording: whole, every call, and replayed in this process it gives
  // the same trace.
  const standin::RecordedRun run = standin::LoadRecordedRun(Narrow(files.recording));
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.calls.size(), direct.at("trace").size());
  EXPECT_EQ(run.lookups, direct.at("lookups").get<std::int64_t>());
  const standin::Replay replay = standin::ReplayRun(run);
  EXPECT_EQ(replay.divergence, "");
  const json replayed = render_test::RunInProcess(replay.scenario);
  replay_test::ExpectReplayedAsRecorded(replayed, direct);
}

INSTANTIATE_TEST_SUITE_P(Dispatches, Recorder, testing::Values("system", "own"),
                         [](const auto& info) { return info.param; });

}  // namespace
