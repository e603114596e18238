// How the stand-in host grows with the level: loads a scenario, runs the
// plug-in against it in this very process and writes the result file, and
// prints the time of each step (with the part of it spent in the system:
// writing the file, taking memory), the host calls and the memory they took.
// benchmarks/standin_scale.sh runs it on generated levels.
//
//   build/native/benchmarks/standin_scale SCENARIO RESULT
//
// Peak memory is the process's whole high-water mark (as /usr/bin/time -v
// shows it); "held per host call" is what the resident size grew by while
// the plug-in ran (the trace, and the copies the plug-in made), divided by
// the host calls made.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "harness/in_process_host.h"
#include "standin/files/result_json.h"
#include "standin/files/scenario_json.h"
#include "standin/model/trace.h"
#include "standin/objects/object_model.h"
#include "standin/session.h"

namespace {

using Clock = std::chrono::steady_clock;

// The processor time this process has used, in seconds: steadier than the
// clock on a machine that others share.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The processor time this process has spent in the system (writing files,
// taking memory), in seconds.
double SystemSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

// The time a step took, by the clock and in processor time, and the part
// of that spent in the system.
struct Step {
  Clock::time_point start = Clock::now();
  double cpu_start = CpuSeconds(), system_start = SystemSeconds();
  double seconds = 0, cpu = 0, system = 0;
  void Stop() {
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpu = CpuSeconds() - cpu_start;
    system = SystemSeconds() - system_start;
  }
};

// The resident set size now, in bytes (Linux).
long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

long long PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: standin_scale SCENARIO RESULT\n");
    return 2;
  }
  harness::InProcessHost host;

  Step load;
  standin::Session session(standin::LoadScenario(argv[1], standin::HasMember));
  load.Stop();
  const long long before_run = ResidentBytes();

  Step run;
  host.Serve(session);
  const int exit_code = host.Run();
  host.Withdraw();
  run.Stop();
  const long long after_run = ResidentBytes();
  const auto calls = static_cast<long long>(session.trace().size());

  Step write;
  {
    std::ofstream out(argv[2], std::ios::binary);
    standin::WriteResultJson(out, session.before(), session.now(), session.trace(),
                             session.lookups(), host.messages, exit_code);
  }
  write.Stop();

  std::printf("host calls          %lld\n", calls);
  for (const auto& [name, step] : {std::pair{"load", load}, {"run", run}, {"write result", write}})
    std::printf("%-20s%.3f s (processor %.3f s)\n", name, step.seconds, step.cpu);
  std::printf("of it the system's   load %.3f s, run %.3f s, write result %.3f s\n", load.system,
              run.system, write.system);
  std::printf("result writing      %.1f%% of the processor time of load, run and write\n",
              100.0 * write.cpu / (load.cpu + run.cpu + write.cpu));
  std::printf("held per host call  %.0f bytes\n",
              calls ? static_cast<double>(after_run - before_run) / calls : 0.0);
  std::printf("peak memory         %.1f MB\n", PeakBytes() / 1e6);
  return 0;
}
