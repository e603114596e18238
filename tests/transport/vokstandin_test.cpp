// `vokstandin run` and `check` as a user runs them: vokstandin and the probe
// plug-in as two processes talking over the local socket.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "harness/runtime_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace transport_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::ReadFile;
using test_support::RunProcess;

json Sector() {
  json surfaces = json::array();
  for (int i = 0; i < 4; ++i) {
    surfaces.push_back({{"vertices", {{{"vertex", 0}}, {{"vertex", 1}}, {{"vertex", 2}}}}});
  }
  return {{"vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {"surfaces", surfaces}};
}

// Version 1.25 (currency), current sector 1 and surface 3: the probe shows
// "VERSION 1.25 SURFACE 1 3.".
json ProbeScenario() {
  return {{"host",
           {{"version", {{"vt", "CY"}, {"value", 1.25}}},
            {"current", {{"sector", 1}, {"surface", 3}}}}},
          {"level", {{"sectors", {Sector(), Sector()}}}}};
}

class VokstandinTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = runtime_.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::string scenario() { return Write("probe.json", ProbeScenario().dump()); }
  std::string out() const { return runtime_.path() + "/out.json"; }

  // Where the plug-in of the helper modes writes its helper's process id.
  std::string helper_pid_file() const { return runtime_.path() + "/helper.pid"; }

  // vokstandin with these arguments, its plug-in in PROBE_MODE `mode`.
  ProcessResult Vokstandin(std::vector<std::string> args, const std::string& mode = "",
                           const std::string& exit_code = "0") {
    args.insert(args.begin(), VOKSTANDIN_PATH);
    ProcessOptions options;
    options.env = {{"PROBE_MODE", mode},
                   {"PROBE_EXIT_CODE", exit_code},
                   {"PROBE_HELPER_PID_FILE", helper_pid_file()}};
    options.cwd = runtime_.path();
    return RunProcess(args, options);
  }

  harness::TempRuntimeDir runtime_;
};

TEST_F(VokstandinTest, RunServesThePlugInAndRecordsWhatItDid) {
  const ProcessResult run =
      Vokstandin({"run", scenario(), "--plugin", PROBE_CLIENT_PATH, "--out", out()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json result = json::parse(ReadFile(out()));

  ASSERT_GE(result["trace"].size(), 2u);
  EXPECT_EQ(result["trace"][0]["member"], "Version");
  EXPECT_EQ(result["trace"][0]["form"], "read");
  EXPECT_EQ(result["trace"][0]["result_asked"], true);
  EXPECT_EQ(result["trace"][0]["result"], json({{"vt", "CY"}, {"value", 1.25}}));
  EXPECT_EQ(result["trace"][1]["member"], "GetCurSF");
  EXPECT_EQ(result["trace"][1]["passing"], json({"ref", "ref"}));
  EXPECT_EQ(result["trace"][1]["out"], json({1, 3}));
  // A call whose result the plug-in does not use asks for none, across the
  // socket as in process.
  EXPECT_EQ(result["trace"][1]["form"], "call");
  EXPECT_EQ(result["trace"][1]["result_asked"], false);

  EXPECT_EQ(result["messages"], json::parse(R"([{"caption": "Twinfold", "type": 48,
                              "text": "VERSION 1.25 SURFACE 1 3."}])"));
  EXPECT_EQ(result["exit_code"], 0);
  EXPECT_FALSE(result.contains("reason"));

  // The plug-in's own output passes through; its message box does not.
  EXPECT_NE(run.out.find("probe: on standard output"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("probe: a line of its own on standard error"), std::string::npos);
  EXPECT_EQ(run.err.find("MessageBox"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("result written to " + out()), std::string::npos) << run.err;
}

TEST_F(VokstandinTest, RunExitsWithThePlugInsExitCode) {
  const std::string path = scenario();
  for (const char* code : {"0", "1", "42", "255"}) {
    SCOPED_TRACE(code);
    const ProcessResult run =
        Vokstandin({"run", path, "--plugin", PROBE_CLIENT_PATH, "--out", out()}, "", code);
    EXPECT_EQ(run.exit_code, std::stoi(code)) << run.err;
    EXPECT_EQ(json::parse(ReadFile(out()))["exit_code"], std::stoi(code));
  }
}

TEST_F(VokstandinTest, RunWritesBesideTheCurrentDirectoryByDefault) {
  const ProcessResult run = Vokstandin({"run", scenario(), "--plugin", PROBE_CLIENT_PATH});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json::parse(ReadFile(runtime_.path() + "/probe.result.json"))["exit_code"], 0);
  EXPECT_NE(run.err.find("result written to probe.result.json"), std::string::npos) << run.err;
}

TEST_F(VokstandinTest, APlugInThatDoesNotEndByItselfIsReported) {
  const struct {
    const char* mode;
    const char* timeout;
    const char* reason;
  } cases[] = {
      {"crash", "60", "the plug-in was ended by signal 6"},
      {"hang", "2", "the plug-in did not end within 2 s and was stopped"},
  };
  const std::string path = scenario();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const ProcessResult run = Vokstandin(
        {"run", path, "--plugin", PROBE_CLIENT_PATH, "--out", out(), "--timeout", c.timeout},
        c.mode);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    const json result = json::parse(ReadFile(out()));
    EXPECT_TRUE(result["exit_code"].is_null());
    EXPECT_EQ(result["reason"].get<std::string>().rfind(c.reason, 0), 0u) << result["reason"];
    // What it showed before it ended is kept.
    EXPECT_EQ(result["messages"].size(), 1u);
    // And the result still loads as a scenario.
    EXPECT_EQ(Vokstandin({"check", out()}).exit_code, 0);
  }
}

TEST_F(VokstandinTest, AHelperLeftBehindDoesNotHoldTheRunOpen) {
  const ProcessResult run = Vokstandin(
      {"run", scenario(), "--plugin", PROBE_CLIENT_PATH, "--out", out(), "--linger", "0.5"},
      "leave-helper");
  const std::string helper = ReadFile(helper_pid_file());
  if (!helper.empty()) ::kill(std::stoi(helper), SIGKILL);

  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("still open 0.5 s after it ended"), std::string::npos) << run.err;
  const json result = json::parse(ReadFile(out()));
  EXPECT_EQ(result["exit_code"], 0);
  EXPECT_EQ(result["messages"].size(), 1u);
}

// A run of its own on a thread: vokstandin with the probe, which says when
// it has been served (PROBE_READY_FILE, with vokstandin's pid) and then
// waits for the test's word (PROBE_GO_FILE) before it ends.
class RunInBackground {
 public:
  RunInBackground(const std::string& dir, const std::string& name, const std::string& scenario,
                  std::vector<std::string> more = {})
      : ready_(dir + "/" + name + ".ready"), out_(dir + "/" + name + ".json") {
    std::vector<std::string> args = {VOKSTANDIN_PATH,   "run",   scenario, "--plugin",
                                     PROBE_CLIENT_PATH, "--out", out_};
    args.insert(args.end(), more.begin(), more.end());
    ProcessOptions options;
    options.env = {{"PROBE_READY_FILE", ready_}, {"PROBE_GO_FILE", dir + "/go"}};
    options.cwd = dir;
    thread_ = std::thread([this, args, options] { result_ = RunProcess(args, options); });
  }
  ~RunInBackground() {
    if (thread_.joinable()) thread_.join();
  }

  // vokstandin's pid once the probe has been served, or 0 when it has not
  // been within a minute.
  pid_t WaitUntilServed() const {
    for (int i = 0; i < 6000 && !fs::exists(ready_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(ready_) ? std::stoi(ReadFile(ready_)) : 0;
  }
  const ProcessResult& Finish() {
    thread_.join();
    return result_;
  }
  const std::string& out() const { return out_; }

 private:
  std::string ready_, out_;
  ProcessResult result_;
  std::thread thread_;
};

// By default a run serves its plug-in at a socket of its own: two runs at
// once are both served, and neither is found at the shared place, where
// another process of the user would look.
TEST_F(VokstandinTest, RunsAtOnceServeEachItsOwnPlugInOnly) {
  const std::string path = scenario();
  RunInBackground first(runtime_.path(), "first", path), second(runtime_.path(), "second", path);
  const bool both = first.WaitUntilServed() != 0 && second.WaitUntilServed() != 0;
  const bool shared_socket = fs::exists(runtime_.rendezvous() + "/VOK.App.sock");
  Write("go", "");
  for (RunInBackground* run : {&first, &second}) {
    const ProcessResult& result = run->Finish();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(json::parse(ReadFile(run->out()))["messages"].size(), 1u);
  }
  EXPECT_TRUE(both) << "not both served at once";
  EXPECT_FALSE(shared_socket) << "a run's socket at the shared place";
  // Nothing of the runs' own places is left.
  for (const auto& entry : fs::directory_iterator(runtime_.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("vokstandin-run-")) << entry.path();
  }
}

// --shared-socket serves at the shared place, where a plug-in started by
// hand finds it, and only there.
TEST_F(VokstandinTest, RunServesAtTheSharedSocketWhenAskedTo) {
  RunInBackground run(runtime_.path(), "shared", scenario(), {"--shared-socket"});
  const bool served = run.WaitUntilServed() != 0;
  const bool shared_socket = fs::exists(runtime_.rendezvous() + "/VOK.App.sock");
  Write("go", "");
  const ProcessResult& result = run.Finish();
  EXPECT_TRUE(served);
  EXPECT_TRUE(shared_socket);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(fs::exists(runtime_.rendezvous() + "/VOK.App.sock")) << "left behind";
}

// A second run at the shared place while one is served there is refused
// before it serves anything, and says how two runs go at once.
TEST_F(VokstandinTest, ASecondRunAtTheBusySharedSocketSaysHowToRunTwo) {
  RunInBackground first(runtime_.path(), "first", scenario(), {"--shared-socket"});
  const bool served = first.WaitUntilServed() != 0;
  const ProcessResult second = Vokstandin(
      {"run", scenario(), "--plugin", PROBE_CLIENT_PATH, "--out", out(), "--shared-socket"});
  Write("go", "");
  EXPECT_EQ(first.Finish().exit_code, 0);
  ASSERT_TRUE(served);
  EXPECT_EQ(second.exit_code, 2) << second.err;
  EXPECT_EQ(second.err, "vokstandin: another server already serves VOK.App at " +
                            runtime_.rendezvous() +
                            "/VOK.App.sock; to run two at once, leave out --shared-socket: each "
                            "run is then served at a socket of its own, which only its plug-in "
                            "is told of\n");
  EXPECT_FALSE(fs::exists(out()));
}

// SIGINT, SIGTERM or SIGHUP to vokstandin stop the plug-in and end the run
// in order: what it did is written as a result of an interrupted run, and
// the socket is gone.
TEST_F(VokstandinTest, ARunEndedByASignalWritesWhatItHasAndRemovesItsSocket) {
  const std::string path = scenario();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string name = "signal" + std::to_string(signal);
    for (const bool shared : {false, true}) {
      RunInBackground run(
          runtime_.path(), name + (shared ? "shared" : ""), path,
          shared ? std::vector<std::string>{"--shared-socket"} : std::vector<std::string>{});
      const pid_t vokstandin = run.WaitUntilServed();
      ASSERT_GT(vokstandin, 0);
      ::kill(vokstandin, signal);
      const ProcessResult& result = run.Finish();
      EXPECT_EQ(result.exit_code, 128 + signal) << result.err;
      EXPECT_NE(result.err.find("the run was interrupted by signal " + std::to_string(signal)),
                std::string::npos)
          << result.err;
      const json written = json::parse(ReadFile(run.out()));
      EXPECT_TRUE(written["exit_code"].is_null());
      EXPECT_EQ(written["reason"].get<std::string>().rfind("the run was interrupted by signal", 0),
                0u)
          << written["reason"];
      EXPECT_EQ(written["messages"].size(), 1u);
      EXPECT_EQ(Vokstandin({"check", run.out()}).exit_code, 0);
      EXPECT_FALSE(fs::exists(runtime_.rendezvous() + "/VOK.App.sock"));
      for (const auto& entry : fs::directory_iterator(runtime_.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("vokstandin-run-"))
            << entry.path();
      }
    }
  }
}

// Whether a process is gone: ended, at most a zombie not yet reaped.
bool Gone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = text.rfind(')');
  return name_end == std::string::npos || text.compare(name_end, 4, ") Z ") == 0;
}

// Whether it is gone within a few seconds (a killed process takes a moment
// to become a zombie).
bool GoneSoon(pid_t pid) {
  for (int i = 0; i < 500 && !Gone(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Gone(pid);
}

TEST_F(VokstandinTest, APlugInStoppedAtItsTimeOutIsStoppedWithWhatItStarted) {
  const ProcessResult run = Vokstandin(
      {"run", scenario(), "--plugin", PROBE_CLIENT_PATH, "--out", out(), "--timeout", "1"},
      "hang-with-helper");
  const std::string helper = ReadFile(helper_pid_file());
  ASSERT_FALSE(helper.empty()) << run.err;
  const pid_t helper_pid = std::stoi(helper);
  const bool gone = GoneSoon(helper_pid);
  if (!gone) ::kill(helper_pid, SIGKILL);

  EXPECT_TRUE(gone) << "the helper outlived the stopped plug-in";
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_NE(run.err.find("did not end within 1 s and was stopped"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("stopped at its time limit of 1 s; --timeout SECONDS gives the plug-in "
                         "longer"),
            std::string::npos)
      << run.err;
  // Nothing of the group keeps the run open.
  EXPECT_EQ(run.err.find("still open"), std::string::npos) << run.err;
}

TEST_F(VokstandinTest, BadScenariosAreNamedWithTheirPlaceAndNothingIsWritten) {
  const struct {
    const char* name;
    const char* text;
    const char* error;  // after "vokstandin: <path>"
  } cases[] = {
      {"wrong_type.json", R"({"level": {"sectors": "x"}})", ": /level/sectors: "},
      {"unknown_vt.json", R"({"host": {"version": {"vt": "ZZ", "value": 1}}})",
       ": /host/version/vt: "},
      {"not_json.json", R"({"level": )", ": /level: not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.text);
    const std::string expected = "vokstandin: " + path + c.error;

    const ProcessResult check = Vokstandin({"check", path});
    EXPECT_EQ(check.exit_code, 2);
    EXPECT_EQ(check.err.rfind(expected, 0), 0u) << check.err;
    EXPECT_EQ(check.out, "");

    const ProcessResult run = Vokstandin({"run", path, "--plugin", PROBE_CLIENT_PATH});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
    const std::string stem = fs::path(c.name).stem().string();
    EXPECT_FALSE(fs::exists(runtime_.path() + "/" + stem + ".result.json"));
  }
}

// A plug-in named without a folder is the program of that name in the
// current folder, as a user who names the program beside them expects.
TEST_F(VokstandinTest, RunFindsABareNameInTheCurrentFolder) {
  fs::copy_file(PROBE_CLIENT_PATH, runtime_.path() + "/probe");
  const ProcessResult run = Vokstandin({"run", scenario(), "--plugin", "probe", "--out", out()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::exists(out()));
}

TEST_F(VokstandinTest, CheckAcceptsAGoodScenario) {
  const std::string path = scenario();
  const ProcessResult check = Vokstandin({"check", path});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_EQ(check.out, path + ": ok\n");
}

TEST_F(VokstandinTest, RunRefusesWhatItCannotDo) {
  const std::string path = scenario();
  const std::string not_executable = Write("plugin.txt", "not a program");
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string error;
  } cases[] = {
      {"no plug-in program",
       {"run", path, "--plugin", "/nonexistent/plugin", "--out", out()},
       2,
       "vokstandin: cannot start the plug-in '/nonexistent/plugin': No such file or directory\n"},
      {"a folder as the result",
       {"run", path, "--plugin", PROBE_CLIENT_PATH, "--out", runtime_.path()},
       2,
       "vokstandin: cannot write the result '" + runtime_.path() + "': Is a directory\n"},
      {"a result in a folder that is not there",
       {"run", path, "--plugin", PROBE_CLIENT_PATH, "--out", runtime_.path() + "/gone/out.json"},
       2,
       "vokstandin: cannot write the result '" + runtime_.path() +
           "/gone/out.json': there is no folder " + runtime_.path() + "/gone\n"},
      {"a result below a file",
       {"run", path, "--plugin", PROBE_CLIENT_PATH, "--out", path + "/out.json"},
       2,
       "': " + path + " is not a folder\n"},
      {"a picture in a folder that is not there",
       {"run", path, "--plugin", PROBE_CLIENT_PATH, "--out", out(), "--svg", "/nonexistent/x.svg"},
       2,
       "vokstandin: cannot write the picture '/nonexistent/x.svg': there is no folder "
       "/nonexistent\n"},
      {"a plug-in without its run bit",
       {"run", path, "--plugin", not_executable, "--out", out()},
       2,
       "vokstandin: cannot start the plug-in '" + not_executable + "': not an executable file\n"},
      {"a bare name that is nowhere",
       {"run", path, "--plugin", "no-such-plugin-anywhere", "--out", out()},
       2,
       "vokstandin: cannot start the plug-in 'no-such-plugin-anywhere': there is no such program "
       "in the current folder or on PATH\n"},
      {"a folder as the plug-in",
       {"run", path, "--plugin", runtime_.path(), "--out", out()},
       2,
       "': Is a directory\n"},
      {"a result over its own scenario",
       {"run", path, "--plugin", PROBE_CLIENT_PATH, "--out", path},
       2,
       "would overwrite the scenario"},
      {"no --plugin", {"run", path}, 2, "--plugin is required"},
      {"the system's dispatch, which is COM's",
       {"run", path, "--plugin", PROBE_CLIENT_PATH, "--out", out(), "--dispatch", "system"},
       2,
       "vokstandin: --dispatch system: the system's dispatch is COM's, on Windows only; here the "
       "host is served over the local socket through its own\n"},
      {"a dispatch of no name",
       {"run", path, "--plugin", PROBE_CLIENT_PATH, "--out", out(), "--dispatch", "mine"},
       2,
       "--dispatch"},
      {"a zero timeout",
       {"run", path, "--plugin", PROBE_CLIENT_PATH, "--timeout", "0"},
       2,
       "--timeout"},
      {"no subcommand",
       {},
       2,
       "vokstandin: a command is required; the commands are run, check, summary, verify, render"},
      {"an unknown subcommand",
       {"frobnicate", path},
       2,
       "vokstandin: unknown command 'frobnicate'; the commands are run, check, summary, verify, "
       "render"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = Vokstandin(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // Refused before the host is served or a plug-in started.
    EXPECT_EQ(run.err.find("serving"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_EQ(ReadFile(path), ProbeScenario().dump());
  }
}

}  // namespace
}  // namespace transport_test
