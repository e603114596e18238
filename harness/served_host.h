// A socket server running on a thread of its own for the length of a test.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "standin/server/socket_server.h"

namespace harness {

inline constexpr const char* kProgId = "VOK.App";

class ServedHost {
 public:
  explicit ServedHost(host::ObjectRef root, standin::ServerOptions options = {});
  ~ServedHost();  // stops the server and waits for its thread
  ServedHost(const ServedHost&) = delete;
  ServedHost& operator=(const ServedHost&) = delete;

  standin::SocketServer& server() { return *server_; }

 private:
  std::unique_ptr<standin::SocketServer> server_;
  std::thread thread_;
};

// Whether `condition` holds within `limit`, checked every millisecond; for
// what another thread or process does at its own pace.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// The status with which the plug-in's client fails to reach kProgId, or 0
// when it reaches it.
std::int32_t ConnectStatus();

}  // namespace harness
