// Whole runs under wine: vokstandin.exe serves "VOK.App" as a COM local
// server, starts Twinfold.exe as a second process and reads its message
// boxes from the screen. Each run is checked against the behaviour of the
// plug-in that it shows (messages, exit codes, mirrored objects),
// and against the same scenario run in this very process with no COM at
// all: whatever COM carries must arrive as it was sent. Every run is made
// through both of the server's dispatches: the system's, from the type
// library, as a real automation server is built, and the stand-in's own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "host/class_table.h"
#include "host/com/com_status.h"
#include "platform/error.h"
#include "platform/fpu.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/report.h"
#include "platform/windows/wide_text.h"
#include "plugin/vok_plugins.h"
#include "standin/files/json_document.h"
#include "standin/files/scenario_json.h"
#include "tests/faults/sweep.h"
#include "tests/render/in_process_run.h"
#include "tests/support/case_name.h"
#include "tests/windows/program_run.h"

namespace {

using nlohmann::json;

std::wstring TempFile(const std::wstring& name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"twinfold-e2e-" + name;
}

using windows_test::ProgramRun;
using windows_test::WinePath;

// RunProgram, failing the test when the program cannot start.
ProgramRun RunProgram(const std::wstring& program, const std::wstring& arguments, bool watch) {
  ProgramRun run = windows_test::RunProgram(program, arguments, watch);
  if (!run.started) ADD_FAILURE() << "cannot start " << platform::windows::Narrow(program);
  return run;
}

json ReadJson(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
}

// The server's two dispatches, by their names on vokstandin's command line.
const std::vector<std::string> kDispatches = {"system", "own"};

// vokstandin.exe run SCENARIO --plugin Twinfold.exe --out RESULT
// --dispatch DISPATCH; the result file, with vokstandin's own exit code as
// "runner_exit_code".
json RunThroughCom(const json& scenario, std::wstring name, const std::string& dispatch) {
  name += L"-" + platform::windows::Widen(dispatch);
  const std::wstring scenario_path = TempFile(name + L".json");
  const std::wstring result_path = TempFile(name + L"-result.json");
  {
    std::ofstream out(scenario_path.c_str(), std::ios::binary);
    out << scenario.dump(2);
  }
  DeleteFileW(result_path.c_str());
  const ProgramRun runner = RunProgram(
      WinePath(VOKSTANDIN_PROGRAM),
      L"run \"" + scenario_path + L"\" --plugin \"" + WinePath(TWINFOLD_PROGRAM) + L"\" --out \"" +
          result_path + L"\" --dispatch " + platform::windows::Widen(dispatch),
      false);
  EXPECT_TRUE(runner.ended) << "vokstandin did not end";
  json result = ReadJson(result_path);
  if (result.is_object()) result["runner_exit_code"] = runner.exit_code;
  return result;
}

// The same scenario with the plug-in in this process, ended as its entry
// ends a run.
json RunInProcess(const json& scenario) {
  return render_test::RunInProcess(standin::ParseScenario(scenario));
}

json Example(const std::string& name) {
  return standin::ReadJsonFile(render_test::ExamplePath(name));
}

// The trace without the field "result_asked". Between two processes the
// system's proxy gives the host a place for a result on every call, as the
// remote call's result is an output it always has (measured under wine):
// the host cannot tell there whether the plug-in asked for one. That the
// plug-in passes none is shown in one apartment (windows_com_test).
json WithoutResultAsked(json trace) {
  for (json& entry : trace) entry.erase("result_asked");
  return trace;
}

// The report's module and offset, which differ between the two runs.
const std::regex kWhere("in module ([^ ]+) at ([0-9A-F]{8})\\.");

std::string WithoutWhere(const std::string& text) {
  return std::regex_replace(text, kWhere, "in module ? at ?.");
}

// What a box's type shows on another process's screen under wine: its
// buttons. The icon is a handle of the plug-in's process that has no icon
// behind it in another one (wine shares no system icons between processes),
// and task modality leaves no trace on a box whose thread has no other
// window: 0x30 reads as 0x0, the report's 0x2010 as 0x0.
std::uint32_t SeenFromOutside(std::uint32_t type) { return type & 0xF; }

constexpr std::uint32_t kWarningBox = 0x30;
constexpr std::uint32_t kReportBox = 0x2010;

struct Case {
  const char* name;
  json patch;  // merged into examples/minimal.json (RFC 7386)
  std::vector<std::string> messages;
  std::uint32_t type;
  int exit_code;
};
using test_support::PrintTo;

std::vector<Case> Cases() {
  const json nothing_selected = {{"sectors", json::array()}, {"things", json::array()}};
  return {
      {"MirrorsSectorThingAndLight",
       {{"host", {{"multi_selected", {{"lights", {0}}}}}}},
       {"TWINFOLD HAS FINISHED."},
       kWarningBox,
       0},
      {"RefusesAnOldHost",
       {{"host", {{"version", {{"vt", "CY"}, {"value", 0.8499}}}}}},
       {"REQUIRES VOK VERSION 8.5 OR HIGHER."},
       kWarningBox,
       0},
      {"RefusesSurfaceMode",
       {{"host", {{"map_mode", 1}, {"multi_selected", nothing_selected}}}},
       {"CANNOT MIRROR IN SURFACE MODE, TRY SECTOR MODE."},
       kWarningBox,
       0},
      {"RefusesVertexMode",
       {{"host", {{"map_mode", 2}, {"multi_selected", nothing_selected}}}},
       {"CANNOT MIRROR IN VERTEX MODE, TRY SECTOR MODE."},
       kWarningBox,
       0},
      {"RefusesEdgeMode",
       {{"host", {{"map_mode", 4}, {"multi_selected", nothing_selected}}}},
       {"CANNOT MIRROR IN EDGE MODE, TRY SECTOR MODE."},
       kWarningBox,
       0},
      {"RefusesFrameMode",
       {{"host", {{"map_mode", 6}, {"multi_selected", nothing_selected}}}},
       {"CANNOT MIRROR IN FRAME MODE, TRY THING MODE."},
       kWarningBox,
       0},
      // A version given as text is read as the user's locale reads it:
      // spaces and thousands separators as Windows takes them.
      {"ReadsAVersionTextAsWindowsDoes",
       {{"host", {{"version", " 1,000 "}}}},
       {"TWINFOLD HAS FINISHED."},
       kWarningBox,
       0},
      {"RefusesAVersionTextBelowTheThreshold",
       {{"host", {{"version", "0.8499"}}}},
       {"REQUIRES VOK VERSION 8.5 OR HIGHER."},
       kWarningBox,
       0},
      {"ReportsAMissingMember",
       {{"faults", {{{"object", "App"}, {"member", "Version"}, {"kind", "missing"}}}}},
       {"Exception EOleError in module ? at ?.\n"
        "Method 'Version' not supported by automation object."},
       kReportBox,
       1},
      {"ReportsAHostException",
       {{"faults",
         {{{"object", "Level"},
           {"member", "AddSector"},
           {"kind", "exception"},
           {"description", "Level is locked.\r\n"}}}}},
       {"Exception EOleException in module ? at ?.\nLevel is locked."},
       kReportBox,
       1},
  };
}

class E2eTest : public testing::TestWithParam<std::tuple<Case, std::string>> {};

TEST_P(E2eTest, RunsThroughComAsInProcess) {
  const auto& [c, dispatch] = GetParam();
  json scenario = Example("minimal.json");
  scenario.merge_patch(c.patch);

  const json com = RunThroughCom(scenario, platform::windows::Widen(c.name), dispatch);
  ASSERT_TRUE(com.is_object()) << "no result file";
  EXPECT_EQ(com["exit_code"], c.exit_code);
  EXPECT_EQ(com["runner_exit_code"], c.exit_code);

  ASSERT_EQ(com["messages"].size(), c.messages.size()) << com["messages"].dump(1);
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    const json& box = com["messages"][i];
    const std::string text = box["text"];
    EXPECT_EQ(box["caption"], c.type == kReportBox ? "Application Error" : "Twinfold");
    EXPECT_EQ(WithoutWhere(text), c.messages[i]);
    EXPECT_EQ(box["type"], SeenFromOutside(c.type));
    std::smatch where;
    if (c.type == kReportBox && std::regex_search(text, where, kWhere)) {
      EXPECT_EQ(where[1].str(), "Twinfold.exe");
    }
  }

