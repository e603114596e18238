// The stand-in host's local-socket server: serves one root object under a
// programmatic identifier to clients of host/posix's local-server backend.
//
// One thread runs Serve(), a poll loop over every connection, so that the
// served objects (which are not thread-safe) are only ever called from it.
// Each connection has its own handle table: objects that go out in results
// and by-reference outputs get handles there (one object, one handle, with
// its declared type beside it), and die when the client has released every
// time it was sent, or disconnects. Peers of another user are refused, and a
// malformed message is answered with an error and its connection closed.
//
// Nothing a client does can stall the loop or use up the host: sockets never
// block (a reply that the client does not take at once waits in the
// connection's buffer), and what the connections may hold is capped:
//   - at most `max_connections` are open; one more is told that the server
//     is too busy and closed at once, and so is one that arrives when the
//     process has no descriptor left for it;
//   - a connection whose waiting replies pass `max_pending_reply_bytes` is
//     dropped;
//   - unfinished requests and waiting replies of all connections together
//     may take `max_held_bytes`; past that the connection holding the most
//     is dropped.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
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

// The caps' defaults: far below the usual descriptor limit of 1024, room
// for two of the largest replies (16 MiB each) on one connection and for
// four in all.
inline constexpr std::size_t kMaxConnections = 64;
inline constexpr std::size_t kMaxPendingReplyBytes = 32u << 20;
inline constexpr std::size_t kMaxHeldBytes = 64u << 20;

struct ServerOptions {
  // Peers whose credentials name another user are refused.
  uid_t allowed_uid = ::geteuid();
  std::size_t max_connections = kMaxConnections;
  std::size_t max_pending_reply_bytes = kMaxPendingReplyBytes;
  std::size_t max_held_bytes = kMaxHeldBytes;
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
  // Bytes of unfinished requests and waiting replies, all connections
  // together.
  std::size_t held_bytes() const;
  // Replies sent, one for each request but a release: the round trips.
  std::size_t replies_sent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standin
