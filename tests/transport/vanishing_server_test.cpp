// Servers that go away, go wrong or go quiet in the middle of a call: the
// client raises EOleSysError and neither hangs nor dies.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "harness/runtime_dir.h"
#include "harness/served_host.h"
#include "host/auto_object.h"
#include "host/backend.h"
#include "host/posix/local_server_client.h"
#include "host/status.h"
#include "host/wire/frame_io.h"
#include "host/wire/local_socket.h"
#include "host/wire/rendezvous.h"
#include "host/wire/unique_fd.h"
#include "host/wire/wire.h"
#include "platform/error.h"
#include "standin/server/socket_server.h"
#include "tests/transport/bytes.h"
#include "tests/transport/fake_host.h"

namespace transport_test {

using harness::Eventually;
using harness::kProgId;

namespace {

using host::AutoObject;
using host::Variant;
using host::posix::UniqueFd;
namespace wire = host::wire;

struct NoObjects : wire::ObjectMap {
  wire::Handle ToHandle(const host::ObjectRef&) override { return 0; }
  host::ObjectRef FromHandle(wire::Handle, std::string_view) override { return nullptr; }
};

// Sends what the scripted server says, whether or not the client still
// listens.
void Send(int fd, std::string_view bytes) {
  std::string ignored;
  host::posix::SendAll(fd, bytes, ignored);
}

// A server of one connection that accepts the connect as the real one does
// and then does `next` with the connection after reading the next request.
class ScriptedServer {
 public:
  using Script = std::function<void(int fd)>;

  explicit ScriptedServer(Script next) : next_(std::move(next)) {
    host::posix::PrepareDirectory(host::posix::RendezvousDirectory());
    listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = host::posix::LocalAddress(host::posix::SocketPath(kProgId));
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 4) != 0) {
      throw std::runtime_error("cannot listen");
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~ScriptedServer() {
    ::shutdown(listener_.get(), SHUT_RDWR);  // wakes an accept that still waits
    thread_.join();
  }

 private:
  void Run() {
    UniqueFd fd(::accept(listener_.get(), nullptr, nullptr));
    if (!fd) return;
    std::string payload, error;
    NoObjects none;
    host::posix::FrameReader reader;
    if (reader.Receive(fd.get(), payload, error) != host::posix::ReceiveResult::Frame) {
      return;
    }
    Send(fd.get(), wire::EncodeReply(wire::ConnectedReply{1}, none));
    if (reader.Receive(fd.get(), payload, error) != host::posix::ReceiveResult::Frame) {
      return;
    }
    next_(fd.get());
  }

  Script next_;
  UniqueFd listener_;
  std::thread thread_;
};

// Waits until the client closes its end.
void WaitForClose(int fd) {
  char byte;
  while (::recv(fd, &byte, 1, 0) > 0) {
  }
}

struct Misbehaviour {
  const char* name;
  ScriptedServer::Script script;
  std::int32_t status;
  const char* text;  // the start of the message
};

TEST(VanishingServer, AFailingServerGivesASystemErrorAndBreaksTheConnection) {
  NoObjects none;
  const Misbehaviour cases[] = {
      {"closes without an answer", [](int) {}, host::kStatusServerUnavailable,
       "The RPC server is unavailable."},
      {"closes in the middle of its answer",
       [&](int fd) {
         const std::string frame = wire::EncodeReply(wire::LookedUpReply{true, 1}, none);
         Send(fd, frame.substr(0, frame.size() - 2));
       },
       host::kStatusServerUnavailable, "The RPC server is unavailable."},
      {"answers with an empty frame",
       [](int fd) {
         Send(fd, Bytes().u32(0).payload());
         WaitForClose(fd);
       },
       host::kStatusProtocolError, "A remote procedure call (RPC) protocol error occurred:"},
      {"answers with garbage",
       [](int fd) {
         Send(fd, Bytes().u8(0x55).u32(7).frame());
         WaitForClose(fd);
       },
       host::kStatusProtocolError, "A remote procedure call (RPC) protocol error occurred:"},
      {"answers a look-up as if it were a connect",
       [&](int fd) {
         Send(fd, wire::EncodeReply(wire::ConnectedReply{2}, none));
         WaitForClose(fd);
       },
       host::kStatusProtocolError,
       "A remote procedure call (RPC) protocol error occurred: the server answered a look-up"},
      {"never answers", [](int fd) { WaitForClose(fd); }, host::kStatusTimeout,
       "This operation returned because the timeout period expired."},
  };
  for (const Misbehaviour& c : cases) {
    SCOPED_TRACE(c.name);
    harness::TempRuntimeDir runtime;
    ScriptedServer server(c.script);
    AutoObject app(host::backend::CreateLocalServerObject(kProgId));
    // Short only where the time-out is what is tested; a server that
    // answers may be slow to under load.
    const bool times_out = c.status == host::kStatusTimeout;
    host::posix::SetReplyTimeout(times_out ? std::chrono::milliseconds(300)
                                           : std::chrono::milliseconds(30'000));
    try {
      app.read("Version");
      ADD_FAILURE() << "no failure";
    } catch (const platform::EOleSysError& e) {
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(e.message().rfind(c.text, 0), 0u) << e.message();
    }
    // The connection cannot be trusted any more: later calls fail at once.
    try {
      app.read("Version");
      ADD_FAILURE() << "no failure";
    } catch (const platform::EOleSysError& e) {
      EXPECT_EQ(e.status(), host::kStatusServerUnavailable);
    }
    // Letting go of the proxy still talks to the dead socket: no SIGPIPE.
    app.reset();
    host::posix::SetReplyTimeout(host::posix::kDefaultReplyTimeout);
  }
}

TEST(VanishingServer, AServerThatNeverAcceptsTimesOut) {
  harness::TempRuntimeDir runtime;
  host::posix::PrepareDirectory(runtime.rendezvous());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = host::posix::LocalAddress(host::posix::SocketPath(kProgId));
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 0), 0);

  host::posix::SetReplyTimeout(std::chrono::milliseconds(200));
  // The first connections fill the backlog and wait for a connect reply;
  // the later ones wait to be accepted. Either way: a timeout.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    try {
      host::backend::CreateLocalServerObject(kProgId);
      ADD_FAILURE() << "connected";
    } catch (const platform::EOleSysError& e) {
      EXPECT_EQ(e.status(), host::kStatusTimeout) << e.message();
    }
  }
  host::posix::SetReplyTimeout(host::posix::kDefaultReplyTimeout);
}