  const json local = RunInProcess(scenario);
  EXPECT_EQ(com["level"], local["level"]);
  EXPECT_EQ(com["host"], local["host"]);
  EXPECT_EQ(WithoutResultAsked(com["trace"]), WithoutResultAsked(local["trace"]));
  EXPECT_EQ(com["lookups"], local["lookups"]);
  ASSERT_EQ(local["messages"].size(), c.messages.size());
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    EXPECT_EQ(local["messages"][i]["type"], c.type);
    EXPECT_EQ(WithoutWhere(local["messages"][i]["text"]), c.messages[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, E2eTest,
                         testing::Combine(testing::ValuesIn(Cases()),
                                          testing::ValuesIn(kDispatches)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param);
                         });

// The tests below run once per dispatch, named by it.
class E2eDispatch : public testing::TestWithParam<std::string> {};
std::string DispatchName(const testing::TestParamInfo<std::string>& info) { return info.param; }

// The copies of the multi-selected sector, thing and light lie mirrored
// across the west wall x = 0 of the example's room.
using E2eMirrorTest = E2eDispatch;
TEST_P(E2eMirrorTest, CopiesAreReflectedAcrossThePlane) {
  json scenario = Example("minimal.json");
  scenario.merge_patch({{"host", {{"multi_selected", {{"lights", {0}}}}}}});
  const json result = RunThroughCom(scenario, L"mirror", GetParam());
  ASSERT_TRUE(result.is_object());
  const json& before = scenario["level"];
  const json& after = result["level"];
  auto mirrored = [](const json& p) { return json{-p[0].get<double>(), p[1], p[2]}; };

  ASSERT_EQ(after["sectors"].size(), before["sectors"].size() + 1);
  const json& source = before["sectors"][1];
  const json& copy = after["sectors"].back();
  ASSERT_EQ(copy["vertices"].size(), source["vertices"].size());
  for (std::size_t i = 0; i < source["vertices"].size(); ++i) {
    EXPECT_EQ(copy["vertices"][i], mirrored(source["vertices"][i])) << "vertex " << i;
  }
  ASSERT_EQ(copy["surfaces"].size(), source["surfaces"].size());
  for (std::size_t s = 0; s < source["surfaces"].size(); ++s) {
    json references;
    for (const json& v : source["surfaces"][s]["vertices"]) references.push_back(v["vertex"]);
    json copied;
    for (const json& v : copy["surfaces"][s]["vertices"]) copied.push_back(v["vertex"]);
    std::reverse(references.begin(), references.end());
    EXPECT_EQ(copied, references) << "surface " << s;
    EXPECT_EQ(copy["surfaces"][s]["material"], source["surfaces"][s]["material"]);
  }
  EXPECT_EQ(copy["volume"], source["volume"]);  // an R4, copied with its type

  ASSERT_EQ(after["things"].size(), 2u);
  EXPECT_EQ(after["things"][1]["position"], mirrored(before["things"][0]["position"]));
  EXPECT_EQ(after["things"][1]["template"], before["things"][0]["template"]);
  ASSERT_EQ(after["lights"].size(), 2u);
  EXPECT_EQ(after["lights"][1]["position"], mirrored(before["lights"][0]["position"]));
  EXPECT_EQ(after["lights"][1]["range"], before["lights"][0]["range"]);

  ASSERT_EQ(result["host"]["undo"].size(), 1u);
  EXPECT_EQ(result["host"]["undo"][0]["name"], "Twinfold");
}

// Values of the types that COM carries only as they are: a decimal, arrays,
// an IUnknown that offers no IDispatch, a BSTR holding a lone surrogate; a
// thing value's names and texts null, empty or with a lone surrogate.
// Each reaches the copy of the sector, the thing and the light as the very
// value the host gave, unit for unit (the IUnknown: the same object).
using E2eCarriedTest = E2eDispatch;
TEST_P(E2eCarriedTest, ValuesPassUntouchedThroughASectorAThingAndALight) {
  const json decimal = {{"vt", "DECIMAL"}, {"value", "-79228162514264337593543.950335"}};
  const json numbers = {{"vt", "ARRAY"}, {"of", "R8"}, {"value", {0.1, -2.5}}};
  const json mixed = {
      {"vt", "ARRAY"}, {"of", "VARIANT"}, {"value", {7, "seven", {{"vt", "CY"}, {"value", 1.5}}}}};
  const json unknown = {{"vt", "UNKNOWN"}, {"value", "not a dispatch"}};
  const json lone = {{"vt", "BSTR"}, {"utf16", {0x61, 0xD800, 0x62, 0xDC00}}};
  json scenario = Example("minimal.json");
  scenario.merge_patch({{"host", {{"multi_selected", {{"lights", {0}}}}}}});
  json& sector = scenario["level"]["sectors"][1];
  sector["flags"] = decimal;
  sector["ambient"] = numbers;
  sector["extra_light"] = unknown;
  sector["color_map"] = lone;
  sector["sound"] = mixed;
  json& thing = scenario["level"]["things"][0];
  thing["template"] = lone;
  thing["layer"] = decimal;
  // (A text of an odd byte length crosses in tests/windows/com_dispatch_test.cpp:
  // wine's marshaling between processes gives a BSTR in whole units.)
  const json null_text = {{"vt", "BSTR"}, {"null", true}};
  thing["values"] = {{null_text, "x"}, {"y", null_text}, {"", ""}, {lone, lone}};
  json& light = scenario["level"]["lights"][0];
  light["range"] = mixed;
  light["flags"] = unknown;
  light["layer"] = numbers;

  const json result = RunThroughCom(scenario, L"carried", GetParam());
  ASSERT_TRUE(result.is_object()) << "no result file";
  EXPECT_EQ(result["exit_code"], 0);
  const json& after = result["level"];
  const json& copy = after["sectors"].back();
  for (const char* field : {"flags", "ambient", "extra_light", "color_map", "sound"}) {
    EXPECT_EQ(copy[field], sector[field]) << "sector " << field;
  }
  for (const char* field : {"template", "layer", "values"}) {
    EXPECT_EQ(after["things"].back()[field], thing[field]) << "thing " << field;
  }
  for (const char* field : {"range", "flags", "layer"}) {
    EXPECT_EQ(after["lights"].back()[field], light[field]) << "light " << field;
  }
}

// A failed status crosses COM as the status alone: the plug-in reports the
// system's own text for it, not the host's.
using E2eStatusTest = E2eDispatch;
TEST_P(E2eStatusTest, AFailedStatusIsReportedWithTheSystemsText) {
  json scenario = Example("minimal.json");
  scenario.merge_patch({{"faults",
                         {{{"object", "App"},
                           {"member", "NMultiSelected"},
                           {"kind", "status"},
                           {"status", "0x80070005"},
                           {"description", "host text"}}}}});
  const json result = RunThroughCom(scenario, L"status", GetParam());
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["exit_code"], 1);
  ASSERT_EQ(result["messages"].size(), 1u);
  const std::string system = host::com::SystemText(static_cast<HRESULT>(0x80070005));
  ASSERT_FALSE(system.empty());
  const std::string message = system.back() == '.' ? system : system + ".";
  EXPECT_EQ(WithoutWhere(result["messages"][0]["text"]),
            "Exception EOleSysError in module ? at ?.\n" + message);
}

