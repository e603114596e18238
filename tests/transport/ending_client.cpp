// A plug-in that does as little as a plug-in can: connects to "VOK.App",
// reads Version, lets go of the host, waits ENDING_CLIENT_WAIT_MS
// milliseconds (none by default), and just before it exits writes the
// monotonic clock (nanoseconds) to the file named by ENDING_CLIENT_STAMP, so
// that a benchmark can see how long its host takes to notice the end.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "host/auto_object.h"
#include "platform/error.h"

int main() {
  host::StartComponentServices();
  try {
    host::AutoObject app = host::CreateObject("VOK.App");
    app.read("Version");
  } catch (const platform::Error&) {
    return 1;
  }
  host::StopComponentServices();
  if (const char* wait = std::getenv("ENDING_CLIENT_WAIT_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(wait)));
  }
  if (const char* stamp = std::getenv("ENDING_CLIENT_STAMP")) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::ofstream(stamp) << static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }
  return 0;
}
