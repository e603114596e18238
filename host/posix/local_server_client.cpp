// The POSIX backend of CreateObject: a client of the local-socket server.
#include "host/posix/local_server_client.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/backend.h"
#include "host/dispatch.h"
#include "host/status.h"
#include "host/wire/frame_io.h"
#include "host/wire/local_socket.h"
#include "host/wire/rendezvous.h"
#include "host/wire/unique_fd.h"
#include "host/wire/wire.h"

namespace host::posix {
namespace {

std::atomic<std::int64_t> reply_timeout_ms{kDefaultReplyTimeout.count()};

// The socket that the last failed connection looked for, with its
// identifier; empty while none has failed.
std::mutex sought_mutex;
std::string sought_socket;

[[noreturn]] void RaiseUnavailable() { RaiseKnownStatus(kStatusServerUnavailable); }

class Proxy;

// One connection to the server, shared by the proxies of every object it
// carries; closed when the last of them goes.
class Connection : public std::enable_shared_from_this<Connection>, private wire::ObjectMap {
 public:
  explicit Connection(UniqueFd fd) : fd_(std::move(fd)) {}

  // Sends a request and waits for its reply. Raises EOleSysError when the
  // server has gone, stays silent or answers with something malformed; a
  // failure that the server reports comes back as a FailedReply.
  wire::Reply Exchange(const wire::Request& request) {
    std::string frame;
    try {
      frame = wire::EncodeRequest(request, *this);
    } catch (const wire::WireError& e) {
      RaiseStatus(kStatusProtocolError, std::string("The call cannot be sent: ") + e.what() + ".");
    }
    std::string payload, error;
    const ReceiveResult received = Transfer(frame, payload, error);
    if (received == ReceiveResult::TimedOut) RaiseKnownStatus(kStatusTimeout);
    if (received == ReceiveResult::Malformed) RaiseProtocolError(error);
    if (received != ReceiveResult::Frame) RaiseUnavailable();
    try {
      return wire::DecodeReply(payload, *this);
    } catch (const wire::WireError& e) {
      RaiseProtocolError(e.what());
    }
  }

  // Tells the server that a proxy has gone, giving back each time that its
  // handle was received; unless a reply has named the object again since
  // the proxy went, and a newer proxy holds it now (which gives them back
  // in its turn). Never raises.
  void Release(const Proxy* proxy, wire::Handle handle) noexcept {
    try {
      std::uint32_t received = 0;
      {
        std::lock_guard lock(proxies_mutex_);
        const auto slot = proxies_.find(handle);
        if (slot == proxies_.end() || slot->second.proxy != proxy) return;
        received = slot->second.received;
        proxies_.erase(slot);
      }
      const std::string frame = wire::EncodeRequest(wire::ReleaseRequest{handle, received}, *this);
      std::lock_guard lock(mutex_);
      std::string error;
      if (!broken_ && SendAll(fd_.get(), frame, error) != SendResult::Sent) broken_ = true;
    } catch (...) {
      // Releasing must not fail; the server drops the handle on disconnect.
    }
  }

  // A reply that makes no sense: the stream cannot be trusted any more.
  [[noreturn]] void RaiseProtocolError(const std::string& what) {
    MarkBroken();
    RaiseStatus(kStatusProtocolError, StatusTextWith(kStatusProtocolError, what));
  }

  // The proxy of a handle received: the one that holds it already, else a
  // new one.
  ObjectRef ProxyOf(wire::Handle handle, std::string_view type);

  // The member ids of objects of a declared type, the same for all of them.
  SharedMemberIds IdsOfType(const std::string& type) {
    std::lock_guard lock(proxies_mutex_);
    SharedMemberIds& ids = type_ids_[type];
    if (!ids) ids = std::make_shared<MemberIds>();
    return ids;
  }

 private:
  wire::Handle ToHandle(const ObjectRef& object) override;
  ObjectRef FromHandle(wire::Handle handle, std::string_view type) override {
    return ProxyOf(handle, type);
  }

