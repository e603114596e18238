// RunPluginProgram on POSIX: the local-socket server on this thread, the program
// as a child process whose standard error comes back through a pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/wire/unique_fd.h"
#include "platform/message_block_reader.h"
#include "standin/server/plugin_runner.h"
#include "standin/server/socket_server.h"

extern char** environ;

namespace standin {
namespace {

using host::posix::UniqueFd;
using Clock = std::chrono::steady_clock;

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
  int interrupted_by = 0;
};

// SIGINT, SIGTERM and SIGHUP held back for the length of a run and taken
// from a signalfd instead, so that one of them ends the run in order: the
// plug-in stopped, what it did written, the socket removed. Made before
// any thread of the run, which all hold them back too.
class HeldSignals {
 public:
  HeldSignals() {
    sigemptyset(&set_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, signal);
    ::pthread_sigmask(SIG_BLOCK, &set_, &old_);
    fd_ = UniqueFd(::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK));
  }
  // Lets them through again; one that came and was not taken is dropped,
  // since the run had ended by then. After a run that one of them
  // interrupted they stay held back: the process is ending, and writing
  // what the run has must not be cut short by a second one.
  ~HeldSignals() {
    while (Taken() != 0) {
    }
    if (!interrupted_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  int fd() const { return fd_.get(); }
  // The signal that has come, or 0.
  int Taken() const {
    signalfd_siginfo info{};
    if (!fd_ || ::read(fd_.get(), &info, sizeof info) != sizeof info) return 0;
    return static_cast<int>(info.ssi_signo);
  }
  void KeepHeldBack() { interrupted_ = true; }

 private:
  sigset_t set_, old_;
  UniqueFd fd_;
  bool interrupted_ = false;
};

std::string SignalName(int signal) {
  return "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

// A rendezvous of the run's own: a new directory with a name that nobody
// can guess or take first (mkdtemp, mode 0700) in the user's runtime
// directory, or in /tmp. The plug-in alone is told of it, as its
// XDG_RUNTIME_DIR; the socket lives in its vok-automation folder.
class RunRendezvous {
 public:
  RunRendezvous() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string base = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
    std::string pattern = base + "/vokstandin-run-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw Error(Error::Kind::NotRun, "Cannot make the run's own directory in " + base + ": " +
                                           std::strerror(errno) + ".");
    }
    directory_ = pattern;
  }
  // The server has removed its socket by then.
  ~RunRendezvous() {
    ::rmdir(socket_directory().c_str());
    ::rmdir(directory_.c_str());
  }
  RunRendezvous(const RunRendezvous&) = delete;
  RunRendezvous& operator=(const RunRendezvous&) = delete;

  const std::string& runtime_directory() const { return directory_; }
  std::string socket_directory() const { return directory_ + "/vok-automation"; }

 private:
  std::string directory_;
};

// This process's environment with XDG_RUNTIME_DIR set to `runtime`, or
// unchanged when `runtime` is empty.
std::vector<std::string> PlugInEnvironment(const std::string& runtime) {
  std::vector<std::string> variables;
  constexpr std::string_view kName = "XDG_RUNTIME_DIR=";
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!runtime.empty() && std::string_view(*variable).starts_with(kName)) continue;
    variables.emplace_back(*variable);
  }
  if (!runtime.empty()) variables.push_back(std::string(kName) + runtime);
  return variables;
}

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
// then. A child that overruns its time, or whose run is interrupted by one
// of the held signals, is killed with every process in its group. It is
// reaped only after that, so that its process group cannot have gone to
// someone else when it is killed.
ChildEnd WaitForChild(pid_t pid, std::chrono::seconds timeout, const HeldSignals& signals) {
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
  int interrupted_by = 0;
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd polled[] = {{ended.get(), POLLIN, 0}, {signals.fd(), POLLIN, 0}};
    const int ready = left.count() > 0 ? ::poll(polled, 2,
                                                static_cast<int>(std::min<std::int64_t>(
                                                    left.count(), std::numeric_limits<int>::max())))
                                       : 0;
    if (ready > 0 && polled[1].revents != 0) {
      interrupted_by = signals.Taken();
      if (interrupted_by == 0) continue;
      ::kill(-pid, SIGKILL);
      break;
    }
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
  if (interrupted_by != 0) {
    return {
        std::nullopt,
        "the run was interrupted by " + SignalName(interrupted_by) + "; the plug-in was stopped",
        interrupted_by};
  }
  // Stopped, unless it ended by itself just as its time ran out.
  if (stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
    return {std::nullopt, "the plug-in did not end within " + std::to_string(timeout.count()) +
                              " s and was stopped"};
  }
  return Describe(status);
}

pid_t Spawn(const std::string& program, int stderr_fd,
            const std::vector<std::string>& environment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
  // A process group of its own, led by the program: what it starts can be
  // ended with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // It takes the signals that the run holds back as any program does.
  sigset_t none, held;
  sigemptyset(&none);
  sigemptyset(&held);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &held);
  std::vector<char*> env;
  for (const std::string& variable : environment)
    env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw Error(Error::Kind::NotRun, "Cannot start " + program + ": " + std::strerror(rc) + ".");
  return pid;
}

}  // namespace

RunOutcome RunPluginProgram(host::ObjectRef app, const std::string& program,
                            std::chrono::seconds timeout, Rendezvous rendezvous,
                            HostDispatch dispatch, std::chrono::milliseconds linger) {
  if (dispatch == HostDispatch::System) {
    throw Error(Error::Kind::NotRun,
                "the system's dispatch is COM's: there is none here (--dispatch own)");
  }
  std::optional<RunRendezvous> own;
  ServerOptions options;
  if (rendezvous == Rendezvous::OfTheRun) {
    own.emplace();
    options.directory = own->socket_directory();
  }
  std::optional<SocketServer> server;
  server.emplace(kHostProgId, std::move(app), options);
  HeldSignals signals;

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw Error(Error::Kind::NotRun,
                std::string("Cannot make a pipe: ") + std::strerror(errno) + ".");
  }
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  const pid_t pid =
      Spawn(program, write_end.get(), PlugInEnvironment(own ? own->runtime_directory() : ""));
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
    end = WaitForChild(pid, timeout, signals);
    ended = Clock::now();
    if (end.interrupted_by != 0) return server->Stop();
    server->StopWhenIdle();
    std::unique_lock lock(mutex);
    if (!served_cv.wait_for(lock, linger, [&] { return served; })) {
      std::cerr << "vokstandin: a connection of the plug-in is still open "
                << std::chrono::duration<double>(linger).count()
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
  outcome.messages = platform::ParseMessageBlocks(collector.Finish(ended + linger), &rest);
  std::cerr << rest << std::flush;
  if (serve_failure) throw Error(Error::Kind::NotRun, *serve_failure);
  outcome.exit_code = end.exit_code;
  outcome.failure = end.failure;
  outcome.interrupted_by = end.interrupted_by;
  if (outcome.interrupted_by != 0) signals.KeepHeldBack();
  return outcome;
}

}  // namespace standin
