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
// Nothing a client does can stall the loop, use up the host or keep the
// others waiting:
//   - sockets never block (a reply that the client does not take at once
//     waits in the connection's buffer), and neither do the notes on
//     standard error: a note that standard error does not take at once is
//     left out and counted;
//   - each connection has one message handled per turn, in turn with the
//     others, however many it has sent;
//   - a connection must make its handshake within `handshake_timeout` of
//     being accepted, and a message once begun must be whole within
//     `message_timeout`; else it is told so and closed;
//   - at most `max_connections` are open; when all are, a new one takes
//     the place of the oldest that has made no handshake yet, and where
//     every one has, it is told that the server is too busy and closed at
//     once, as is one that arrives when the process has no descriptor left;
//   - a connection whose waiting replies pass `max_pending_reply_bytes` is
//     dropped;
//   - unfinished requests and waiting replies of all connections together
//     may take `max_held_bytes`; past that the connection holding the most
//     is dropped;
//   - at most `note_burst` notes go out per `note_interval`; the rest are
//     counted, and the count is noted when the interval is over.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/object_ref.h"
#include "standin/model/error.h"

namespace standin {

// The caps' defaults: far below the usual descriptor limit of 1024, room
// for two of the largest replies (16 MiB each) on one connection and for
// four in all.
inline constexpr std::size_t kMaxConnections = 64;
inline constexpr std::size_t kMaxPendingReplyBytes = 32u << 20;
inline constexpr std::size_t kMaxHeldBytes = 64u << 20;
// A client on this machine makes its handshake and sends a message within
// microseconds; ten seconds leaves room for a machine under load.
inline constexpr std::chrono::milliseconds kHandshakeTimeout = std::chrono::seconds(10);
inline constexpr std::chrono::milliseconds kMessageTimeout = std::chrono::seconds(10);
inline constexpr std::size_t kNoteBurst = 20;
inline constexpr std::chrono::milliseconds kNoteInterval = std::chrono::seconds(10);

struct ServerOptions {
  // The directory of the socket; host::posix::RendezvousDirectory(), the
  // user's shared one, when empty.
  std::string directory;
  // Peers whose credentials name another user are refused.
  uid_t allowed_uid = ::geteuid();
  std::size_t max_connections = kMaxConnections;
  std::size_t max_pending_reply_bytes = kMaxPendingReplyBytes;
  std::size_t max_held_bytes = kMaxHeldBytes;
  std::chrono::milliseconds handshake_timeout = kHandshakeTimeout;
  std::chrono::milliseconds message_timeout = kMessageTimeout;
  std::size_t note_burst = kNoteBurst;
  std::chrono::milliseconds note_interval = kNoteInterval;
  // Where notes about refused or dropped connections go: to `log` when it
  // is set, else one line each, prefixed "vokstandin: ", to `note_fd`.
  std::function<void(std::string_view)> log;
  int note_fd = STDERR_FILENO;
};

class SocketServer {
 public:
  // Binds the socket for prog_id in the rendezvous directory (making the
  // directory if needed) and listens. A socket file left by a server that
  // is gone is replaced. Raises Error (NotServed): the rendezvous
  // directory is unsafe, or another server already serves the identifier.
  SocketServer(std::string prog_id, host::ObjectRef root, ServerOptions options = {});
  // Closes every connection, releasing their objects, and removes the
  // socket file. Serve() must have returned (or never been called).
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Serves until Stop(), or until StopWhenIdle() and no connection that has
  // made its handshake is open.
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
