/*
 * Runs a socket server on its own thread, with a timed wait and a connection probe for the tests
 * that use it.
 */
#include "harness/served_host.h"

#include "host/backend.h"
#include "platform/error.h"

namespace harness {

ServedHost::ServedHost(host::ObjectRef root, standin::ServerOptions options)
    : server_(
          std::make_unique<standin::SocketServer>(kProgId, std::move(root), std::move(options))),
      thread_([this] { server_->Serve(); }) {}

ServedHost::~ServedHost() {
  // Serve must return before the join can finish.
  server_->Stop();
  thread_.join();
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so a zero limit still checks once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::int32_t ConnectStatus() {
  try {
    // The object is dropped at once; errors other than EOleSysError pass through.
    host::backend::CreateLocalServerObject(kProgId);
  } catch (const platform::EOleSysError& e) {
    return e.status();
  }
  return 0;
}

}  // namespace harness