// The real server in a child process whose host object ends the process
// when "Die" is called.
pid_t StartDyingServer() {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  try {
    auto root = MakeTestHost();
    root->Add("Die", [](host::CallForm, std::span<host::Arg>) -> Variant { ::_exit(0); });
    standin::SocketServer server(kProgId, root);
    server.Serve();
  } catch (...) {
  }
  ::_exit(1);
}

TEST(VanishingServer, AServerThatExitsMidCallIsUnavailable) {
  harness::TempRuntimeDir runtime;
  const pid_t server = StartDyingServer();
  ASSERT_GT(server, 0);
  const std::string path = host::posix::SocketPath(kProgId);
  ASSERT_TRUE(Eventually([&] {
    try {
      host::backend::CreateLocalServerObject(kProgId);
      return true;
    } catch (const platform::Error&) {
      return false;
    }
  }));

  AutoObject app(host::backend::CreateLocalServerObject(kProgId));
  AutoObject child = app.call("Child", 3);
  EXPECT_EQ(app.read("Version"), Variant(0.9));
  try {
    app.call("Die");
    ADD_FAILURE() << "the call came back";
  } catch (const platform::EOleSysError& e) {
    EXPECT_EQ(e.status(), host::kStatusServerUnavailable);
    EXPECT_EQ(e.message(), "The RPC server is unavailable.");
  }
  EXPECT_THROW(child.read("Index"), platform::EOleSysError);
  child.reset();
  app.reset();

  int status = 0;
  ASSERT_EQ(::waitpid(server, &status, 0), server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace transport_test
