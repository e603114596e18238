// RunPluginProgram on POSIX: the local-socket server on this thread, the program
// as a child process whose standard error comes back through a pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "host/wire/unique_fd.h"
#include "standin/server/plugin_runner.h"
#include "standin/server/socket_server.h"

extern char** environ;

namespace standin {
namespace {

using host::posix::UniqueFd;
using Clock = std::chrono::steady_clock;

// How long, once the program has ended, its connections and its standard
// error may stay open (held by a process it started) before they are no
// longer waited for.
constexpr auto kLingerAfterExit = std::chrono::seconds(5);

// Reads a pipe on a thread of its own until every writer has closed it, so
// that a program writing much to standard error never blocks on it.
class PipeCollector {
 public:
  explicit PipeCollector(UniqueFd fd) : fd_(std::move(fd)), thread_([this] { Read(); }) {}
  ~PipeCollector() {
    GiveUpAt(Clock::now());
    if (thread_.joinable()) thread_.join();
  }

  // Everything read, once the pipe is closed or `give_up` has come.
  std::string Finish(Clock::time_point give_up) {
    GiveUpAt(give_up);
    thread_.join();
    return std::move(text_);
  }

 private:
  void GiveUpAt(Clock::time_point when) {
    std::lock_guard lock(mutex_);
    give_up_ = std::min(give_up_.value_or(when), when);
  }
  bool GivenUp() {
    std::lock_guard lock(mutex_);
    return give_up_ && Clock::now() >= *give_up_;
  }

  void Read() {
    char chunk[4096];
    while (!GivenUp()) {
      pollfd polled{fd_.get(), POLLIN, 0};
      const int ready = ::poll(&polled, 1, 50);
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0) continue;
      const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
      if (n > 0) {
        text_.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        return;
      }
    }
  }

  UniqueFd fd_;
  std::string text_;
  std::mutex mutex_;
  std::optional<Clock::time_point> give_up_;
  std::thread thread_;
};

struct ChildEnd {
  std::optional<int> exit_code;
  std::string failure;
};

ChildEnd Describe(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status), ""};
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return {std::nullopt, "the plug-in was ended by signal " + std::to_string(signal) + " (" +
                              ::strsignal(signal) + ")"};
  }
  return {std::nullopt, "the plug-in ended in an unknown way"};
}

// Waits for the child, blocked until it ends: its pidfd becomes readable
// then. A child that overruns its time is killed with every process in its
// group. It is reaped only after that, so that its process group cannot
// have gone to someone else when it is killed.
ChildEnd WaitForChild(pid_t pid, std::chrono::seconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  bool stopped = false;
  if (!ended) {
    const std::string why = std::strerror(errno);
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return {std::nullopt, "cannot wait for the plug-in: " + why};
  }
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd polled{ended.get(), POLLIN, 0};
    const int ready =
        left.count() > 0 ? ::poll(&polled, 1, static_cast<int>(std::min<std::int64_t>(
                                                  left.count(), std::numeric_limits<int>::max())))
                         : 0;
    if (ready > 0) break;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && Clock::now() < deadline) continue;
    ::kill(-pid, SIGKILL);
    stopped = true;
    break;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Stopped, unless it ended by itself just as its time ran out.
  if (stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
    return {std::nullopt, "the plug-in did not end within " + std::to_string(timeout.count()) +
                              " s and was stopped"};
  }
  return Describe(status);
}

pid_t Spawn(const std::string& program, int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
  // A process group of its own, led by the program: what it starts can be
  // ended with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw RunError("Cannot start " + program + ": " + std::strerror(rc) + ".");
  return pid;
}

}  // namespace

RunOutcome RunPluginProgram(host::ObjectRef app, const std::string& program,
                            std::chrono::seconds timeout) {
  std::optional<SocketServer> server;
  try {
    server.emplace(kHostProgId, std::move(app));
  } catch (const ServerError& e) {
    throw RunError(e.what());
  }

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw RunError(std::string("Cannot make a pipe: ") + std::strerror(errno) + ".");
  }
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  const pid_t pid = Spawn(program, write_end.get());
  write_end.reset();
  PipeCollector collector(std::move(read_end));

  // The waiter ends the serving once the program has ended and its
  // connections are closed, or a while later if something keeps them open.
  ChildEnd end;
  Clock::time_point ended;
  std::mutex mutex;
  std::condition_variable served_cv;
  bool served = false;
  std::thread waiter([&] {
    end = WaitForChild(pid, timeout);
    ended = Clock::now();
    server->StopWhenIdle();
    std::unique_lock lock(mutex);
    if (!served_cv.wait_for(lock, kLingerAfterExit, [&] { return served; })) {
      std::cerr << "vokstandin: a connection of the plug-in is still open "
                << std::chrono::duration_cast<std::chrono::seconds>(kLingerAfterExit).count()
                << " s after it ended; no longer serving it\n";
      server->Stop();
    }
  });

  std::optional<std::string> serve_failure;
  try {
    server->Serve();
  } catch (const std::exception& e) {
    serve_failure = e.what();
    ::kill(-pid, SIGKILL);
  }
  {
    std::lock_guard lock(mutex);
    served = true;
  }
  served_cv.notify_all();
  waiter.join();
  server.reset();

  std::string rest;
  RunOutcome outcome;
  outcome.messages =
      platform::ParseMessageBlocks(collector.Finish(ended + kLingerAfterExit), &rest);
  std::cerr << rest << std::flush;
  if (serve_failure) throw RunError(*serve_failure);
  outcome.exit_code = end.exit_code;
  outcome.failure = end.failure;
  return outcome;
}

}  // namespace standin
