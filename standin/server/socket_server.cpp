#include "standin/server/socket_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <list>
#include <unordered_map>
#include <vector>

#include "host/dispatch.h"
#include "host/status.h"
#include "host/wire/frame_io.h"
#include "host/wire/local_socket.h"
#include "host/wire/rendezvous.h"
#include "host/wire/unique_fd.h"
#include "host/wire/wire.h"
#include "platform/error.h"

namespace standin {
namespace {

using host::posix::UniqueFd;
namespace wire = host::wire;

// More handles than any honest client holds at once; beyond it a call
// fails instead of letting one client use up the host's memory.
constexpr std::size_t kMaxHandlesPerConnection = 1u << 20;
constexpr wire::Handle kLastHandle = 0xFFFFFFFF;
constexpr std::size_t kReadChunk = 64 * 1024;
// A buffer that has emptied gives its memory back once it holds this much.
constexpr std::size_t kKeptCapacity = 1u << 20;
// How many waiting connections one round of the loop takes.
constexpr int kAcceptsPerRound = 64;
// How long accepting rests after a failure that a retry would only repeat.
constexpr int kAcceptPauseMs = 100;
// How many messages of one connection are handled in its turn: one, so
// that a client sending without pause has no more turns than one that
// waits for each reply.
constexpr int kMessagesPerTurn = 1;
// The longest note written; a note is one line, well within what a pipe
// takes in one write.
constexpr std::size_t kMaxNoteBytes = 1024;

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kNever = Clock::time_point::max();

[[noreturn]] void Fail(const std::string& what) { throw Error(Error::Kind::NotServed, what); }

std::string Seconds(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
  return std::to_string(time.count()) + " ms";
}

// Writes a note on `fd` only if it takes it at once: a pipe that nobody
// reads must not stop the server. A line within a pipe's atomic size is
// written whole once the pipe has room for it.
bool WriteAtOnce(int fd, std::string line) {
  if (line.size() > kMaxNoteBytes) line.resize(kMaxNoteBytes);
  if (line.empty() || line.back() != '\n') line += '\n';
  pollfd polled{fd, POLLOUT, 0};
  if (::poll(&polled, 1, 0) != 1 || (polled.revents & POLLOUT) == 0) return false;
  return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

std::string ErrnoText() { return std::strerror(errno); }

// Whether something answers on the socket file at `path`.
bool SomeoneListens(const std::string& path) {
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe) return false;
  const sockaddr_un address = host::posix::LocalAddress(path);
  return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

wire::FailedReply ProtocolFailure(const std::string& what) {
  return host::StatusFailure(host::kStatusProtocolError,
                             host::StatusTextWith(host::kStatusProtocolError, what));
}

// The reply for a failure raised by a served object, or by the encoding of
// its reply.
wire::FailedReply FailureOf(std::exception_ptr raised) {
  try {
    std::rethrow_exception(raised);
  } catch (const wire::WireError& e) {
    return ProtocolFailure(e.what());  // a reply that cannot be sent
  } catch (...) {
    return host::FailureOf(std::current_exception());
  }
}

// Replies that carry no object, for connections that are refused before
// they have a handle table.
struct NoObjects : wire::ObjectMap {
  wire::Handle ToHandle(const host::ObjectRef&) override {
    throw wire::WireError("an object in a refusal");
  }
  host::ObjectRef FromHandle(wire::Handle, std::string_view) override { return nullptr; }
};

// Lets a buffer that has emptied give back what a large message made it
// take.
void ReleaseIfLarge(std::string& buffer) {
  if (buffer.empty() && buffer.capacity() > kKeptCapacity) std::string().swap(buffer);
}

// A message that breaks the rules of the protocol: the connection ends.
[[noreturn]] void Malformed(const std::string& what) { throw Error(Error::Kind::Protocol, what); }

}  // namespace

struct SocketServer::Impl {
  struct Connection : wire::ObjectMap {
    Connection(Impl& server, UniqueFd fd) : server(server), fd(std::move(fd)) {}
    // The objects go first, so that a count of no live handles means that
    // every object of the connection has been released.
    ~Connection() override {
      const std::size_t held = table.size();
      table.clear();
      server.handles -= held;
      server.held -= counted;
    }