// The fault sweep, a sample of it through COM: failed calls spread over
// the mixed level's run, alternately a host exception and a failed status,
// and a member missing at the first, middle and last first lookup. The
// report's box shows only its buttons to another process under wine.
using E2eFaultSweepTest = E2eDispatch;
TEST_P(E2eFaultSweepTest, ASampleOfFailedCallsEndsTheRunWithItsReport) {
  const json scenario_json = standin::ReadJsonFile(faults_test::SourcePath("mixed_level.json"));
  const standin::Scenario scenario = standin::ParseScenario(scenario_json);
  const json clean = RunThroughCom(scenario_json, L"sweep-clean", GetParam());
  ASSERT_TRUE(clean.is_object());
  ASSERT_EQ(clean["exit_code"], 0);
  const json& trace = clean.at("trace");

  // A failed status crosses COM as the status alone: the report gives the
  // system's text for it.
  std::string system_text = host::com::SystemText(static_cast<HRESULT>(0x80004005));
  while (!system_text.empty() && system_text.back() == '.') system_text.pop_back();
  ASSERT_FALSE(system_text.empty());

  std::vector<faults_test::Injection> injections;
  constexpr std::size_t kSpread = 8;
  for (std::size_t k = 0; k < kSpread; ++k) {
    const std::size_t position = k * trace.size() / kSpread;
    faults_test::Injection injection = faults_test::FailedCall(
        trace, position,
        k % 2 == 0 ? standin::Fault::Kind::Exception : standin::Fault::Kind::Status);
    if (k % 2 == 1) injection.message = system_text;
    injections.push_back(injection);
  }
  const std::vector<faults_test::Injection> missing = faults_test::MissingMembers(trace);
  for (std::size_t i : {std::size_t{0}, missing.size() / 2, missing.size() - 1}) {
    injections.push_back(missing[i]);
  }

  std::vector<std::string> problems;
  for (const faults_test::Injection& injection : injections) {
    const json scenario_with_fault =
        json(standin::ScenarioToJson(faults_test::WithFault(scenario, injection)));
    const json run = RunThroughCom(scenario_with_fault,
                                   L"sweep-" + std::to_wstring(injection.position), GetParam());
    if (!run.is_object()) {
      problems.push_back("no result for call " + std::to_string(injection.position));
      continue;
    }
    for (std::string& p : faults_test::CheckFaultedRun(clean, run, injection, "Twinfold\\.exe",
                                                       SeenFromOutside(kReportBox))) {
      problems.push_back(p);
    }
  }
  std::cout << injections.size() << " runs through COM, " << trace.size() << " positions\n";
  EXPECT_TRUE(problems.empty()) << faults_test::Summary(problems, injections.size());
}