  // Sends a frame and receives the reply's payload, one exchange at a time.
  // Any failure leaves the connection broken: the stream is out of step.
  ReceiveResult Transfer(const std::string& frame, std::string& payload, std::string& error) {
    std::lock_guard lock(mutex_);
    if (broken_) return ReceiveResult::Closed;
    const std::int64_t timeout_ms = reply_timeout_ms.load();
    if (timeout_ms != applied_timeout_ms_) {
      SetTimeouts(fd_.get(), std::chrono::milliseconds(timeout_ms));
      applied_timeout_ms_ = timeout_ms;
    }
    ReceiveResult received = ReceiveResult::Closed;
    switch (SendAll(fd_.get(), frame, error)) {
      case SendResult::Sent:
        received = reader_.Receive(fd_.get(), payload, error);
        break;
      case SendResult::TimedOut:
        received = ReceiveResult::TimedOut;  // the server stopped taking requests
        break;
      case SendResult::Closed:
        // A server that hung up may have said why first (too busy, not
        // this user): that reply is still there to read.
        received = reader_.Receive(fd_.get(), payload, error);
        break;
      case SendResult::Failed:
        received = ReceiveResult::Failed;
        break;
    }
    if (received != ReceiveResult::Frame) broken_ = true;
    return received;
  }

  void MarkBroken() {
    std::lock_guard lock(mutex_);
    broken_ = true;
  }

  UniqueFd fd_;
  FrameReader reader_;
  std::mutex mutex_;
  bool broken_ = false;
  std::int64_t applied_timeout_ms_ = 0;  // none yet

  // The live proxy of each handle, and how often the handle has come since
  // it was last given back: one proxy per object, so that every reference
  // to it shares its member ids.
  struct Slot {
    std::weak_ptr<Proxy> weak;
    const Proxy* proxy = nullptr;
    std::uint32_t received = 0;
  };
  std::mutex proxies_mutex_;
  std::unordered_map<wire::Handle, Slot> proxies_;
  std::unordered_map<std::string, SharedMemberIds> type_ids_;
};

class Proxy : public Dispatch {
 public:
  Proxy(std::shared_ptr<Connection> connection, wire::Handle handle, std::string type)
      : connection_(std::move(connection)), handle_(handle), type_(std::move(type)) {}
  ~Proxy() override { connection_->Release(this, handle_); }

  // The table of the object's declared type where it has one, else the
  // proxy's own: the proxy is the one of its object.
  SharedMemberIds SharedIds() override {
    return type_.empty() ? Dispatch::SharedIds() : connection_->IdsOfType(type_);
  }
  std::string DeclaredType() const override { return type_; }

  bool Lookup(std::string_view name, MemberId& id) override {
    wire::Reply reply = connection_->Exchange(wire::LookupRequest{handle_, std::string(name)});
    if (auto* failed = std::get_if<wire::FailedReply>(&reply)) RaiseFailure(*failed);
    auto* found = std::get_if<wire::LookedUpReply>(&reply);
    if (found == nullptr) connection_->RaiseProtocolError("the server answered a look-up wrongly");
    if (found->found) id = found->member;
    return found->found;
  }

  Variant Invoke(MemberId id, CallForm form, std::span<Arg> args) override {
    wire::InvokeRequest request{handle_, id, form, {args.begin(), args.end()}};
    wire::Reply reply = connection_->Exchange(request);
    if (auto* failed = std::get_if<wire::FailedReply>(&reply)) RaiseFailure(*failed);
    auto* invoked = std::get_if<wire::InvokedReply>(&reply);
    if (invoked == nullptr) connection_->RaiseProtocolError("the server answered a call wrongly");
    const auto by_reference = std::count_if(
        args.begin(), args.end(), [](const Arg& a) { return a.passing != Passing::ByValue; });
    if (static_cast<std::size_t>(by_reference) != invoked->outputs.size()) {
      connection_->RaiseProtocolError("the server sent back the wrong number of outputs");
    }
    std::size_t next = 0;
    for (Arg& arg : args) {
      if (arg.passing != Passing::ByValue) arg.value = std::move(invoked->outputs[next++]);
    }
    return std::move(invoked->result);
  }

  const Connection* connection() const { return connection_.get(); }
  wire::Handle handle() const { return handle_; }

