// The stand-in host's local-socket server: serves one root object under a
// programmatic identifier to clients of host/posix's local-server backend.
//
// One thread runs Serve(), a poll loop over every connection, so that the
// served objects (which are not thread-safe) are only ever called from it.
// Each connection has its own handle table: objects that go out in results
// and by-reference outputs get handles there, and die when the client
// releases them or disconnects. Peers of another user are refused, and a
// malformed message is answered with an error and its connection closed.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/variant.h"

namespace standin {

// The server cannot be set up: the rendezvous directory is unsafe, or
// another server already serves the identifier.
class ServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ServerOptions {
  // Peers whose credentials name another user are refused.
  uid_t allowed_uid = ::geteuid();
  // A client that does not take its reply within this time is dropped, so
  // that it cannot stall the others.
  std::chrono::milliseconds send_timeout{10'000};
  // Where notes about refused or dropped connections go; by default
  // standard error, prefixed "vokstandin: ".
  std::function<void(std::string_view)> log;
};

class SocketServer {
 public:
  // Binds the socket for prog_id in the rendezvous directory (making the
  // directory if needed) and listens. A socket file left by a server that
  // is gone is replaced. Raises ServerError.
  SocketServer(std::string prog_id, host::ObjectRef root, ServerOptions options = {});
  // Closes every connection, releasing their objects, and removes the
  // socket file. Serve() must have returned (or never been called).
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Serves until Stop(), or until StopWhenIdle() and no connection is open.
  void Serve();

  // Both may be called from any thread, before or during Serve().
  void Stop();
  void StopWhenIdle();

  const std::string& socket_path() const;

  // For progress notes and tests; may be read from any thread.
  std::size_t open_connections() const;
  std::size_t accepted_connections() const;
  std::size_t live_handles() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standin