INSTANTIATE_TEST_SUITE_P(Dispatches, E2eMirrorTest, testing::ValuesIn(kDispatches), DispatchName);
INSTANTIATE_TEST_SUITE_P(Dispatches, E2eCarriedTest, testing::ValuesIn(kDispatches), DispatchName);
INSTANTIATE_TEST_SUITE_P(Dispatches, E2eStatusTest, testing::ValuesIn(kDispatches), DispatchName);
INSTANTIATE_TEST_SUITE_P(Dispatches, E2eFaultSweepTest, testing::ValuesIn(kDispatches),
                         DispatchName);

// The sample level and the examples through the two dispatches, compared
// call by call: the same level, messages, undo history and trace (form,
// passing, argument types and values, result), less the place for a
// result that the system's proxy gives every call.
TEST(E2eBothDispatchesTest, TheExamplesRunAlikeThroughEither) {
  for (const char* example : {"sample_level.json", "sector_mode.json", "thing_mode.json"}) {
    SCOPED_TRACE(example);
    const json scenario = Example(example);
    const std::wstring name = L"both-" + platform::windows::Widen(example);
    const json system = RunThroughCom(scenario, name, "system");
    const json own = RunThroughCom(scenario, name, "own");
    ASSERT_TRUE(system.is_object() && own.is_object()) << "no result file";
    EXPECT_EQ(system["exit_code"], 0);
    EXPECT_EQ(system["level"], own["level"]);
    EXPECT_EQ(system["host"], own["host"]);
    EXPECT_EQ(system["messages"], own["messages"]);
    EXPECT_EQ(system["lookups"], own["lookups"]);
    const json system_trace = WithoutResultAsked(system["trace"]);
    const json own_trace = WithoutResultAsked(own["trace"]);
    ASSERT_EQ(system_trace.size(), own_trace.size());
    for (std::size_t i = 0; i < own_trace.size(); ++i) {
      ASSERT_EQ(system_trace[i], own_trace[i]) << "call " << i;
    }
  }
}

