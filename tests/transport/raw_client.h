// A client that speaks the wire format by hand over a plain socket, for
// what the real client never sends and for watching the server's answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/wire/frame_io.h"
#include "host/wire/unique_fd.h"
#include "host/wire/wire.h"

namespace transport_test {

// Stands for an object the server named by a handle.
class HandleRef : public host::Dispatch {
 public:
  explicit HandleRef(host::wire::Handle handle) : handle(handle) {}
  bool Lookup(std::string_view, host::MemberId&) override { return false; }
  host::Variant Invoke(host::MemberId, host::CallForm, std::span<host::Arg>) override { return {}; }
  const host::wire::Handle handle;
};

class RawClient : private host::wire::ObjectMap {
 public:
  // Connects the socket; raises std::runtime_error when it cannot.
  explicit RawClient(const std::string& path);

  void Send(std::string_view bytes);
  void Send(const host::wire::Request& request);
  // The next reply, or nothing when the server has closed the connection.
  // Raises std::runtime_error when no reply comes within ten seconds.
  std::optional<host::wire::Reply> Receive();
  // Makes the connection for "VOK.App" and gives back the root's handle.
  host::wire::Handle Connect();

 private:
  host::wire::Handle ToHandle(const host::ObjectRef& object) override;
  host::ObjectRef FromHandle(host::wire::Handle handle, std::string_view type) override;

  host::posix::UniqueFd fd_;
  host::posix::FrameReader reader_;
};

// The handle that a reply's object value stands for.
host::wire::Handle HandleOf(const host::Variant& value);

}  // namespace transport_test
