/*
 * Sends requests and reads replies one at a time on a Unix socket, without the real client's
 * handling of objects. The client is its own object map: decoding turns a handle into a HandleRef,
 * and encoding turns a HandleRef back into its number. Connect() comes before other requests where
 * the server is to accept them. Failures and timeouts surface as std::runtime_error, a closed
 * connection in Receive() as an empty result.
 */
#include "tests/transport/raw_client.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <stdexcept>

#include "host/wire/frame_io.h"
#include "host/wire/local_socket.h"

namespace transport_test {

using host::posix::ReceiveResult;
namespace wire = host::wire;

RawClient::RawClient(const std::string& path)
    : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // Set before connecting, so that a server that stays silent fails the test after ten seconds
  // instead of hanging it.
  host::posix::SetTimeouts(fd_.get(), std::chrono::seconds(10));
  const sockaddr_un address = host::posix::LocalAddress(path);
  if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(errno));
  }
}

void RawClient::Send(std::string_view bytes) {
  std::string error;
  switch (host::posix::SendAll(fd_.get(), bytes, error)) {
    case host::posix::SendResult::Sent:
      return;
    case host::posix::SendResult::Closed:
      throw std::runtime_error("send failed: the server has closed the connection");
    case host::posix::SendResult::TimedOut:
      throw std::runtime_error("send failed: the server took nothing for ten seconds");
    case host::posix::SendResult::Failed:
      throw std::runtime_error("send failed: " + error);
  }
}

void RawClient::Send(const wire::Request& request) { Send(wire::EncodeRequest(request, *this)); }

std::optional<wire::Reply> RawClient::Receive() {
  std::string payload, error;
  switch (reader_.Receive(fd_.get(), payload, error)) {
    case ReceiveResult::Frame:
      return wire::DecodeReply(payload, *this);
    case ReceiveResult::Closed:
      return std::nullopt;
    case ReceiveResult::TimedOut:
      throw std::runtime_error("no reply within ten seconds");
    default:
      throw std::runtime_error("receive failed: " + error);
  }
}

wire::Handle RawClient::Connect() {
  Send(wire::ConnectRequest{wire::kMagic, wire::kVersion, "VOK.App"});
  std::optional<wire::Reply> reply = Receive();
  if (!reply || !std::holds_alternative<wire::ConnectedReply>(*reply)) {
    throw std::runtime_error("the server did not accept the connection");
  }
  return std::get<wire::ConnectedReply>(*reply).root;
}

// The object must be a HandleRef: the cast to a reference throws std::bad_cast for another type.
wire::Handle RawClient::ToHandle(const host::ObjectRef& object) {
  return dynamic_cast<HandleRef&>(*object).handle;
}

// Makes a new object each time, so two replies with the same handle must be compared by number,
// not by pointer.
host::ObjectRef RawClient::FromHandle(wire::Handle handle, std::string_view) {
  return std::make_shared<HandleRef>(handle);
}

wire::Handle HandleOf(const host::Variant& value) {
  return dynamic_cast<HandleRef&>(*value.object()).handle;
}

}  // namespace transport_test