    // One object, one handle: an object that the connection holds already
    // goes out under its handle again, counted once more.
    wire::Handle ToHandle(const host::ObjectRef& object) override {
      if (const auto held = by_object.find(object.get()); held != by_object.end()) {
        ++table.at(held->second).sent;
        fresh.push_back(held->second);
        return held->second;
      }
      if (table.size() >= kMaxHandlesPerConnection || next_handle == kLastHandle) {
        platform::RaiseOleSysError("The host holds too many objects for this client.",
                                   host::kStatusOutOfMemory);
      }
      // Numbers are never used again, so that a client may remember an
      // object by its handle.
      const wire::Handle handle = ++next_handle;
      table.emplace(handle, Held{object, 1});
      by_object.emplace(object.get(), handle);
      fresh.push_back(handle);
      ++server.handles;
      return handle;
    }

    host::ObjectRef FromHandle(wire::Handle handle, std::string_view) override {
      auto found = table.find(handle);
      if (found == table.end()) throw wire::WireError("unknown object handle");
      return found->second.object;
    }

    // Gives back `count` of the times the handle was sent; the object goes
    // when none is left.
    void Release(wire::Handle handle, std::uint32_t count) {
      const auto found = table.find(handle);
      if (found == table.end()) return;
      if (found->second.sent > count) {
        found->second.sent -= count;
        return;
      }
      by_object.erase(found->second.object.get());
      table.erase(found);
      --server.handles;
    }

    std::size_t pending() const { return output.size() - sent; }
    std::size_t unhandled() const { return input.size() - handled; }
    struct Held {
      host::ObjectRef object;
      std::uint32_t sent = 0;  // times sent and not yet given back
    };

    Impl& server;
    UniqueFd fd;
    std::string input;  // what has arrived; that before `handled` is done with
    std::size_t handled = 0;
    std::string output;  // replies; those before `sent` have gone
    std::size_t sent = 0;
    std::size_t counted = 0;  // the part of `held` that is this connection's
    bool connected = false;
    bool closing = false;
    // Whole messages wait in `input` for the connection's next turn.
    bool ready = false;
    // When the connection is closed unless it has made its handshake, or
    // its unfinished message is whole, by then; and what it waits for.
    Clock::time_point deadline = kNever;
    const char* awaited = "";
    std::unordered_map<wire::Handle, Held> table;
    std::unordered_map<const host::Dispatch*, wire::Handle> by_object;
    std::vector<wire::Handle> fresh;  // sent in the reply being encoded
    wire::Handle next_handle = 0;
  };

  std::string prog_id;
  host::ObjectRef root;
  ServerOptions options;
  std::string path;
  dev_t socket_device = 0;
  ino_t socket_inode = 0;
  UniqueFd listener;
  UniqueFd wake_read, wake_write;
  // Kept open to be given up when descriptors run out, so that the waiting
  // connection can still be accepted and refused.
  UniqueFd spare;
  const std::string too_busy = RefusalFrame(host::StatusFailure(host::kStatusServerTooBusy));
  const std::string not_this_user = RefusalFrame(host::StatusFailure(
      host::kStatusAccessDenied,
      host::StatusTextWith(host::kStatusAccessDenied, "the host serves only its own user")));
  std::list<Connection> connections;
  bool accept_trouble_noted = false;
  std::chrono::steady_clock::time_point accept_paused_until;
  // The notes of the current interval, those left out of it, and those
  // that standard error did not take.
  Clock::time_point notes_until;
  std::size_t notes = 0, notes_left_out = 0, notes_not_taken = 0;

  std::atomic<bool> stop{false};
  std::atomic<bool> stop_when_idle{false};
  std::atomic<std::size_t> open{0};
  std::atomic<std::size_t> accepted{0};
  std::atomic<std::size_t> handles{0};
  std::atomic<std::size_t> held{0};
  std::atomic<std::size_t> replies{0};