 private:
  std::shared_ptr<Connection> connection_;
  wire::Handle handle_;
  std::string type_;
};

ObjectRef Connection::ProxyOf(wire::Handle handle, std::string_view type) {
  std::lock_guard lock(proxies_mutex_);
  Slot& slot = proxies_[handle];
  ++slot.received;
  if (std::shared_ptr<Proxy> held = slot.weak.lock()) return held;
  // A proxy that is going but has not yet given its handle back leaves its
  // count to this one.
  auto made = std::make_shared<Proxy>(shared_from_this(), handle, std::string(type));
  slot.weak = made;
  slot.proxy = made.get();
  return made;
}

wire::Handle Connection::ToHandle(const ObjectRef& object) {
  // Only the server's own objects can be named to it; an object of this
  // process has no handle there.
  const auto* proxy = dynamic_cast<const Proxy*>(object.get());
  if (proxy == nullptr || proxy->connection() != this) {
    RaiseStatus(
        kStatusTypeMismatch,
        StatusTextWith(kStatusTypeMismatch,
                       "the object does not belong to the host and cannot be passed to it"));
  }
  return proxy->handle();
}

UniqueFd ConnectSocket(std::string_view prog_id) {
  std::string path;
  try {
    if (!CheckDirectory(RendezvousDirectory())) {
      RaiseKnownStatus(kStatusClassNotRegistered);
    }
    path = SocketPath(prog_id);
  } catch (const RendezvousError& e) {
    RaiseStatus(kStatusAccessDenied, e.what());
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) RaiseStatus(kStatusServerUnavailable, std::string("socket: ") + std::strerror(errno));
  // Also bounds the connect, which waits while the server's backlog is full.
  SetTimeouts(fd.get(), std::chrono::milliseconds(reply_timeout_ms.load()));
  const sockaddr_un address = LocalAddress(path);
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == ENOENT) RaiseKnownStatus(kStatusClassNotRegistered);
    if (errno == EACCES || errno == EPERM) {
      RaiseStatus(kStatusAccessDenied, "Access to " + path + " is denied.");
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) RaiseKnownStatus(kStatusTimeout);
    RaiseUnavailable();
  }
  return fd;
}

}  // namespace

void SetReplyTimeout(std::chrono::milliseconds timeout) {
  reply_timeout_ms.store(timeout.count() > 0 ? timeout.count() : 1);
}

}  // namespace host::posix

namespace host::backend {

ObjectRef CreateLocalServerObject(std::string_view prog_id) {
  using namespace host::posix;
  if (prog_id.empty()) RaiseKnownStatus(kStatusInvalidClassString);
  UniqueFd fd;
  try {
    fd = ConnectSocket(prog_id);
  } catch (...) {
    std::string sought;
    try {
      sought = SocketPath(prog_id);
    } catch (const RendezvousError&) {
      sought = RendezvousDirectory() + "/" + SocketFileName(prog_id);
    }
    std::lock_guard lock(sought_mutex);
    sought_socket = std::move(sought);
    throw;
  }
  auto connection = std::make_shared<Connection>(std::move(fd));
  wire::ConnectRequest request;
  request.prog_id = std::string(prog_id);
  wire::Reply reply = connection->Exchange(request);
  if (auto* failed = std::get_if<wire::FailedReply>(&reply)) RaiseFailure(*failed);
  auto* connected = std::get_if<wire::ConnectedReply>(&reply);
  if (connected == nullptr || connected->root == 0) {
    connection->RaiseProtocolError("the server answered the connection wrongly");
  }
  return connection->ProxyOf(connected->root, connected->root_type);
}

// Nothing to start or stop: a connection lives as long as its proxies.
void StartComponentServices() {}
void StopComponentServices() {}

std::string FailedConnectionHint() {
  std::string sought;
  {
    std::lock_guard lock(host::posix::sought_mutex);
    sought = host::posix::sought_socket;
  }
  if (sought.empty()) return {};
  std::error_code error;
  std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error || program.empty()) program = "PROGRAM";
  return "no host is serving at " + sought + "; start one with: vokstandin run SCENARIO --plugin " +
         program;
}

}  // namespace host::backend