// The host killed in the middle of a run, through COM: a host that ends its
// process when it receives its n-th invocation, at the first, an early
// one, the middle and the last. The plug-in ends by itself with the report
// of the failed status and exit code 1.
TEST(E2eVanishingHostTest, ThePlugInEndsWithTheReportOfTheLostHost) {
  const std::string scenario = render_test::ExamplePath("minimal.json");
  const int calls = static_cast<int>(render_test::ExampleResult("minimal.json").at("trace").size());
  for (int die_at : {1, 2, calls / 2, calls}) {
    SCOPED_TRACE("the host dies at invocation " + std::to_string(die_at));
    const std::wstring ready = TempFile(L"doomed-ready-" + std::to_wstring(die_at));
    DeleteFileW(ready.c_str());
    const std::wstring program = WinePath(DOOMED_HOST_PROGRAM);
    std::wstring command = L"\"" + program + L"\" \"" + WinePath(scenario) + L"\" " +
                           std::to_wstring(die_at) + L" \"" + ready + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION host{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &host));
    for (int i = 0; i < 300 && GetFileAttributesW(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
      Sleep(100);
    }
    ASSERT_NE(GetFileAttributesW(ready.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the host did not start";

    const auto start = std::chrono::steady_clock::now();
    const ProgramRun plugin = RunProgram(WinePath(TWINFOLD_PROGRAM), L"", true);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    DWORD host_exit = 0;
    const bool host_ended = WaitForSingleObject(host.hProcess, 30'000) == WAIT_OBJECT_0;
    if (!host_ended) TerminateProcess(host.hProcess, 1);
    GetExitCodeProcess(host.hProcess, &host_exit);
    CloseHandle(host.hThread);
    CloseHandle(host.hProcess);

    EXPECT_TRUE(host_ended && host_exit == 9) << "the host was not killed mid-run: " << host_exit;
    ASSERT_TRUE(plugin.ended) << "the plug-in did not end";
    EXPECT_EQ(plugin.exit_code, 1u);
    ASSERT_EQ(plugin.boxes.size(), 1u);
    const std::string text = plugin.boxes[0].text;
    std::cout << "host killed at invocation " << die_at << ": the plug-in ended after "
              << took.count() << " ms: " << text << "\n";
    EXPECT_EQ(plugin.boxes[0].caption, "Application Error");
    EXPECT_EQ(WithoutWhere(text).rfind("Exception EOleSysError in module ? at ?.\n", 0), 0u)
        << text;
  }
}

// Without a host the plug-in says so and ends in order; it makes no call.
TEST(E2eUnreachableTest, WithoutAHostThePlugInAsksForOne) {
  const ProgramRun plugin = RunProgram(WinePath(TWINFOLD_PROGRAM), L"", true);
  ASSERT_TRUE(plugin.ended);
  EXPECT_EQ(plugin.exit_code, 0u);
  ASSERT_EQ(plugin.boxes.size(), 1u);
  EXPECT_EQ(plugin.boxes[0].caption, "Twinfold");
  EXPECT_EQ(plugin.boxes[0].text, "START VOK (v8.5+) BEFORE USE.");
  EXPECT_EQ(plugin.boxes[0].type, SeenFromOutside(kWarningBox));
}

}  // namespace