  void Emit(const std::string& text) {
    if (options.log) return options.log(text);
    std::string line = "vokstandin: " + text;
    if (notes_not_taken > 0) {
      line += " (" + std::to_string(notes_not_taken) +
              " notes before this one were lost: standard error did not take them)";
    }
    if (WriteAtOnce(options.note_fd, line)) {
      notes_not_taken = 0;
    } else {
      ++notes_not_taken;
    }
  }

  // Notes at most `note_burst` lines per interval, as journald limits a
  // service's messages, and then how many it left out.
  void Log(const std::string& text) {
    const Clock::time_point now = Clock::now();
    if (now >= notes_until) {
      NoteLeftOut();
      notes_until = now + options.note_interval;
      notes = 0;
    }
    if (notes >= options.note_burst) {
      ++notes_left_out;
      return;
    }
    ++notes;
    Emit(text);
  }

  void NoteLeftOut() {
    if (notes_left_out == 0) return;
    Emit(std::to_string(notes_left_out) + " more notes about clients left out (at most " +
         std::to_string(options.note_burst) + " per " + Seconds(options.note_interval) + ")");
    notes_left_out = 0;
  }

  void Wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] ssize_t n = ::write(wake_write.get(), &byte, 1);
  }

  void Bind() {
    try {
      const std::string directory =
          options.directory.empty() ? host::posix::RendezvousDirectory() : options.directory;
      host::posix::PrepareDirectory(directory);
      path = host::posix::SocketPath(directory, prog_id);
    } catch (const host::posix::RendezvousError& e) {
      Fail(e.what());
    }
    listener = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) Fail("Cannot make a socket: " + ErrnoText() + ".");
    const sockaddr_un address = host::posix::LocalAddress(path);
    auto bind = [&] {
      return ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    };
    if (bind() != 0) {
      if (errno != EADDRINUSE) Fail("Cannot bind " + path + ": " + ErrnoText() + ".");
      struct stat info;
      if (::lstat(path.c_str(), &info) == 0 && !S_ISSOCK(info.st_mode)) {
        Fail("Cannot serve " + prog_id + ": " + path + " exists and is not a socket.");
      }
      if (SomeoneListens(path)) {
        Fail("Cannot serve " + prog_id + ": another server already serves it at " + path + ".");
      }
      // Left behind by a server that is gone.
      ::unlink(path.c_str());
      if (bind() != 0) Fail("Cannot bind " + path + ": " + ErrnoText() + ".");
    }
    ::chmod(path.c_str(), 0600);
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
      socket_device = info.st_dev;
      socket_inode = info.st_ino;
    }
    if (::listen(listener.get(), 64) != 0) Fail("Cannot listen on " + path + ": " + ErrnoText());
  }

  // Removes the socket file if it is still the one this server made.
  void Unbind() {
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && info.st_dev == socket_device &&
        info.st_ino == socket_inode) {
      ::unlink(path.c_str());
    }
  }

  static UniqueFd OpenSpare() { return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

  UniqueFd AcceptOne() {
    return UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  }

  static std::string RefusalFrame(const wire::FailedReply& failure) {
    NoObjects none;
    return wire::EncodeReply(failure, none);
  }

  // Tells a connection why it is not served, as far as its socket takes it
  // at once, and closes it. The refusals are encoded when the server starts,
  // so that refusing needs nothing that the server may be short of then.
  static void Refuse(UniqueFd fd, const std::string& frame) {
    [[maybe_unused]] ssize_t n =
        ::send(fd.get(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }

  // Notes a trouble with accepting once, until a connection is served
  // again, so that a flood of refusals does not flood the log.
  void NoteOnce(const std::string& text) {
    if (accept_trouble_noted) return;
    Log(text);
    accept_trouble_noted = true;
  }

  void PauseAccepting(int error) {
    NoteOnce(std::string("cannot accept connections: ") + std::strerror(error) +
             "; trying again every " + std::to_string(kAcceptPauseMs) + " ms");
    accept_paused_until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
  }

  bool AcceptPaused() const { return std::chrono::steady_clock::now() < accept_paused_until; }

  enum class Spared { NoneWaiting, Refused, Failed };

  // Out of descriptors: the spare one makes room to take the waiting
  // connection off the queue and refuse it, so that its client hears at
  // once instead of waiting for its time-out.
  Spared RefuseWithSpare() {
    if (!spare) spare = OpenSpare();  // lost earlier; one may have come free
    if (!spare) return Spared::Failed;
    spare.reset();
    UniqueFd fd = AcceptOne();
    const int error = errno;
    if (fd) {
      ++accepted;
      NoteOnce("refusing connections: the process has no file descriptor left for them");
      Refuse(std::move(fd), too_busy);
    }
    spare = OpenSpare();
    if (!fd) return error == EAGAIN || error == EWOULDBLOCK ? Spared::NoneWaiting : Spared::Failed;
    return spare ? Spared::Refused : Spared::Failed;
  }

  // Takes every waiting connection: serves it, or refuses it and closes it
  // at once. A failure that would only repeat pauses accepting for a while
  // rather than have the loop spin on it. At most kAcceptsPerRound at a
  // time, so that a client that keeps connecting cannot keep the served
  // ones waiting.
  void Accept() {
    for (int taken = 0; taken < kAcceptsPerRound; ++taken) {
      UniqueFd fd = AcceptOne();
      if (!fd) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) return;
        if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
        if (error == EMFILE || error == ENFILE) {
          const Spared spared = RefuseWithSpare();
          if (spared == Spared::NoneWaiting) return;
          if (spared == Spared::Refused) continue;
        }
        return PauseAccepting(error);
      }
      ++accepted;
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
          peer.uid != options.allowed_uid) {
        Log("refused a connection from uid " + std::to_string(peer.uid) + " (pid " +
            std::to_string(peer.pid) + "): it serves only uid " +
            std::to_string(options.allowed_uid));
        Refuse(std::move(fd), not_this_user);
        continue;
      }
      if (connections.size() >= options.max_connections && !DisplaceOneWithoutHandshake()) {
        NoteOnce("refusing connections: " + std::to_string(connections.size()) +
                 " are open, as many as this host serves at once");
        Refuse(std::move(fd), too_busy);
        continue;
      }
      accept_trouble_noted = false;
      Connection& connection = connections.emplace_back(*this, std::move(fd));
      connection.deadline = Clock::now() + options.handshake_timeout;
      connection.awaited = "its handshake";
      open = connections.size();
    }
  }

  // With every place taken, the oldest connection that has made no
  // handshake yet makes room for a new one, so that connections that say
  // nothing cannot keep a plug-in out. Runs between rounds, when no
  // connection is being served.
  bool DisplaceOneWithoutHandshake() {
    const auto oldest = std::find_if(connections.begin(), connections.end(),
                                     [](const Connection& c) { return !c.connected; });
    if (oldest == connections.end()) return false;
    Log("closed the oldest connection that had made no handshake, to make room for a new one");
    Refuse(std::move(oldest->fd), too_busy);
    connections.erase(oldest);
    return true;
  }

  // Closes the connections whose time to make their handshake, or to send
  // the rest of a message, is over; gives the time of the next such end.
  Clock::time_point CloseOverdue() {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = kNever;
    for (Connection& c : connections) {
      if (c.closing) continue;
      if (c.deadline > now) {
        next = std::min(next, c.deadline);
        continue;
      }
      const std::chrono::milliseconds allowed =
          c.connected ? options.message_timeout : options.handshake_timeout;
      const std::string why = "no " + std::string(c.connected ? "whole message" : "handshake") +
                              " within " + Seconds(allowed);
      Log("closed a connection that sent " + why);
      Send(c, ProtocolFailure(why));
      c.closing = true;
    }
    return next;
  }

  // Counts what a connection holds now into `held`.
  void Recount(Connection& connection) {
    const std::size_t now = connection.unhandled() + connection.pending();
    held = held - connection.counted + now;
    connection.counted = now;
  }

  // Ends a connection at once: what it holds is let go of now, the
  // connection itself at the end of the loop's round.
  void Drop(Connection& connection) {
    connection.closing = true;
    std::string().swap(connection.input);
    connection.handled = 0;
    std::string().swap(connection.output);
    connection.sent = 0;
    Recount(connection);
  }

  // While all connections together hold more than they may, drops the one
  // that holds the most.
  void KeepHeldWithinLimit() {
    while (held > options.max_held_bytes) {
      Connection* largest = nullptr;
      for (Connection& c : connections) {
        if (largest == nullptr || c.counted > largest->counted) largest = &c;
      }
      if (largest == nullptr || largest->counted == 0) return;
      Log("dropped a connection holding " + std::to_string(largest->counted) +
          " bytes: all connections together may hold " + std::to_string(options.max_held_bytes));
      Drop(*largest);
    }
  }

  // Sends what the socket takes of the waiting replies, without waiting.
  void Flush(Connection& connection) {
    while (connection.pending() > 0) {
      const ssize_t n = ::send(connection.fd.get(), connection.output.data() + connection.sent,
                               connection.pending(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0) {
        connection.sent += static_cast<std::size_t>(n);
      } else if (errno == EINTR) {
        continue;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        break;
      } else {
        // A client that has gone needs no note.
        if (errno != EPIPE && errno != ECONNRESET) {
          Log("dropped a client whose connection failed: " + ErrnoText());
        }
        return Drop(connection);
      }
    }
    if (connection.pending() == 0) {
      connection.output.clear();
      connection.sent = 0;
      ReleaseIfLarge(connection.output);
    }
    Recount(connection);
  }

  // Sends a reply, or keeps what the socket does not take at once for
  // later. Objects in it get handles as it is encoded; when it cannot be
  // encoded (too large, too many objects) those handles are dropped again
  // and the failure is sent instead.
  void Send(Connection& connection, const wire::Reply& reply) {
    if (connection.closing) return;
    std::string frame;
    connection.fresh.clear();
    try {
      frame = wire::EncodeReply(reply, connection);
    } catch (...) {
      for (wire::Handle handle : connection.fresh) connection.Release(handle, 1);
      frame = wire::EncodeReply(FailureOf(std::current_exception()), connection);
    }
    ++replies;
    if (connection.pending() == 0) {
      connection.output = std::move(frame);
      connection.sent = 0;
    } else {
      connection.output.append(frame);
    }
    Flush(connection);
    if (connection.pending() > options.max_pending_reply_bytes) {
      Log("dropped a client that does not take its replies: " +
          std::to_string(connection.pending()) + " bytes of them are waiting");
      Drop(connection);
    }
    KeepHeldWithinLimit();
  }

  host::ObjectRef Target(Connection& connection, wire::Handle handle) {
    auto found = connection.table.find(handle);
    return found == connection.table.end() ? nullptr : found->second.object;
  }

  static wire::FailedReply Disconnected() { return host::StatusFailure(host::kStatusDisconnected); }

  void Handle(Connection& connection, std::string_view payload) {
    wire::Request request;
    try {
      request = wire::DecodeRequest(payload, connection);
    } catch (const wire::WireError& e) {
      Malformed(e.what());
    }
    if (auto* r = std::get_if<wire::ConnectRequest>(&request)) return OnConnect(connection, *r);
    if (!connection.connected) Malformed("a request before the connection was made");
    if (auto* r = std::get_if<wire::LookupRequest>(&request)) return OnLookup(connection, *r);
    if (auto* r = std::get_if<wire::InvokeRequest>(&request)) return OnInvoke(connection, *r);
    if (auto* r = std::get_if<wire::ReleaseRequest>(&request))
      connection.Release(r->object, r->count);
  }

  void OnConnect(Connection& connection, const wire::ConnectRequest& request) {
    if (request.magic != wire::kMagic) Malformed("not a request of this protocol");
    if (request.version != wire::kVersion) {
      Malformed("protocol version " + std::to_string(request.version) + " is not served");
    }
    if (request.prog_id != prog_id) {
      return Send(connection, host::StatusFailure(host::kStatusClassNotRegistered));
    }
    wire::Handle handle = 0;
    try {
      handle = connection.ToHandle(root);
    } catch (...) {
      return Send(connection, FailureOf(std::current_exception()));
    }
    connection.connected = true;
    connection.deadline = kNever;
    Send(connection, wire::ConnectedReply{handle, root->DeclaredType()});
  }

  void OnLookup(Connection& connection, const wire::LookupRequest& request) {
    host::ObjectRef target = Target(connection, request.object);
    if (!target) return Send(connection, Disconnected());
    try {
      host::MemberId id = 0;
      const bool found = target->Lookup(request.name, id);
      Send(connection, wire::LookedUpReply{found, found ? id : 0});
    } catch (...) {
      Send(connection, FailureOf(std::current_exception()));
    }
  }

  void OnInvoke(Connection& connection, wire::InvokeRequest& request) {
    host::ObjectRef target = Target(connection, request.object);
    if (!target) return Send(connection, Disconnected());
    wire::InvokedReply reply;
    try {
      host::Variant result = target->Invoke(request.member, request.form, request.args);
      reply = wire::MakeInvokedReply(std::move(result), request.args);
    } catch (...) {
      return Send(connection, FailureOf(std::current_exception()));
    }
    Send(connection, reply);
  }

  // Reads what has arrived and handles the first whole message in it: its
  // turn. One read per turn, so that a client that never stops sending
  // cannot keep the others waiting.
  void OnReadable(Connection& connection) {
    char chunk[kReadChunk];
    ssize_t n;
    do {
      n = ::recv(connection.fd.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      connection.input.append(chunk, static_cast<std::size_t>(n));
      Recount(connection);
      KeepHeldWithinLimit();
      HandleWholeMessages(connection);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      connection.closing = true;
    }
  }

  // The length of the whole message at the start of `input`, or 0 while
  // it is not whole yet.
  static std::size_t WholeMessage(std::string_view input) {
    if (input.size() < wire::kPrefixSize) return 0;
    std::uint32_t length = 0;
    try {
      length = wire::PayloadLength(input);
    } catch (const wire::WireError& e) {
      Malformed(e.what());
    }
    if (input.size() - wire::kPrefixSize < length) return 0;
    return wire::kPrefixSize + length;
  }

  // The connection's turn: its first whole messages, up to
  // kMessagesPerTurn of them. Whether more wait is kept for the next
  // round, and a message begun and not whole must be whole in time.
  void HandleWholeMessages(Connection& connection) {
    std::size_t at = connection.handled;
    try {
      for (int turn = 0; turn < kMessagesPerTurn && !connection.closing; ++turn) {
        const std::string_view rest = std::string_view(connection.input).substr(at);
        const std::size_t size = WholeMessage(rest);
        if (size == 0) break;
        Handle(connection, rest.substr(wire::kPrefixSize, size - wire::kPrefixSize));
        at += size;
      }
      connection.ready =
          !connection.closing && WholeMessage(std::string_view(connection.input).substr(at)) > 0;
    } catch (const Error& e) {
      if (e.kind() != Error::Kind::Protocol) throw;
      Log(std::string("closed a connection that sent a malformed message: ") + e.what());
      Send(connection, ProtocolFailure(e.what()));
      connection.closing = true;
    }
    // A dropped connection has let go of its input already.
    if (connection.closing) return;
    // Handled messages leave the buffer when it is all handled, or once
    // they are its larger part: not one by one, which would move what is
    // left for every message.
    const bool begun = at > connection.handled;
    connection.handled = at;
    if (connection.handled == connection.input.size()) {
      connection.input.clear();
      connection.handled = 0;
    } else if (connection.handled > kReadChunk && connection.handled > connection.unhandled()) {
      connection.input.erase(0, connection.handled);
      connection.handled = 0;
    }
    ReleaseIfLarge(connection.input);
    Recount(connection);
    if (!connection.connected) return;  // the handshake's own time runs on
    if (connection.unhandled() == 0 || connection.ready) {
      connection.deadline = kNever;
    } else if (begun || connection.deadline == kNever) {
      connection.deadline = Clock::now() + options.message_timeout;  // a message begun
    }
  }

  // Counted once the closed ones are gone, objects and all.
  void RemoveClosed() {
    connections.remove_if([](const Connection& c) { return c.closing; });
    open = connections.size();
  }

  // Connections that have made no handshake do not hold the serving open.
  bool Done() const {
    if (stop) return true;
    if (!stop_when_idle) return false;
    return std::none_of(connections.begin(), connections.end(),
                        [](const Connection& c) { return c.connected && !c.closing; });
  }

  void Serve() {
    std::vector<pollfd> polled;
    while (!Done()) {
      // Those whose time is over go before the round.
      Clock::time_point wake_at = CloseOverdue();
      RemoveClosed();
      polled.clear();
      polled.push_back({wake_read.get(), POLLIN, 0});
      const bool paused = AcceptPaused();
      polled.push_back({paused ? -1 : listener.get(), POLLIN, 0});
      bool any_ready = false;
      for (Connection& c : connections) {
        // A connection with whole messages waiting reads no more until
        // they have had their turns.
        short events = c.ready ? 0 : POLLIN;
        if (c.pending() > 0) events |= POLLOUT;
        any_ready = any_ready || c.ready;
        polled.push_back({c.fd.get(), events, 0});
      }
      if (paused) wake_at = std::min(wake_at, accept_paused_until);
      int timeout_ms = -1;
      if (any_ready) {
        timeout_ms = 0;
      } else if (wake_at != kNever) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake_at - Clock::now());
        timeout_ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
            left.count(), 1, std::numeric_limits<int>::max()));
      }
      if (::poll(polled.data(), polled.size(), timeout_ms) < 0) {
        if (errno == EINTR) continue;
        Fail("The server's poll failed: " + ErrnoText() + ".");
      }
      if (polled[0].revents != 0) {
        char drain[64];
        while (::read(wake_read.get(), drain, sizeof drain) > 0) {
        }
      }
      // Connections first, in the order polled, then the new ones.
      std::size_t i = 2;
      for (Connection& c : connections) {
        if (i >= polled.size()) break;
        const short revents = polled[i++].revents;
        if (c.closing) continue;
        if (c.pending() > 0 && (revents & (POLLOUT | POLLERR | POLLHUP)) != 0) Flush(c);
        if (c.closing) continue;
        if (c.ready) {
          HandleWholeMessages(c);
        } else if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
          OnReadable(c);
        }
      }
      RemoveClosed();
      if (polled[1].revents != 0) Accept();
    }
  }
};

