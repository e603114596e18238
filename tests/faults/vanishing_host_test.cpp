// A host that vanishes in the middle of a run: the stand-in serves the
// sample level over the local socket from a process of its own, which is
// killed (SIGKILL, no goodbye) when it receives its n-th invocation, before
// it answers; Twinfold runs as a second process against it. Wherever the
// host dies, the plug-in must end by itself with the report of an
// EOleSysError and exit code 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <thread>

#include "harness/runtime_dir.h"
#include "host/wire/rendezvous.h"
#include "platform/message_block_reader.h"
#include "standin/files/scenario_json.h"
#include "standin/server/socket_server.h"
#include "standin/session.h"
#include "tests/faults/doomed_object.h"
#include "tests/render/in_process_run.h"
#include "tests/support/child_process.h"

namespace faults_test {
namespace {

namespace fs = std::filesystem;

// The stand-in serving the scenario in a child process that dies at its
// n-th invocation.
pid_t StartDoomedHost(const standin::Scenario& scenario, int die_at) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  try {
    standin::Session session(scenario);
    standin::SocketServer server(
        "VOK.App", Doomed(session.App(), die_at, [] { ::kill(::getpid(), SIGKILL); }));
    server.Serve();
  } catch (...) {
  }
  ::_exit(3);
}

TEST(VanishingHostTest, ThePlugInEndsWithTheReportOfTheLostHost) {
  const standin::Scenario scenario =
      standin::LoadScenario(render_test::ExamplePath("sample_level.json"));
  const std::size_t calls = render_test::RunInProcess(scenario).at("trace").size();
  ASSERT_GT(calls, 1000u);

  // The first invocation, early ones, the middle, late ones, the last.
  const int positions[] = {1,
                           2,
                           3,
                           40,
                           static_cast<int>(calls / 2),
                           static_cast<int>(calls) - 8,
                           static_cast<int>(calls)};
  const std::regex report(
      "Exception EOleSysError in module Twinfold at [0-9A-F]{8}\\.\n"
      "The RPC server is unavailable\\.");
  for (int die_at : positions) {
    SCOPED_TRACE("the host dies at invocation " + std::to_string(die_at));
    harness::TempRuntimeDir runtime;
    const pid_t host = StartDoomedHost(scenario, die_at);
    ASSERT_GT(host, 0);
    const std::string socket = host::posix::SocketPath("VOK.App");
    for (int i = 0; i < 500 && !fs::exists(socket); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(socket)) << "the host did not start";

    // The time-out only keeps a plug-in that hangs from holding up the test.
    const auto start = std::chrono::steady_clock::now();
    const test_support::ProcessResult run =
        test_support::RunProcess({TWINFOLD_PROGRAM}, {.timeout = std::chrono::seconds(60)});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::cout << "host killed at invocation " << die_at << ": the plug-in ended after "
              << took.count() << " ms\n";

    int host_status = 0;
    ASSERT_EQ(::waitpid(host, &host_status, 0), host);
    EXPECT_TRUE(WIFSIGNALED(host_status) && WTERMSIG(host_status) == SIGKILL)
        << "the host was not killed mid-run: " << host_status;

    ASSERT_TRUE(run.exit_code) << "signal " << run.signal << (run.timed_out ? ", timed out" : "");
    EXPECT_EQ(*run.exit_code, 1);
    const std::vector<platform::ShownMessage> boxes =
        platform::ParseMessageBlocks(run.err, nullptr);
    ASSERT_EQ(boxes.size(), 1u) << run.err;
    EXPECT_EQ(boxes[0].caption, "Application Error");
    EXPECT_EQ(boxes[0].type, 0x2010u);
    EXPECT_TRUE(std::regex_match(boxes[0].text, report)) << boxes[0].text;
  }
}

}  // namespace
}  // namespace faults_test