SocketServer::SocketServer(std::string prog_id, host::ObjectRef root, ServerOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->prog_id = std::move(prog_id);
  impl_->root = std::move(root);
  impl_->options = std::move(options);
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) Fail("Cannot make a pipe: " + ErrnoText());
  impl_->wake_read = UniqueFd(wake[0]);
  impl_->wake_write = UniqueFd(wake[1]);
  impl_->spare = Impl::OpenSpare();
  impl_->Bind();
}

SocketServer::~SocketServer() {
  impl_->NoteLeftOut();
  impl_->connections.clear();
  impl_->listener.reset();
  impl_->Unbind();
}

void SocketServer::Serve() { impl_->Serve(); }

void SocketServer::Stop() {
  impl_->stop = true;
  impl_->Wake();
}

void SocketServer::StopWhenIdle() {
  impl_->stop_when_idle = true;
  impl_->Wake();
}

const std::string& SocketServer::socket_path() const { return impl_->path; }
std::size_t SocketServer::open_connections() const { return impl_->open; }
std::size_t SocketServer::accepted_connections() const { return impl_->accepted; }
std::size_t SocketServer::live_handles() const { return impl_->handles; }
std::size_t SocketServer::held_bytes() const { return impl_->held; }
std::size_t SocketServer::replies_sent() const { return impl_->replies; }

}  // namespace standin
